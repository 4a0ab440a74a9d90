#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prototype of the XWayland test: the Linux programs under weston's XWayland (weston's x11 backend
# on a private Xvfb, which gives it a keyboard and a pointer), each against the same program on the
# plain Xvfb: titles and sizes, the places as weston gives them, every window's pixels at start-up,
# the keyed window after a click and 40 Down keys sent through the compositor, status 0 once a
# window is closed. Runs in mount, PID and network namespaces of its own with a tmpfs for /tmp, so
# that XWayland, which takes the first free display number from :0, takes one of this run's own,
# and nothing outlives the run however it ends. Logs and pictures are kept in KEEP on a failure.
# usage: weston-run.sh LINUX_BUILD [KEEP] [RUNS]
#   LINUX_BUILD  build folder holding filtergrid and filterrow
#   KEEP         where a failed run's logs and pictures go (default ./weston-run-failed)
#   RUNS         how many times to run each program under weston (default 1)
# Needs: weston xwayland xvfb python3 util-linux; root, or unprivileged user namespaces.
set -euo pipefail

here=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd -P)
if [ -z "${WESTON_RUN_INSIDE:-}" ]; then
    [ $# -ge 1 ] || { sed -n '10,13p' "$0" >&2; exit 2; }
    linux=$(cd "$1" && pwd -P)
    keep=${2:-$PWD/weston-run-failed}
    case $keep in /*) ;; *) keep=$PWD/$keep ;; esac
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
    exec unshare --mount --pid --net --fork --kill-child --mount-proc "${as_root[@]}" \
        env WESTON_RUN_INSIDE=1 "$0" "$linux" "$keep" "${3:-1}"
fi
linux=$1 keep=$2 runs=$3
xwin=$here/xwin.py
# The first process of a PID namespace gets only the signals it has a handler for.
trap 'exit 130' INT
trap 'exit 143' TERM HUP

mount -t tmpfs -o mode=1777 weston-run /tmp
T=/tmp/run
mkdir -p "$T"/{home,config,runtime,pictures,logs}
cd "$T"
chmod 700 "$T/runtime"
export HOME=$T/home XDG_CONFIG_HOME=$T/config XDG_RUNTIME_DIR=$T/runtime
unset DISPLAY WAYLAND_DISPLAY

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
ms() { echo $(($(date +%s%N) / 1000000)); }
finish() {
    local status=$?
    [ $failed -eq 0 ] || status=1
    if [ $status -ne 0 ]; then
        mkdir -p "$keep"
        cp -r "$T/logs" "$T/pictures" "$keep/" 2>/dev/null || true
        echo "logs and pictures kept in $keep"
    fi
    exit $status
}
trap finish EXIT

# The outer X server is larger than weston's output, so that the pointer can enter weston's window
# from outside: weston's x11 backend learns where the pointer is only from that crossing and then
# follows motion by deltas. Its display is :0, this namespace's first.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$T/logs/xvfb.display" >"$T/logs/xvfb.log" 2>&1 &
for _ in $(seq 100); do
    [ -s "$T/logs/xvfb.display" ] && break
    sleep 0.05
done
[ -s "$T/logs/xvfb.display" ] || { cat "$T/logs/xvfb.log"; echo "Xvfb did not start"; exit 1; }
outer=:$(cat "$T/logs/xvfb.display")
outside='1500 1100' # a point of the outer screen beside weston's output

wait_windows() {
    local n=$1 end=$(($(ms) + 30000)) list
    while [ "$(ms)" -lt $end ]; do
        list=$("$xwin" windows)
        if [ "$(grep -c . <<<"$list")" -eq "$n" ]; then
            echo "$list"
            return 0
        fi
        sleep 0.1
    done
    "$xwin" windows
    return 1
}
name() { echo "${1//[^a-z]/_}"; }
declare -A count=([filtergrid]=4 [filterrow]=3)
keyed='point sampling'

# References on the plain Xvfb: each window raised and read, then the keyed window after a click
# and 40 Down keys.
declare -A plain=() plainkeyed=() plainlist=()
export DISPLAY=$outer
for program in filtergrid filterrow; do
    "$linux/$program" >"$T/logs/$program-plain.out" 2>&1 &
    pid=$!
    list=$(wait_windows "${count[$program]}") || fail "$program (Xvfb): not ${count[$program]} windows"
    plainlist[$program]=$list
    while read -r id _ _ _ _ title; do
        "$xwin" raise "$id"
        plain[$program/$title]=$("$xwin" settle "$id" "$T/pictures/$program-plain-$(name "$title").png")
    done <<<"$list"
    read -r kid _ <<<"$(grep " $keyed\$" <<<"$list")"
    "$xwin" raise "$kid"
    read -r cx cy <<<"$("$xwin" visible "$kid")"
    "$xwin" click "$cx" "$cy"
    "$xwin" keys Down 40
    plainkeyed[$program]=$("$xwin" settle "$kid" "$T/pictures/$program-plain-keyed.png")
    "$xwin" close "$kid"
    wait "$pid" || fail "$program (Xvfb): status $? after the close"
done

for run in $(seq "$runs"); do
    # weston is ready once its Wayland socket is there and its log says on which display it
    # listens for X clients; XWayland itself starts at the first X client's connection.
    t=$(ms)
    log=$T/logs/weston-$run.log
    DISPLAY=$outer weston --backend=x11-backend.so --use-pixman --width=1280 --height=1024 --xwayland \
        --socket=wayland-test --no-config --log="$log" >"$T/logs/weston-$run.out" 2>&1 &
    wpid=$!
    xd=''
    for _ in $(seq 200); do
        if [ -S "$XDG_RUNTIME_DIR/wayland-test" ]; then
            xd=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" 2>/dev/null | head -n 1)
            [ -n "$xd" ] && break
        fi
        sleep 0.02
    done
    [ -n "$xd" ] || { fail "weston did not come up"; cat "$log"; break; }
    echo "run $run: weston ready in $(($(ms) - t)) ms, XWayland on $xd"

    for program in filtergrid filterrow; do
        n=${count[$program]}
        t=$(ms)
        export DISPLAY=$xd
        "$linux/$program" >"$T/logs/$program-weston-$run.out" 2>"$T/logs/$program-weston-$run.err" &
        pid=$!
        list=$(wait_windows "$n") || fail "$program (weston): not $n windows"
        up=$(($(ms) - t))
        while read -r id x y w h title; do
            line=$(awk -v t="$title" '{ s = $6; for (i = 7; i <= NF; i++) s = s " " $i; if (s == t) print }' \
                <<<"${plainlist[$program]}")
            [ -n "$line" ] || { fail "$program (weston): a window \"$title\" the plain run has not"; continue; }
            read -r _ ax ay aw ah _ <<<"$line"
            [ "$w $h" = "$aw $ah" ] || fail "$program (weston): \"$title\" is ${w}x$h, not ${aw}x$ah"
            if [ "$ax,$ay" = 0,0 ]; then
                # weston takes (0,0) as no place asked and puts the window where it likes, on the
                # output below its panel (32 pixels) with the title bar (27).
                { [ "$x" -ge 6 ] && [ "$y" -ge $((32 + 27)) ] && [ $((x + w)) -le 1280 ] &&
                    [ $((y + h)) -le 1024 ]; } || fail "$program (weston): \"$title\" placed off the output at $x,$y"
                [ "$x,$y" != 6,27 ] || fail "$program (weston): \"$title\" at the asked point after all"
            else
                # weston's frame: 6 pixels of border, a 27-pixel title bar.
                [ "$x,$y" = "$((ax + 6)),$((ay + 27))" ] ||
                    fail "$program (weston): \"$title\" at $x,$y, not $((ax + 6)),$((ay + 27))"
            fi
            # XWayland keeps each top-level window's own pixels, covered or not.
            got=$("$xwin" settle "$id" "$T/pictures/$program-weston-$run-$(name "$title").png")
            [ "$got" = "${plain[$program/$title]}" ] ||
                fail "$program (weston): \"$title\" differs from plain Xvfb's ($got vs ${plain[$program/$title]})"
        done <<<"$list"
        echo "$program places: $(awk '{ printf "%s,%s ", $2, $3 }' <<<"$list")"

        # A click through the compositor gives the window the keys, then 40 Down through it too.
        read -r kid _ <<<"$(grep " $keyed\$" <<<"$list")"
        point=$("$xwin" visible "$kid") || { fail "$program (weston): no part of \"$keyed\" shows"; point='0 0'; }
        read -r cx cy <<<"$point"
        # shellcheck disable=SC2086  # the point outside, as two words
        DISPLAY=$outer "$xwin" click "$cx" "$cy" $outside
        focus=''
        for _ in $(seq 50); do
            focus=$("$xwin" focus)
            [ "$focus" = "$kid" ] && break
            sleep 0.02
        done
        [ "$focus" = "$kid" ] || fail "$program (weston): the click gave the focus to $focus, not \"$keyed\" ($kid)"
        DISPLAY=$outer "$xwin" keys Down 40
        got=$("$xwin" settle "$kid" "$T/pictures/$program-weston-$run-keyed.png")
        [ "$got" = "${plainkeyed[$program]}" ] ||
            fail "$program (weston): after a click and 40 Down \"$keyed\" differs ($got vs ${plainkeyed[$program]})"
        t2=$(ms)
        "$xwin" close "$kid"
        status=0
        wait "$pid" || status=$?
        [ $status -eq 0 ] || fail "$program (weston): status $status after the close"
        echo "$program (weston): windows up in $up ms, closed in $(($(ms) - t2)) ms, run $(($(ms) - t)) ms"
    done
    kill "$wpid"
    status=0
    wait "$wpid" || status=$?
    echo "run $run: weston ended with status $status"
done

[ $failed -eq 0 ] && echo "weston-run: all checks passed"
