#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The commands on a checkout of their own, in a folder whose name has a space: two tools/run at
# once, from nothing and after a source change, take turns at the build and both run the program;
# tools/run builds only what it runs; a checkout moved or copied elsewhere starts its build folder
# afresh instead of building and running the old one.
# usage: checkout.sh source-dir
set -u
src=$1
source "$src/tools/janitor.sh"
work=$(mktemp -d)
filters_janitor "$work"
status=0
unset FILTERS_BUILD DISPLAY

# The sources alone: what git tracks, or else the tree without build folders.
copy="$work/a checkout"
mkdir -p "$copy"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$copy")
else
    (cd "$src" && find . \( -name .git -o -name 'build*' \) -prune -o -type f -print0 | xargs -0 cp --parents -t "$copy")
fi

# The program runs once built: on a display that cannot be opened it says so and ends.
runs_twice() {
    local dir=$1 what=$2 a b
    setpriv --pdeathsig TERM -- "$dir/tools/run" filterrow -display :65534 >"$work/a.out" 2>&1 &
    a=$!
    setpriv --pdeathsig TERM -- "$dir/tools/run" filterrow -display :65534 >"$work/b.out" 2>&1 &
    b=$!
    wait $a $b
    for out in "$work/a.out" "$work/b.out"; do
        grep -q "failed to open display ':65534'" "$out" || {
            echo "$what: a tools/run did not get to run the program:"
            cat "$out"
            status=1
        }
    done
}

title() { tr '\0' '\n' <"$1/build/filterrow" | grep -a -m1 '^bilinear'; }

runs_twice "$copy" "two at once from nothing"
for built in "filterrow" "tools/filters-capture"; do
    [ -x "$copy/build/$built" ] || { echo "tools/run did not build $built"; status=1; }
done
for unneeded in filtergrid filterrow-sanitized tests/onscreen/onscreen_tests tests/filterrow_unit bench/filters-bench; do
    [ -e "$copy/build/$unneeded" ] && { echo "tools/run built $unneeded, which it does not run"; status=1; }
done

sed -i 's/"bilinear",/"bilinear, changed",/' "$copy/src/filterrow.cpp"
runs_twice "$copy" "two at once after a source change"
[ "$(title "$copy")" = "bilinear, changed" ] || { echo "the change did not reach the binary"; status=1; }

moved="$work/moved checkout"
mv "$copy" "$moved"
"$moved/tools/run" filterrow -display :65534 >"$work/moved.out" 2>&1
grep -q "was made for $copy; starting it afresh" "$work/moved.out" || { echo "moved: no fresh start:"; cat "$work/moved.out"; status=1; }
grep -q "failed to open display" "$work/moved.out" || { echo "moved: the program did not run"; status=1; }

copied="$work/copied checkout"
cp -a "$moved" "$copied"
sed -i 's/"bilinear, changed",/"bilinear, copied",/' "$copied/src/filterrow.cpp"
"$copied/tools/run" filterrow -display :65534 >"$work/copied.out" 2>&1
grep -q "starting it afresh" "$work/copied.out" || { echo "copied: no fresh start:"; cat "$work/copied.out"; status=1; }
[ "$(title "$copied")" = "bilinear, copied" ] || { echo "copied: the copy runs the old binary ($(title "$copied"))"; status=1; }
[ "$(title "$moved")" = "bilinear, changed" ] || { echo "copied: the original's binary was rebuilt from the copy"; status=1; }

[ $status -eq 0 ] && echo "two runs at once build in turn and both run; only the program and the capture command are built; moved and copied checkouts build afresh"
exit $status
