#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The commands' options as a user meets them: --help (and -h) succeeds and says, in the same words
# as docs/commands.md, what each option does, its default and its range; an option a command does not
# know, a missing value or a stray word is refused with a message and status 2, by the commands
# that check their own options before they build anything.
# usage: options.sh source-dir build-dir
set -u
src=$1
build=$2
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
work=''
filters_workdir work filters-options
status=0
commands=$(cat "$src/docs/commands.md") || exit 1

for command in run test quality bench pictures package; do
    for help in --help -h; do
        # The help alone: a word on waiting for the build (other commands may be building) goes to stderr.
        out=$("$src/tools/$command" $help 2>"$work/help.err")
        rc=$?
        [ $rc -eq 0 ] || { echo "tools/$command $help: status $rc"; cat "$work/help.err"; status=1; }
        grep -q "^usage: tools/$command" <<<"$out" || { echo "tools/$command $help: no usage line:"; echo "$out"; status=1; }
    done
    # docs/commands.md holds the help whole, as a block of its own.
    block="    ${out//$'\n'/$'\n'    }"
    if [[ $commands != *"$block"* ]]; then
        echo "tools/$command --help is not in docs/commands.md as it is printed:"
        echo "$block"
        status=1
    fi
done

# command line | status | what the message must name ('' for a message at all). A build folder
# that does not exist shows that the command stopped before building: where the package goes is
# checked before, with the reason in words.
fresh=$work/never-built
: >"$work/a-file"
cases=(
    "tools/run|2|filtergrid, filterrow or --web"
    "tools/run --web --bogus|2|--web takes only --port N, not '--bogus'"
    "tools/run --web --port x|2|--port needs a port number"
    "tools/run --web --port 65536|2|--port needs a port number"
    "tools/run filtergrid --bogus|2|unknown option --bogus"
    "tools/run --display :1 filterrow|2|not '--display'"
    "tools/run filterrow -display|2|-display needs a display"
    "tools/run filterrow --display|2|--display needs a display"
    "tools/run filterrow extra words|2|tools/run: 'extra' is neither an option of tools/run nor one of the toolkit's (-display D, -geometry WxH+X+Y, -direct, -indirect, -iconic, -gldebug, -sync)"
    "tools/run filterrow -sync -bogus|2|tools/run: '-bogus' is neither an option of tools/run nor one of the toolkit's"
    "tools/test --bogus|2|no option --bogus"
    "tools/test screen|2|'screen' is not an option"
    "tools/test -R|2|-R needs a value"
    "tools/test --output-on-failure -R x --bogus|2|no option --bogus"
    "tools/test --no-tests=ignore|2|no option --no-tests=ignore"
    "tools/test -j x|2|-j takes a number above 0, not 'x'"
    "tools/test --parallel 0|2|--parallel takes a number above 0, not '0'"
    "tools/test --timeout|2|--timeout needs a value"
    "tools/test --repeat 3|2|--repeat takes until-fail:N, until-pass:N or after-timeout:N, not '3'"
    "tools/test -I 1,x|2|-I takes START,END[,STRIDE], not '1,x'"
    "tools/pictures --bogus|2|not '--bogus'"
    "tools/package --bogus|2|unknown option --bogus"
    "tools/package --out|2|--out needs a folder"
    "tools/package --windows --web|2|one at a time"
    "tools/package --out $work/a-file|1|tools/package: cannot put the package into $work/a-file: it is a file, not a folder."
    "tools/package --out $work/a-file/sub|1|tools/package: cannot make the folder $work/a-file/sub for the package: Not a directory."
    "tools/package --out /proc/sys|1|tools/package: cannot put the package into /proc/sys: the folder takes no new files, as the kernel's own folders (/proc, /sys) do."
)
for c in "${cases[@]}"; do
    IFS='|' read -r line expected said <<<"$c"
    read -r -a words <<<"$line"
    out=$(FILTERS_BUILD=$fresh "$src/${words[0]}" "${words[@]:1}" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq "$expected" ] || { echo "$line: status $rc, not $expected"; status=1; }
    grep -q -F -- "$said" <<<"$out" || { echo "$line: the message does not say \"$said\":"; echo "$out"; status=1; }
    [ -e "$fresh" ] && { echo "$line: built before it refused"; status=1; rm -rf -- "$fresh"; }
