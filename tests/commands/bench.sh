#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/bench's figures as a reader meets them, from one short run on the build folder given, built
# already: where each program's start-up goes is listed in the order start-up goes through it, as
# docs/testing.md's table lists it, with the rest, what the parts leave over, last.
# usage: bench.sh source-dir build-dir
set -u
src=$1
build=$2
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
work=''
filters_workdir work filters-bench-words
status=0

TMPDIR=$work FILTERS_BUILD=$build "$src/tools/bench" --runs 1 --keys 1 --no-callgrind >"$work/out" 2>&1 ||
    { echo "tools/bench failed:"; cat "$work/out"; exit 1; }
order=("glutInit" "window and context creation" "stripe image" "texture upload" "first draw of every window" "the rest")
for program in filtergrid filterrow; do
    # The parts under the program's heading, one a line: their names only.
    got=$(awk -v heading="where $program's start-up goes" 'index($0, heading) == 1 { on = 1; next }
        on && /^  / { sub(/^  /, ""); sub(/ +[0-9.]+ +\([0-9.]+\)$/, ""); print; next } on { exit }' "$work/out")
    n=0
    while IFS= read -r part; do
        if [ "${part#"${order[$n]}"}" = "$part" ]; then
            echo "$program: the start-up's part $((n + 1)) is '$part', not '${order[$n]}...'"
            status=1
        fi
        n=$((n + 1))
    done <<<"$got"
    [ "$n" -eq ${#order[@]} ] || { echo "$program: ${n} parts of its start-up listed, not ${#order[@]}:"; cat "$work/out"; status=1; }
done

[ $status -eq 0 ] && echo "each program's start-up is listed in the order it goes, the rest last"
exit $status
