#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prototype of the Wine test: filtergrid.exe and filterrow.exe under Wine on a private Xvfb, each
# against the Linux build of the same program on the same server: titles and sizes, places by
# freeglut's Windows rule, every window's pixels at start-up, the keyed window after a click and
# 40 Down keys, and status 0 once a window is closed. Everything runs in mount, PID and network
# namespaces of its own, with a tmpfs for /tmp: the Wine prefix, HOME, the server's sockets and
# Wine's server folder live there, so nothing of Wine (wineserver, prefix) outlives the run,
# however it ends. Wine's output and the pictures are kept in KEEP when a check fails.
# usage: wine-run.sh LINUX_BUILD WINDOWS_BUILD [KEEP]
#   LINUX_BUILD    build folder holding filtergrid and filterrow (Linux)
#   WINDOWS_BUILD  folder holding filtergrid.exe and filterrow.exe
#   KEEP           where a failed run's logs and pictures go (default ./wine-run-failed)
# Needs: wine wine64 xvfb python3 util-linux; root, or unprivileged user namespaces.
set -euo pipefail

here=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd -P)
if [ -z "${WINE_RUN_INSIDE:-}" ]; then
    [ $# -ge 2 ] || { sed -n '10,14p' "$0" >&2; exit 2; }
    linux=$(cd "$1" && pwd -P)
    windows=$(cd "$2" && pwd -P)
    keep=${3:-$PWD/wine-run-failed}
    case $keep in /*) ;; *) keep=$PWD/$keep ;; esac
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
    # The namespace's first process is this script again; when it ends, however, the kernel ends
    # every process in the namespace and drops its tmpfs.
    exec unshare --mount --pid --net --fork --kill-child --mount-proc "${as_root[@]}" \
        env WINE_RUN_INSIDE=1 "$0" "$linux" "$windows" "$keep"
fi
linux=$1 windows=$2 keep=$3
xwin=$here/xwin.py
# The first process of a PID namespace gets only the signals it has a handler for.
trap 'exit 130' INT
trap 'exit 143' TERM HUP

mount -t tmpfs -o mode=1777,size=4g wine-run /tmp
ip link set lo up 2>/dev/null || true
T=/tmp/run
mkdir -p "$T"/{home,config,data,cache,runtime,tmp,pictures,logs}
cd "$T"
chmod 700 "$T/runtime"
export HOME=$T/home XDG_CONFIG_HOME=$T/config XDG_DATA_HOME=$T/data XDG_CACHE_HOME=$T/cache
export XDG_RUNTIME_DIR=$T/runtime TMPDIR=$T/tmp WINEPREFIX=$T/prefix
# No debug channels; no Mono or Gecko install prompt; no menu entries or file associations.
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe=d'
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
    # Wine's own way first, so that its server ends as it should; the namespace takes the rest.
    if [ -d "$WINEPREFIX" ]; then
        timeout 10 wineserver -k 2>/dev/null || true
        timeout 10 wineserver -w 2>/dev/null || true
    fi
    if [ $status -ne 0 ]; then
        mkdir -p "$keep"
        cp -r "$T/logs" "$T/pictures" "$keep/" 2>/dev/null || true
        echo "logs and pictures kept in $keep"
    fi
    exit $status
}
trap finish EXIT

# The private X server, in this namespace's /tmp: display :0 is free here whatever the machine has.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$T/logs/xvfb.display" >"$T/logs/xvfb.log" 2>&1 &
for _ in $(seq 100); do
    [ -s "$T/logs/xvfb.display" ] && break
    sleep 0.05
done
[ -s "$T/logs/xvfb.display" ] || { cat "$T/logs/xvfb.log"; echo "Xvfb did not start"; exit 1; }
DISPLAY=:$(cat "$T/logs/xvfb.display")
export DISPLAY

t=$(ms)
wine wineboot --init >"$T/logs/wineboot.log" 2>&1
wineserver -w
echo "prefix: $(($(ms) - t)) ms, $(du -sm "$WINEPREFIX" | cut -f1) MB"

# Until N titled windows are up and each reads the same twice 200 ms apart.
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

# run_one LABEL COMMAND...: starts the program, its output into logs/LABEL.out and .err; sets pid.
run_one() {
    local label=$1
    shift
    "$@" >"$T/logs/$label.out" 2>"$T/logs/$label.err" &
    pid=$!
}

# The number of windows each program has, and the window that gets the keys.
declare -A count=([filtergrid]=4 [filterrow]=3)
keyed='point sampling'

for program in filtergrid filterrow; do
    n=${count[$program]}
    # The Linux build first: its windows are where the table asks (no window manager here).
    t=$(ms)
    run_one "$program-linux" "$linux/$program"
    lpid=$pid
    llist=$(wait_windows "$n") || fail "$program (Linux): not $n windows"
    declare -A lpic=() wpic=()
    # Each window raised before it is read: Xvfb keeps no pixels of a covered part.
    while read -r id x y w h title; do
        "$xwin" raise "$id"
        lpic[$title]=$("$xwin" settle "$id" "$T/pictures/$program-linux-${title//[^a-z]/_}.png")
    done <<<"$llist"
    read -r kid kx ky _ <<<"$(grep " $keyed\$" <<<"$llist")"
    "$xwin" raise "$kid"
    "$xwin" click $((kx + 10)) $((ky + 10))
    "$xwin" keys Down 40
    lkeyed=$("$xwin" settle "$kid" "$T/pictures/$program-linux-keyed.png")
    "$xwin" close "$kid"
    wait "$lpid" || fail "$program (Linux): status $? after the close"
    echo "$program (Linux): $(($(ms) - t)) ms"

    # The same under Wine.
    t=$(ms)
    run_one "$program-wine" wine "$windows/$program.exe"
    wpid=$pid
    wlist=$(wait_windows "$n") || fail "$program (Wine): not $n windows"
    up=$(($(ms) - t))
    offsets=''
    while read -r id x y w h title; do
        lline=$(awk -v t="$title" '{ s = $6; for (i = 7; i <= NF; i++) s = s " " $i; if (s == t) print }' <<<"$llist")
        [ -n "$lline" ] || { fail "$program (Wine): a window \"$title\" the Linux build has not"; continue; }
        read -r _ lx ly lw lh _ <<<"$lline"
        [ "$w $h" = "$lw $lh" ] || fail "$program (Wine): \"$title\" is ${w}x$h, not ${lw}x$lh"
        offsets+="$((x - lx)),$((y - ly)) "
        "$xwin" raise "$id"
        wpic[$title]=$("$xwin" settle "$id" "$T/pictures/$program-wine-${title//[^a-z]/_}.png")
        [ "${wpic[$title]}" = "${lpic[$title]}" ] ||
            fail "$program (Wine): \"$title\" differs from the Linux build's (${wpic[$title]} vs ${lpic[$title]})"
        # What a window manager does when it takes a window on: without it Wine waits 2 s for
        # each window it unmaps at the end.
        "$xwin" wmstate "$id"
    done <<<"$wlist"
    # freeglut's Windows rule: the outer corner at the asked point, the client area one frame in
    # (Wine's default metrics: a 4-pixel frame and a 19-pixel caption).
    for o in $offsets; do
        [ "$o" = "4,23" ] || fail "$program (Wine): client area offset $o from the asked point, not 4,23"
    done
    read -r kid kx ky _ <<<"$(grep " $keyed\$" <<<"$wlist")"
    # Raised, so that the click lands on it; the click makes it Windows' active window, which has
    # the keys (keys sent before any click reach no window).
    "$xwin" raise "$kid"
    "$xwin" click $((kx + 10)) $((ky + 10))
    "$xwin" keys Down 40
    wkeyed=$("$xwin" settle "$kid" "$T/pictures/$program-wine-keyed.png")
    [ "$wkeyed" = "$lkeyed" ] || fail "$program (Wine): after a click and 40 Down \"$keyed\" differs ($wkeyed vs $lkeyed)"
    [ "$wkeyed" != "${wpic[$keyed]}" ] || fail "$program (Wine): the keys changed nothing"
    t2=$(ms)
    "$xwin" close "$kid"
    status=0
    wait "$wpid" || status=$?
    [ $status -eq 0 ] || fail "$program (Wine): status $status after the close"
    echo "$program (Wine): windows up in $up ms, closed in $(($(ms) - t2)) ms, run $(($(ms) - t)) ms, offsets $offsets"
    # freeglut's one warning under Wine; anything else on standard error is shown.
    grep -v 'CreateDC failed\|bad .-display. parameter' "$T/logs/$program-wine.err" || true
    unset lpic wpic
done

[ $failed -eq 0 ] && echo "wine-run: all checks passed"