done

# The measuring tools own their command lines and check them after the build (already done here):
# whole option names with two dashes, the status as it is, the message under the command typed
# with a hint. Taken by mistake, the quality measure would write into the folder named.
# command line | status | what the message must name
measuring=(
    "tools/quality --bogus --out $work/out|2|tools/quality: unknown option --bogus"
    "tools/quality --down 99 --out $work/out|2|--down takes a whole number from 0 to 98"
    "tools/quality -out $work/out|2|unknown option -out: options begin with two dashes (--out)"
    "tools/quality --wal --out $work/out|2|unknown option --wal"
    "tools/quality --walk --down 3 --out $work/out|2|tools/quality: --walk goes from the start to the far bound"
    "tools/quality --levels --walk --out $work/out|2|tools/quality: --levels measures one distance (--down N); it does not go with --walk"
    "tools/quality --levels --anisotropy 4 --out $work/out|2|tools/quality: --levels reads the levels of the programs' own filtering; it does not go with --anisotropy"
    "tools/quality --anisotropy 0 --out $work/out|2|--anisotropy takes a whole number from 1 to 64"
    "tools/quality --min-filter GL_BOGUS --out $work/out|2|tools/quality: --min-filter takes one of GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, not \"GL_BOGUS\""
    "tools/quality --min-filter gl_linear --out $work/out|2|--min-filter takes one of GL_NEAREST, GL_LINEAR,"
    "tools/quality --mag-filter GL_LINEAR_MIPMAP_LINEAR --out $work/out|2|tools/quality: --mag-filter takes GL_NEAREST or GL_LINEAR, not \"GL_LINEAR_MIPMAP_LINEAR\": a magnified texture is read from its base level alone"
    "tools/quality --mag-filter GL_CUBIC --out $work/out|2|tools/quality: --mag-filter takes GL_NEAREST or GL_LINEAR, not \"GL_CUBIC\""
    "tools/quality --lod-bias x --out $work/out|2|tools/quality: --lod-bias takes a number from -16 to 16 (such as 1, -0.5 or .25), not \"x\""
    "tools/quality --lod-bias 16.5 --out $work/out|2|--lod-bias takes a number from -16 to 16 (such as 1, -0.5 or .25), not \"16.5\""
    "tools/quality --lod-bias -17 --out $work/out|2|--lod-bias takes a number from -16 to 16 (such as 1, -0.5 or .25), not \"-17\""
    "tools/quality --lod-bias 1e1 --out $work/out|2|--lod-bias takes a number from -16 to 16 (such as 1, -0.5 or .25), not \"1e1\""
    "tools/quality --window nowhere --min-filter GL_LINEAR --out $work/out|2|tools/quality: --window \"nowhere\": no window of filtergrid or filterrow has that title; the windows are filtergrid's \"point sampling\", \"bilinear\", \"mipmap(nearest)\", \"mipmap(linear)\"; filterrow's \"point sampling\", \"bilinear\", \"mipmap\""
    "tools/quality --program filterrow --window mipmap(linear) --lod-bias 1 --out $work/out|2|tools/quality: --window \"mipmap(linear)\": no window of filterrow has that title; the windows are \"point sampling\", \"bilinear\", \"mipmap\""
    "tools/quality --window mipmap --out $work/out|2|tools/quality: --window names the windows that --min-filter, --mag-filter, --lod-bias or --anisotropy set; give one of them too"
    "tools/quality --levels --min-filter GL_NEAREST --out $work/out|2|tools/quality: --levels reads the levels of the programs' own filtering; it does not go with --min-filter"
    "tools/quality --levels --window mipmap --lod-bias 1 --out $work/out|2|it does not go with --lod-bias"
    "tools/quality --anisotropy 4 --min-filter GL_LINEAR --out $work/out|2|tools/quality: --anisotropy with no --window goes to the windows that minify through mipmaps, and --min-filter GL_LINEAR leaves none; name the windows to filter anisotropically with --window"
    "tools/quality --out $work/a-file|1|tools/quality: cannot put the data for the plots into $work/a-file: it is a file"
    "tools/quality --levels --out /proc/sys|1|tools/quality: cannot put the data for the plots into /proc/sys: the folder takes no new files"
    "tools/quality --walk --out $work --pictures /proc/sys|1|tools/quality: cannot put the pictures into /proc/sys: the folder takes no new files"
    "tools/bench --bogus|2|tools/bench: unknown option --bogus"
    "tools/bench --only-reference --runs 3|2|it takes no --runs"
)
for c in "${measuring[@]}"; do
    IFS='|' read -r line expected said <<<"$c"
    read -r -a words <<<"$line"
    out=$(FILTERS_BUILD=$build "$src/${words[0]}" "${words[@]:1}" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq "$expected" ] || { echo "$line: status $rc, not $expected"; status=1; }
    grep -q -F -- "$said" <<<"$out" || { echo "$line: the message does not say \"$said\":"; echo "$out"; status=1; }
    if [ "$expected" -eq 2 ]; then
        grep -q -F -- "(${words[0]} --help gives the options)" <<<"$out" || { echo "$line: no hint at --help:"; echo "$out"; status=1; }
    fi
    [ -e "$work/out" ] && { echo "$line: wrote into $work/out although refused"; status=1; rm -rf -- "$work/out"; }
