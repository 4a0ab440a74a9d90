#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Ends an on-screen test binary in the middle of a test in each of the ways a run can end (Ctrl-C,
# SIGTERM, a timeout's SIGKILL) and checks that nothing it started stays: no server, program,
# valgrind or window manager, no lock or socket of its server, no named pipe of valgrind's, no
# folder. What it checks is what the test's own processes kept, found through them, so that other
# tests running meanwhile are left alone.
# usage: leaves-nothing.sh onscreen-test-binary
set -u
binary=$1
status=0
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"

# The servers' sockets go into a folder of this test's own, a private /tmp/.X11-unix: servers of
# other tests, coming and going meanwhile on the same display numbers, then leave nothing there that
# could pass for one of this test's (a socket file of theirs at the same path, even one on the same
# inode, freed and made again). Root mounts it in a mount namespace of the test's own; a user, in a
# user namespace where it is root.
if [ "${FILTERS_PRIVATE_SOCKETS:-}" != yes ]; then
    as=()
    [ "$(id -u)" -eq 0 ] || as=(--user --map-root-user)
    exec env FILTERS_PRIVATE_SOCKETS=yes unshare "${as[@]}" --mount --propagation private -- "$0" "$@"
fi
mount -t tmpfs -o mode=1777 filters-sockets /tmp/.X11-unix ||
    { echo "cannot give the servers' sockets a folder of their own (unshare and mount)"; exit 1; }


name_of() { cat /proc/"$1"/comm 2>/dev/null; }

# What a process started by the test keeps on disk: a server's listening socket (found by the
# inodes of the sockets it holds) or a janitor's folder (the one it works in).
kept() {
    local p=$1 inodes
    if [ "$(name_of "$p")" = Xvfb ]; then
        inodes=$(find /proc/"$p"/fd -lname 'socket:*' -printf '%l\n' 2>/dev/null | sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p')
        for i in $inodes; do
            awk -v i="$i" '$7 == i && $8 ~ /^\/tmp\/\.X11-unix\// { print $8 }' /proc/net/unix
        done
    fi
    local cwd
    cwd=$(readlink /proc/"$p"/cwd 2>/dev/null)
    case $cwd in /tmp/filters*) echo "$cwd" ;; esac
}

# signal, test, and the process whose presence says the test is well under way
cases=(
    "INT Programs/Memcheck.NoErrorInTheProgramsOwnCode/filterrow memcheck"
    "TERM Programs/UnderAWindowManager.TheCaptureCommandSavesEveryWindow/filtergrid filters-capture"
    "KILL Programs/Memcheck.NoErrorInTheProgramsOwnCode/filtergrid memcheck"
    "KILL Programs/UnderAWindowManager.TheCaptureCommandSavesEveryWindow/filterrow filters-capture"
)
for c in "${cases[@]}"; do
    read -r signal test ready <<<"$c"
    # A shell starts its background jobs with SIGINT ignored; Ctrl-C in a terminal meets its default.
    env --default-signal=INT,QUIT "$binary" --gtest_filter="$test" >/dev/null 2>&1 &
    pid=$!
    found=false
    for _ in $(seq 600); do
        for p in $(filters_descendants $pid); do
            case $(name_of "$p") in "$ready"*) found=true ;; esac
        done
        $found && break
        sleep 0.1
    done
    if ! $found; then
        echo "$test: $ready never started"
        status=1
        kill -KILL $pid
        wait $pid 2>/dev/null
        continue
    fi
    started=$(filters_descendants $pid)
    made=$(for p in $started; do kept "$p"; done | sort -u)
    kill -"$signal" $pid
    wait $pid 2>/dev/null
    alive=''
    for _ in $(seq 100); do
        alive=''
        for p in $started; do kill -0 "$p" 2>/dev/null && alive+=" $p($(name_of "$p"))"; done
        [ -z "$alive" ] && break
        sleep 0.1
    done
    clean=true
    if [ -n "$alive" ]; then
        echo "$test, SIG$signal: still running:$alive"
        clean=false
        for p in $started; do kill -KILL "$p" 2>/dev/null; done
    fi
    # Only this test's servers make sockets in its private folder: one there is theirs.
    left=''
    while read -r f; do
        if [ -n "$f" ] && [ -e "$f" ]; then left+=" $f"; fi
    done <<<"$made"
    if [ -n "$left" ]; then
        echo "$test, SIG$signal: left behind:$left"
        clean=false
    fi
    ls /tmp/vgdb-pipe-* >/dev/null 2>&1 && for p in $started; do
        ls /tmp/vgdb-pipe-*"-$p-"* >/dev/null 2>&1 && { echo "$test, SIG$signal: valgrind's pipes left behind"; clean=false; }
    done
    $clean || { status=1; continue; }
    echo "$test, SIG$signal: $(wc -w <<<"$started") processes and $(grep -c . <<<"$made") files started, none left"
done
exit $status
