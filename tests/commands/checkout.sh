#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The commands on a checkout of their own, in a folder whose name has a space, reached through a
# symlink: two tools/run at once, from nothing and after a source change, take turns at the build
# (the second saying what it waits for) and both run the program; started from elsewhere, by its
# real path or through the link, the checkout keeps its build folder; tools/run builds only what
# it runs; a checkout moved or copied elsewhere starts its build folder afresh instead of building
# and running the old one; CMAKE_GENERATOR=Ninja builds a new build folder with Ninja and leaves
# one made with make to make; a build folder configured with a part off, or without a package a
# part needs, has the part turned on, or says which package is missing; tools/quality builds the
# programs it measures, and builds them again after a change, and says in its manifest what the
# plots need; tools/pictures stopped half way, or finding a folder where a picture goes, leaves
# docs/ as it was, and run to its end it says what it does as it goes and which pictures in docs/
# changed.
# usage: checkout.sh source-dir
set -u
# The cases set the generator themselves: the user's own choice would stand in for "none".
unset CMAKE_GENERATOR
src=$1
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
work=''
filters_workdir work filters-checkout
status=0
unset FILTERS_BUILD DISPLAY

# The sources alone, reached through a symlink, as a home or a work folder that is a link has them.
mkdir "$work/real" && ln -s real "$work/link" || exit 1
copy="$work/link/a checkout"
mkdir -p "$copy"
filters_copy_sources "$src" "$copy"

# The program runs once built: on a display that cannot be opened it says so and ends. Both are
# started from inside the checkout by its path through the link, as a shell's cd leaves $PWD.
runs_twice() {
    local dir=$1 what=$2 a b
    setpriv --pdeathsig TERM -- env -C "$dir" PWD="$dir" ./tools/run filterrow -display :65534 >"$work/a.out" 2>&1 &
    a=$!
    setpriv --pdeathsig TERM -- env -C "$dir" PWD="$dir" ./tools/run filterrow -display :65534 >"$work/b.out" 2>&1 &
    b=$!
    wait $a $b
    for out in "$work/a.out" "$work/b.out"; do
        grep -q "failed to open display ':65534'" "$out" || {
            echo "$what: a tools/run did not get to run the program:"
            cat "$out"
            status=1
        }
    done
    # The one that comes second to the build says for whom it waits, at once.
    if [ "${3:-}" = one-waits ]; then
        local waiting
        waiting="Waiting for another command building in $(cd "$dir" && pwd -P)/build"
        if ! grep -q -F "$waiting (pid $b) to finish" "$work/a.out" && ! grep -q -F "$waiting (pid $a) to finish" "$work/b.out"; then
            echo "$what: neither said it waits for the other's build:"
            cat "$work/a.out" "$work/b.out"
            status=1
        fi
    fi
}

title() { tr '\0' '\n' <"$1/build/filterrow" | grep -a -m1 '^bilinear'; }

runs_twice "$copy" "two at once from nothing" one-waits
for built in "filterrow" "lab/commands/filters-capture"; do
    [ -x "$copy/build/$built" ] || { echo "tools/run did not build $built"; status=1; }
done
for unneeded in filtergrid filterrow-sanitized tests/onscreen/onscreen_tests tests/filterrow_unit lab/bench/filters-bench; do
    [ -e "$copy/build/$unneeded" ] && { echo "tools/run built $unneeded, which it does not run"; status=1; }
done

sed -i 's/"bilinear",/"bilinear, changed",/' "$copy/src/filterrow.cpp"
runs_twice "$copy" "two at once after a source change"
[ "$(title "$copy")" = "bilinear, changed" ] || { echo "the change did not reach the binary"; status=1; }

# Started from elsewhere, by its real path and through the link, the same checkout has the same
# build folder: built already, not made afresh.
for dir in "$(realpath "$copy")" "$copy"; do
    "$dir/tools/run" filterrow -display :65534 >"$work/elsewhere.out" 2>&1
    grep -q "starting it afresh" "$work/elsewhere.out" &&
        { echo "$dir, started from elsewhere: the build folder was made afresh:"; cat "$work/elsewhere.out"; status=1; }
    grep -q "failed to open display" "$work/elsewhere.out" || { echo "$dir, started from elsewhere: the program did not run"; status=1; }
done

moved="$work/moved checkout"
was=$(realpath "$copy")
mv "$copy" "$moved"
"$moved/tools/run" filterrow -display :65534 >"$work/moved.out" 2>&1
grep -q "was made for $was; starting it afresh" "$work/moved.out" || { echo "moved: no fresh start:"; cat "$work/moved.out"; status=1; }
grep -q "failed to open display" "$work/moved.out" || { echo "moved: the program did not run"; status=1; }

