#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/run as a user meets it: given -display with no $DISPLAY set, it runs the program on that
# display; when the program ends at once (a bad option), it says so at once, with the program's
# own message, rather than waiting for windows that will never come.
# usage: run.sh source-dir build-dir
set -u
src=$1
export FILTERS_BUILD=$2
source "$src/tools/build.sh"
work=$(mktemp -d)
filters_janitor "$work"
status=0

filters_xvfb "$work" || exit 1
display=$DISPLAY
unset DISPLAY

setpriv --pdeathsig TERM -- "$src/tools/run" filterrow -display "$display" >"$work/run.out" 2>&1 &
run=$!
if "$FILTERS_BUILD/tools/filters-capture" --display "$display" --out "$work" --prefix run --timeout 60 >/dev/null; then
    for n in 1-point-sampling 2-bilinear 3-mipmap; do
        [ -f "$work/run-$n.png" ] || { echo "-display $display: no window $n on it"; status=1; }
    done
else
    echo "-display $display with no DISPLAY: no windows appeared there; tools/run said:"
    cat "$work/run.out"
    status=1
fi
grep -q "virtual X server" "$work/run.out" && { echo "-display $display: ran on a server of its own instead"; status=1; }
kill $run 2>/dev/null
wait $run 2>/dev/null

# With no display at all it starts its own server; the program refuses -geometry without a value.
started=$SECONDS
"$src/tools/run" filterrow -geometry >"$work/early.out" 2>&1
rc=$?
took=$((SECONDS - started))
[ $rc -ne 0 ] || { echo "an early end was taken for success"; status=1; }
grep -q "filterrow ended early with status 1" "$work/early.out" || { echo "the early end was not reported:"; cat "$work/early.out"; status=1; }
grep -q "freeglut" "$work/early.out" || { echo "the program's own message was not shown"; status=1; }
# The capture waits 30 s for windows: an early end must not wait for that.
[ $took -lt 20 ] || { echo "an early end took $took s to report"; status=1; }
[ $status -eq 0 ] && echo "tools/run runs on the display given, and reports an early end in $took s"
exit $status
