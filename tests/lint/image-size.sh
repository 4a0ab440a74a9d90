#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that each program's stripe image is one static buffer of exactly N x N x 3 bytes.
# usage: image-size.sh program bytes [program bytes ...]
set -u
status=0
while [ $# -ge 2 ]; do
    line=$(nm -S "$1" | awk '$4 == "Image"')
    if [ -z "$line" ]; then
        echo "$1: no Image symbol"
        status=1
    else
        read -r _ size type _ <<<"$line"
        bytes=$((16#$size))
        case "$type" in
            B|b|D|d) ;;  # in the program's static data: bss or data
            *) echo "$1: Image is not static data (symbol type $type)"; status=1 ;;
        esac
        if [ "$bytes" -ne "$2" ]; then
            echo "$1: Image holds $bytes bytes, expected $2"
            status=1
        else
            echo "$1: Image is $bytes bytes of static data"
        fi
    fi
    shift 2
done
exit $status
