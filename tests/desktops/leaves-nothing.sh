#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Ends a test binary run through private.sh as ctest runs it (the desktops', the web's), in the middle
# of a test in each of the ways a run can end (SIGTERM or SIGHUP sent to private.sh alone, as CI or a
# closed terminal would; Ctrl-C's SIGINT to its whole process group; SIGKILL, as a timeout sends it)
# and checks that nothing of it stays: no process of the namespaces it ran in (Xvfb, wineserver,
# Wine's programs, weston, XWayland, the page's server, the browser, the programs, the test binary),
# nor private.sh and unshare themselves. The namespace's /tmp, with Wine's prefix, the browser's
# profile and every socket, goes with its last process. What it checks is found through the run's
# own processes and namespace, so that other tests running meanwhile are left alone.
# usage: leaves-nothing.sh private.sh build-dir test-binary CASE...
#   CASE   "SIGNAL WHOM TEST READY": the signal, to whom (alone: private.sh; group: its process
#          group), the test it ends, and the process whose presence says the test is under way
set -u
private=$1
keep=$2
binary=$3
shift 3
cases=("$@")
[ ${#cases[@]} -gt 0 ] || { echo "leaves-nothing.sh: no case given"; exit 2; }
status=0
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"

name_of() { cat /proc/"$1"/comm 2>/dev/null; }

# The processes whose PID namespace is the one given, found in one pass.
in_namespace() {
    local p
    for p in $(find /proc/[0-9]*/ns/pid -maxdepth 0 -printf '%h %l\n' 2>/dev/null | awk -v ns="$1" '$2 == ns { print $1 }'); do
        p=${p#/proc/}
        p=${p%/ns}
        echo "$p($(name_of "$p"))"
    done
}

for c in "${cases[@]}"; do
    read -r signal whom test ready <<<"$c"
    # Its own process group, as a command started from a terminal has, with SIGINT as a terminal
    # leaves it (a shell starts its background jobs with SIGINT ignored). The test over and over, so
    # that the signal finds it at work.
    # Tied to this script all the same: ended with it, however it ends.
    setpriv --pdeathsig KILL -- env --default-signal=INT,QUIT setsid "$private" --keep "$keep" "$binary" \
        --gtest_filter="$test" --gtest_repeat=20 >/dev/null 2>&1 &
    pid=$!
    ns=''
    for _ in $(seq 600); do
        for p in $(filters_descendants $pid); do
            if [ "$(name_of "$p")" = "$ready" ]; then
                # Held open until the check is done: a namespace's number is handed to a new one
                # once the old has gone (as another run's, started meanwhile), unless something
                # still holds it.
                if exec 9<"/proc/$p/ns/pid"; then
                    ns=$(readlink /proc/"$p"/ns/pid 2>/dev/null)
                fi 2>/dev/null
                break
            fi
        done
        [ -n "$ns" ] && break
        sleep 0.1
    done
    if [ -z "$ns" ]; then
        exec 9<&-
        echo "$test: $ready never started"
        status=1
        kill -KILL $pid
        wait $pid 2>/dev/null
        continue
    fi
    if [ "$ns" = "$(readlink /proc/self/ns/pid)" ]; then
        echo "$test: $ready runs in this test's own PID namespace, not one of the run's own"
        status=1
    fi
    started=$(filters_descendants $pid)
    inside=$(in_namespace "$ns")
    if [ "$whom" = group ]; then
        kill -"$signal" -- -$pid
    else
        kill -"$signal" $pid
    fi
    wait $pid 2>/dev/null
    alive='' left=''
    for _ in $(seq 100); do
        alive='' left=$(in_namespace "$ns")
        for p in $pid $started; do kill -0 "$p" 2>/dev/null && alive+=" $p($(name_of "$p"))"; done
        [ -z "$alive" ] && [ -z "$left" ] && break
        sleep 0.1
    done
    exec 9<&-
    if [ -n "$alive" ] || [ -n "$left" ]; then
        echo "$test, SIG$signal to $whom: still running:$alive ${left//$'\n'/ }"
        status=1
        for p in $pid $started; do kill -KILL "$p" 2>/dev/null; done
        continue
    fi
    echo "$test, SIG$signal to $whom: $(wc -w <<<"$inside") processes in its namespace, none left"
done
exit $status