done

# An anisotropy the renderer cannot take is refused too, once a program has shown what it has (on a
# private Xvfb), before anything is measured: beyond its most, or where it has none at all (Mesa
# told to hide the extensions).
# The same with the windows named, and beside the other switches.
# extensions hidden | degree | further options | what the message must name
refusals=(
    "|32||filters anisotropically up to "
    "-GL_EXT_texture_filter_anisotropic -GL_ARB_texture_filter_anisotropic|4||has no anisotropic filtering"
    "|17|--window bilinear --min-filter GL_NEAREST|filters anisotropically up to 16"
    "-GL_EXT_texture_filter_anisotropic -GL_ARB_texture_filter_anisotropic|2|--min-filter GL_LINEAR_MIPMAP_LINEAR --lod-bias -1|has no anisotropic filtering"
)
for c in "${refusals[@]}"; do
    IFS='|' read -r hidden degree further said <<<"$c"
    read -r -a more <<<"$further"
    out=$(MESA_EXTENSION_OVERRIDE=$hidden FILTERS_BUILD=$build "$src/tools/quality" --anisotropy "$degree" --program filterrow \
        "${more[@]}" --out "$work/out" 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 2 ] || { echo "tools/quality --anisotropy $degree (hidden: '$hidden'): status $rc, not 2"; status=1; }
    grep -q -F -- "$said" <<<"$out" || { echo "tools/quality --anisotropy $degree said:"; echo "$out"; status=1; }
    [ -e "$work/out" ] && { echo "tools/quality --anisotropy $degree: wrote into $work/out although refused"; status=1; rm -rf -- "$work/out"; }
done

# A folder this user cannot write into, as a user meets it (root writes into any folder, whatever
# its mode): said at once, with the reason, and nothing built or measured. As root, asked as nobody,
# of a copy of the sources and of the quality command in the test's folder: the checkout and the
# build folder may lie where nobody cannot reach them (root's home is private).
skipped=''
copy=$work/checkout
mkdir "$work/read-only" "$copy" "$work/bin" && chmod 555 "$work/read-only" && chmod 755 "$work" || exit 1
filters_copy_sources "$src" "$copy" && cp "$build/lab/commands/filters-quality" "$work/bin/" &&
    chmod -R a+rX "$copy" "$work/bin" || exit 1
