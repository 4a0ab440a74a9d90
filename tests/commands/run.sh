#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/run as a user meets it: given -display or --display with no $DISPLAY set, it runs the
# program on that display; reached through symbolic links from elsewhere, it finds its checkout;
# when the program ends at once (a bad option), it says so at once, with the program's own
# message, rather than waiting for windows that will never come; a $DISPLAY whose server refuses
# us (no authorization, as under sudo) is named, with what to do, and not passed over for a
# virtual server; one where no server answers is, and said so; and the shaders Mesa compiles for the
# program are kept in the build folder, not in the user's home.
# usage: run.sh source-dir build-dir
set -u
src=$1
export FILTERS_BUILD=$2
# shellcheck source=tools/build.sh
source "$src/tools/build.sh"
work=''
filters_workdir work filters-run-test
status=0

filters_xvfb || exit 1
display=$DISPLAY
unset DISPLAY

# A link to the command, and a relative link to that link, in a folder of their own.
mkdir -p "$work/bin" || exit 1
ln -s "$src/tools/run" "$work/bin/filters-run" && ln -s filters-run "$work/bin/run-again" || exit 1

# on COMMAND OPTION...: the command runs filterrow on the test's server, named by the options.
on() {
    local command=$1 n
    shift
    setpriv --pdeathsig TERM -- "$command" filterrow "$@" >"$work/run.out" 2>&1 &
    local run=$!
    if "$FILTERS_BUILD/lab/commands/filters-capture" --display "$display" --out "$work" --prefix run >/dev/null; then
        for n in 1-point-sampling 2-bilinear 3-mipmap; do
            [ -f "$work/run-$n.png" ] || { echo "$command $*: no window $n on $display"; status=1; }
        done
    else
        echo "$command $* with no DISPLAY: no windows appeared there; it said:"
        cat "$work/run.out"
        status=1
    fi
    grep -q "virtual X server" "$work/run.out" && { echo "$command $*: ran on a server of its own instead"; status=1; }
    grep -q -x -F "tools/run: handing the toolkit: -display $display" "$work/run.out" ||
        { echo "$command $*: did not say what it handed the toolkit:"; cat "$work/run.out"; status=1; }
    kill $run 2>/dev/null
    wait $run 2>/dev/null
    rm -f "$work"/run-*.png
}

on "$src/tools/run" -display "$display"
on "$src/tools/run" --display "$display"
on "$src/tools/run" "--display=$display"
on "$work/bin/run-again" -display "$display"

# Mesa's cache of the shaders the program compiles goes into the build folder, not the user's home:
# here, the cache folder Mesa takes before the home the password file names.
mkdir -p "$work/cache" || exit 1
env -u MESA_SHADER_CACHE_DIR XDG_CACHE_HOME="$work/cache" "$src/tools/run" filterrow >"$work/own.out" 2>&1 ||
    { echo "tools/run filterrow on a server of its own failed:"; cat "$work/own.out"; status=1; }
if [ -n "$(ls -A "$work/cache")" ]; then
    echo "tools/run wrote into the user's own cache folder:"
    find "$work/cache" -maxdepth 2 | sed 's/^/    /'
    status=1
fi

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
# A server that lets in only those with its cookie, which this user does not have.
if command -v xauth >/dev/null 2>&1; then
    xauth -f "$work/cookies" add :0 . 0123456789abcdef0123456789abcdef >/dev/null 2>&1
    exec {fd}>"$work/displayfd"
    setpriv --pdeathsig TERM -- Xvfb -displayfd "$fd" -auth "$work/cookies" -nolisten tcp >/dev/null 2>&1 &
    guarded=$!
    exec {fd}>&-
    for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
    refusing=:$(head -n 1 "$work/displayfd")
    DISPLAY=$refusing XAUTHORITY=$work/no-cookies "$src/tools/run" filterrow >"$work/refused.out" 2>&1
    rc=$?
    [ $rc -eq 1 ] || { echo "a display that refused us: status $rc, not 1"; status=1; }
    if ! grep -q -F "display $refusing refused the connection" "$work/refused.out" ||
        ! grep -q -F "unset DISPLAY" "$work/refused.out"; then
        echo "a display that refused us was not named, with what to do:"
        cat "$work/refused.out"
        status=1
    fi
    grep -q "virtual X server (Xvfb)" "$work/refused.out" && { echo "a display that refused us was passed over"; status=1; }
    kill $guarded 2>/dev/null
    wait $guarded 2>/dev/null
else
    echo "xauth not found: apt-get install -y xauth"
    status=1
fi

# A display where no server answers is said, and the program runs on a virtual server instead.
DISPLAY=:65533 "$src/tools/run" filterrow >"$work/nobody.out" 2>&1
rc=$?
[ $rc -eq 0 ] || { echo "with no server on \$DISPLAY: status $rc"; cat "$work/nobody.out"; status=1; }
grep -q -F "No X server answers on display :65533: running filterrow on a virtual X server" "$work/nobody.out" ||
    { echo "with no server on \$DISPLAY it did not say so:"; cat "$work/nobody.out"; status=1; }

[ $status -eq 0 ] && echo "tools/run runs on the display given by -display, --display D and --display=D, also through links, reports an early end in $took s, names a display that refused it, says when no server answers and keeps Mesa's shader cache out of the home"
exit $status