copied="$work/copied checkout"
cp -a "$moved" "$copied"
sed -i 's/"bilinear, changed",/"bilinear, copied",/' "$copied/src/filterrow.cpp"
"$copied/tools/run" filterrow -display :65534 >"$work/copied.out" 2>&1
grep -q "starting it afresh" "$work/copied.out" || { echo "copied: no fresh start:"; cat "$work/copied.out"; status=1; }
[ "$(title "$copied")" = "bilinear, copied" ] || { echo "copied: the copy runs the old binary ($(title "$copied"))"; status=1; }
[ "$(title "$moved")" = "bilinear, changed" ] || { echo "copied: the original's binary was rebuilt from the copy"; status=1; }

# CMAKE_GENERATOR, as many users set it: a new build folder is built with the generator it names, one
# made already with the one it was made with. CMAKE_GENERATOR | build folder | the generator it must
# have then
cases=(
    "Ninja|$work/ninja build|Ninja"
    "Ninja|$copied/build|Unix Makefiles"
)
for c in "${cases[@]}"; do
    IFS='|' read -r generator folder expected <<<"$c"
    CMAKE_GENERATOR=$generator FILTERS_BUILD=$folder "$copied/tools/run" filterrow -display :65534 >"$work/generator.out" 2>&1
    grep -q "failed to open display" "$work/generator.out" ||
        { echo "CMAKE_GENERATOR=$generator, $folder: tools/run did not run the program:"; cat "$work/generator.out"; status=1; }
    got=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$folder/CMakeCache.txt" 2>/dev/null)
    [ "$got" = "$expected" ] || { echo "CMAKE_GENERATOR=$generator, $folder: built with '$got', not $expected"; status=1; }
done

# A part switched off in the build folder, as the README offers: tools/run switches it on again.
cmake -S "$copied" -B "$copied/build" -DFILTERS_TOOLS=OFF >"$work/off.log" 2>&1 || { echo "configuring with the tools off failed:"; cat "$work/off.log"; status=1; }
"$copied/tools/run" filterrow -display :65534 >"$work/off.out" 2>&1
grep -q "failed to open display" "$work/off.out" || { echo "tools off: tools/run did not run the program:"; cat "$work/off.out"; status=1; }
grep -q '^FILTERS_TOOLS:BOOL=ON$' "$copied/build/CMakeCache.txt" || { echo "tools off: the tools were not switched on again"; status=1; }

# A part left out for a package the configuration could not find: the command says which.
cmake -S "$copied" -B "$copied/build" -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON >"$work/nopng.log" 2>&1 || { echo "configuring without libpng failed:"; cat "$work/nopng.log"; status=1; }
if "$copied/tools/run" filterrow -display :65534 >"$work/nopng.out" 2>&1; then
    echo "without libpng: tools/run succeeded with its capture command left out"
    status=1
fi
if ! grep -q "this command needs the capture and quality tools (FILTERS_TOOLS), which the configuration left out for want of: libpng-dev\." "$work/nopng.out"; then
    echo "without libpng: the missing package was not named:"
    cat "$work/nopng.out"
    status=1
fi
grep -q "failed to open display" "$work/nopng.out" && { echo "without libpng: the program ran all the same"; status=1; }
cmake -S "$copied" -B "$copied/build" -DCMAKE_DISABLE_FIND_PACKAGE_PNG=OFF >"$work/png.log" 2>&1 || { echo "configuring with libpng again failed:"; cat "$work/png.log"; status=1; }

# tools/quality on this checkout, where tools/run never built filtergrid, after a change to
# filterrow's source (its title back to the one the measure looks for): it builds both and
# measures the new binary, and names the folder it was told to write to.
sed -i 's/"bilinear, copied",/"bilinear",/' "$copied/src/filterrow.cpp"
out="$work/quality out"
"$copied/tools/quality" --program filterrow --out "$out" >"$work/quality.out" 2>&1 || { echo "tools/quality failed:"; cat "$work/quality.out"; status=1; }
[ -x "$copied/build/filtergrid" ] || { echo "tools/quality did not build filtergrid"; status=1; }
[ "$(title "$copied")" = "bilinear" ] || { echo "tools/quality measured a stale filterrow ($(title "$copied"))"; status=1; }
[ "$(tail -n 1 "$work/quality.out")" = "Error and lens row by row, for the plots: $out/quality-*.dat and $out/lens-*.dat" ] ||
    { echo "tools/quality --out did not name the folder it wrote to: $(tail -n 1 "$work/quality.out")"; status=1; }
for f in quality-filterrow-1.dat lens-filterrow-1.dat lens-filterrow-box.dat; do
    [ -s "$out/$f" ] || { echo "tools/quality wrote no $f into $out"; status=1; }
done
# And said there, for the plots, what it measured on and what each file holds.
for fact in "filterrow renderer: llvmpipe" "filterrow window 3: mipmap" "filterrow data: quality-filterrow-3.dat" \
    "filterrow data: lens-filterrow-box.dat" "filterrow far edge depth: 3"; do
    grep -q "^$fact" "$out/manifest.txt" 2>/dev/null || { echo "tools/quality's manifest does not say \"$fact\""; status=1; }
