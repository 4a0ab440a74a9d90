#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that each program's stripe image is one static buffer of exactly N x N x 3 bytes, N being
# the texture edge its record gives.
# usage: image-size.sh facts-binary program-binary...   (each binary named after its program)
set -u
facts=$1
shift
record=$("$facts") || { echo "$facts failed"; exit 1; }
status=0
for program in "$@"; do
    name=$(basename "$program")
    want=$(awk -v n="$name" '$1 == n { print $3 }' <<<"$record")
    [ -n "$want" ] || { echo "$name: no record of it"; status=1; continue; }
    line=$(nm -S "$program" | awk '$4 == "Image"')
    if [ -z "$line" ]; then
        echo "$program: no Image symbol"
        status=1
        continue
    fi
    read -r _ size type _ <<<"$line"
    bytes=$((16#$size))
    case "$type" in
        B|b|D|d) ;;  # in the program's static data: bss or data
        *) echo "$program: Image is not static data (symbol type $type)"; status=1 ;;
    esac
    if [ "$bytes" -ne "$want" ]; then
        echo "$program: Image holds $bytes bytes, its record says $want"
        status=1
    else
        echo "$program: Image is $bytes bytes of static data, as its record says"
    fi
done
exit $status
