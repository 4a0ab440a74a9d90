#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Holds the harness's folders to their order: a file includes our own headers only from its own
# folder and the folders below it (the list, from the bottom up, the top CMakeLists.txt keeps), never
# from one that stands above its own. The tests may include from any.
# usage: layers.sh source-dir folder...
set -u
src=$1
shift
folders=("$@")
status=0
declare -A rank=()
for i in "${!folders[@]}"; do
    rank[${folders[$i]}]=$i
done
# Which folder holds each of our headers; a name in two folders would make the order ambiguous.
declare -A home=()
for dir in "${folders[@]}"; do
    for h in "$src/$dir"/*.h; do
        [ -e "$h" ] || continue
        name=${h##*/}
        if [ -n "${home[$name]:-}" ]; then
            echo "$name is in both ${home[$name]}/ and $dir/"
            status=1
        fi
        home[$name]=$dir
    done
done
for dir in "${folders[@]}"; do
    for f in "$src/$dir"/*.cpp "$src/$dir"/*.h; do
        [ -e "$f" ] || continue
        while IFS= read -r header; do
            holder=${home[$header]:-}
            [ -n "$holder" ] || continue
            if [ "${rank[$holder]}" -gt "${rank[$dir]}" ]; then
                echo "${f#"$src"/} includes $header from $holder/, which stands above $dir/"
                status=1
            fi
        done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f")
    done
done
[ $status -eq 0 ] && echo "every folder includes only from itself and the folders below it: ${folders[*]}"
exit $status