done

# tools/pictures on this checkout, everything built, stopped half way: by SIGTERM once it measures
# the walk (its stills taken by then), and finding a folder where a picture goes (said before any
# work). Either way it fails, says why, and docs/ is as it was, to the inode and time stamp.
docs_state() { find "$copied/docs" -printf '%P %y %i %s %T@\n' | sort; }
kept=$work/kept.png
for how in folder TERM; do
    expected=143 said=''
    if [ $how = folder ]; then
        mv "$copied/docs/filtergrid-start.png" "$kept" && mkdir -p "$copied/docs/filtergrid-start.png/in the way" || exit 1
        expected=1 said="could not write $copied/docs/filtergrid-start.png (a folder is in its place)"
    fi
    before=$(docs_state)
    setpriv --pdeathsig TERM -- "$copied/tools/pictures" >"$work/pictures.out" 2>&1 &
    pid=$!
    if [ $how = TERM ]; then
        found=false
        for _ in $(seq 1200); do
            for p in $(filters_descendants $pid); do
                [ "$(cat /proc/"$p"/comm 2>/dev/null)" = filters-quality ] && found=true
            done
            $found && break
            kill -0 $pid 2>/dev/null || break
            sleep 0.1
        done
        $found || { echo "tools/pictures never got to measure the walk:"; cat "$work/pictures.out"; status=1; }
        kill -TERM $pid
    fi
    wait $pid
    rc=$?
    [ $rc -eq $expected ] || { echo "tools/pictures, $how: status $rc, not $expected"; cat "$work/pictures.out"; status=1; }
    if [ -n "$said" ] && ! grep -q -F "$said" "$work/pictures.out"; then
        echo "tools/pictures, $how: it does not say \"$said\":"
        cat "$work/pictures.out"
        status=1
    fi
    grep -q -x -F "$copied/docs/filtergrid-start.png" "$work/pictures.out" &&
        { echo "tools/pictures, $how: it named a picture as written"; status=1; }
    after=$(docs_state)
    [ "$before" = "$after" ] || { echo "tools/pictures, $how: docs/ changed:"; diff <(echo "$before") <(echo "$after"); status=1; }
    if [ $how = folder ]; then
        rm -rf "$copied/docs/filtergrid-start.png" && mv "$kept" "$copied/docs/filtergrid-start.png" || exit 1
    fi
done

# tools/pictures run to its end, with one picture in docs/ not what it makes: it says what it does
# while it works, and at the end which pictures changed, which are the ones whose contents did.
docs_sums() { (cd "$copied/docs" && md5sum -- *.png *.gif); }
cp "$copied/docs/filtergrid-start.png" "$copied/docs/filterrow-start.png" || exit 1
before=$(docs_sums)
"$copied/tools/pictures" >"$work/pictures.out" 2>&1
rc=$?
after=$(docs_sums)
[ $rc -eq 0 ] || { echo "tools/pictures run to its end: status $rc"; cat "$work/pictures.out"; status=1; }
changed=$(diff <(echo "$before") <(echo "$after") | sed -n 's/^> [0-9a-f]*  //p')
grep -q -x filterrow-start.png <<<"$changed" || { echo "tools/pictures left the planted filterrow-start.png as it was"; status=1; }
report=$(sed -n '/ pictures in .* changed:$/,$p; /^Nothing in .* changed/p' "$work/pictures.out")
# As many as it makes, which it says.
total=$(sed -n 's/^[0-9]* of the \([0-9]*\) pictures in .* changed:$/\1/p; s/^Nothing in .* changed: all \([0-9]*\) pictures .*/\1/p' "$work/pictures.out")
if [ -z "$changed" ]; then
    expected="Nothing in $copied/docs changed: all $total pictures came out as they were."
else
    expected="$(grep -c . <<<"$changed") of the $total pictures in $copied/docs changed:"
    while IFS= read -r name; do expected+=$'\n'"$copied/docs/$name"; done <<<"$changed"
fi
if [ "$report" != "$expected" ]; then
    echo "tools/pictures said the pictures that changed as:"
    echo "$report"
    echo "while these did: $changed"
    status=1
fi
steps=$(grep -c '^tools/pictures: ' "$work/pictures.out")
[ "$steps" -ge 10 ] || { echo "tools/pictures said what it does $steps times:"; cat "$work/pictures.out"; status=1; }

[ $status -eq 0 ] && echo "two runs at once build in turn, the second saying so, and both run; started from elsewhere, by its real path or through the link, the checkout keeps its build folder; only the program, the capture command and the server launcher are built; moved and copied checkouts build afresh; CMAKE_GENERATOR=Ninja builds a new folder with Ninja, an old one as it was made; a part switched off is switched on, one missing a package names it; tools/quality builds and measures the programs as they are; tools/pictures stopped half way leaves docs/ as it was, and run to its end says what it does and which pictures changed"
exit $status