if filters_as_other "$work" "$copy/tools" "$work/bin"; then
    out=$(cd / && "${filters_as[@]}" env FILTERS_BUILD="$fresh" "$copy/tools/package" --out "$work/read-only" 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 1 ] || { echo "tools/package --out, a read-only folder: status $rc, not 1"; status=1; }
    grep -q -F "tools/package: cannot put the package into $work/read-only: Permission denied." <<<"$out" ||
        { echo "tools/package --out, a read-only folder, said:"; echo "$out"; status=1; }
    [ -e "$fresh" ] && { echo "tools/package --out, a read-only folder: built before it refused"; status=1; rm -rf -- "$fresh"; }
    out=$(cd / && "${filters_as[@]}" "$work/bin/filters-quality" --levels --out "$work/read-only" 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 1 ] || { echo "filters-quality --levels --out, a read-only folder: status $rc, not 1"; status=1; }
    grep -q -F "filters-quality: cannot put the data for the plots into $work/read-only: Permission denied" <<<"$out" ||
        { echo "filters-quality --levels --out, a read-only folder, said:"; echo "$out"; status=1; }
    [ -z "$(ls -A "$work/read-only")" ] || { echo "something was written into the read-only folder"; status=1; }
else
    skipped="a folder this user cannot write into is not tried: $filters_as_why"
fi

# FILTERS_TIME_SCALE, the one setting that scales every bound on a wait, holds a number above 0 and
# at most 100, or the scripts stop before they build and the commands before they measure; a valid
# one is taken.
for scale in fast 0 -1 1e3 200 1.2.3 .; do
    out=$(FILTERS_TIME_SCALE=$scale FILTERS_BUILD=$fresh "$src/tools/test" -R x 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 2 ] || { echo "FILTERS_TIME_SCALE=$scale tools/test: status $rc, not 2"; status=1; }
    grep -q -F "tools/test: FILTERS_TIME_SCALE, which scales every bound on a wait, takes a number above 0 and at most 100 (such as 2 or 1.5), not '$scale'" <<<"$out" ||
        { echo "FILTERS_TIME_SCALE=$scale tools/test said:"; echo "$out"; status=1; }
    [ -e "$fresh" ] && { echo "FILTERS_TIME_SCALE=$scale tools/test: built before it refused"; status=1; rm -rf -- "$fresh"; }
    out=$(FILTERS_TIME_SCALE=$scale "$build/lab/commands/filters-quality" --out "$work/out" 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 2 ] || { echo "FILTERS_TIME_SCALE=$scale filters-quality: status $rc, not 2"; status=1; }
    grep -q -F "FILTERS_TIME_SCALE, which scales every bound on a wait, takes a number above 0 and at most 100 (such as 2 or 1.5), not \"$scale\"" <<<"$out" ||
        { echo "FILTERS_TIME_SCALE=$scale filters-quality said:"; echo "$out"; status=1; }
    [ -e "$work/out" ] && { echo "FILTERS_TIME_SCALE=$scale filters-quality: wrote into $work/out"; status=1; rm -rf -- "$work/out"; }
done
out=$(FILTERS_TIME_SCALE=2.5 "$build/lab/commands/filters-quality" --display :65534 --out "$work/out" 2>&1 >/dev/null)
grep -q -F "cannot open display :65534" <<<"$out" || { echo "FILTERS_TIME_SCALE=2.5 was not taken:"; echo "$out"; status=1; }
rm -rf -- "$work/out"

# A display that cannot be reached is said at once, with its name, and nothing is measured.
out=$(FILTERS_BUILD=$build "$src/tools/quality" --display :65534 --out "$work/out" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || { echo "tools/quality --display :65534: status $rc, not 1"; status=1; }
grep -q -F "cannot open display :65534" <<<"$out" || { echo "tools/quality --display :65534 said:"; echo "$out"; status=1; }

[ $status -eq 0 ] || exit $status
echo "every command's --help is docs/commands.md's; unknown options, missing values, stray words, unknown filters and windows and an anisotropy the renderer cannot take are refused with status 2"
if [ -n "$skipped" ]; then
    echo "$skipped"
    exit "$filters_skipped"
fi
