#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# SIGTERM, SIGINT or SIGHUP sent to a command alone, as a parent that is not a terminal sends it
# (CI, a script: the command shares its group), ends the whole of the command's work within a few
# seconds: ctest, the test binaries, valgrind, Xvfb, the measured programs, the janitors, and the
# command itself, with status 128 + the signal's number, and its folders are gone; so too while it
# waits for a lock another command holds (tools/package, the lock of the package's folder). Each command
# runs on the build folder given, which is built already: tools/test configures it only when its
# configuration lacks something, and runs ctest from a folder of its own, so the suite running
# there meanwhile is not disturbed. All the folders the commands make go below this test's own.
# usage: signals.sh source-dir build-dir
set -u
src=$1
build=$2
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
work=''
filters_workdir work filters-signals
status=0
mkdir "$work/tmp" || exit 1


# stat PID: sets state, session and started (its start time) for PID; false once it is gone.
stat() {
    local line f
    { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
    # pid (name) state ppid pgrp session tty tpgid flags, four fault counts, four times, priority,
    # nice, threads, itrealvalue, starttime: the name may hold spaces and brackets.
    read -r -a f <<<"${line##*) }"
    state=${f[0]} session=${f[3]} started=${f[19]}
}

name_of() { cat /proc/"$1"/comm 2>/dev/null; }

state='' session='' started=''
stat $$
# release: the other command lets go of its lock.
holder=''
release() {
    if [ -n "$holder" ]; then
        for p in $(filters_descendants "$holder") "$holder"; do kill "$p" 2>/dev/null; done
        wait "$holder" 2>/dev/null
        holder=''
    fi
}
own_session=$session

# command | the name of a process whose presence says its work is well under way | a lock that
# another command holds meanwhile, and the process must hold open
commands=(
    "tools/test -R Memcheck\.NoErrorInTheProgramsOwnCode/filterrow|memcheck|"
    "tools/quality --walk --program filtergrid --out $work/quality|filtergrid|"
    "tools/bench --runs 1 --keys 5 --no-callgrind|filtergrid|"
    "tools/package --out $work/package|flock|$(cd "$build" && pwd -P)/package/.lock"
)
for c in "${commands[@]}"; do
    IFS='|' read -r line ready lock <<<"$c"
    read -r -a command <<<"$line"
    for signal in TERM INT HUP; do
        what="${command[*]} ended by SIG$signal"
        holder=''
        if [ -n "$lock" ]; then
            what+=" while it waits for a lock"
            mkdir -p "$(dirname "$lock")" || exit 1
            # The other command: a flock of its own (-o: not its sleep's), which goes when it is ended;
            # its sleep goes with it, whoever ends it, rather than hold the test's output open for good.
            setpriv --pdeathsig TERM -- flock -o "$lock" setpriv --pdeathsig TERM -- sleep infinity &
            holder=$!
            for _ in $(seq 100); do
                grep -q " $holder [0-9a-f:]*:$(command stat -L -c %i "$lock" 2>/dev/null) " /proc/locks && break
                sleep 0.1
            done
        fi
        # A shell starts its background jobs with SIGINT ignored; a terminal's Ctrl-C meets its default.
        setpriv --pdeathsig TERM -- env --default-signal=INT,QUIT TMPDIR="$work/tmp" FILTERS_BUILD="$build" \
            "$src/${command[0]}" "${command[@]:1}" >"$work/out" 2>&1 &
        pid=$!
        # Every process it started, with its start time (pids are reused), and the sessions of its work.
        declare -A seen=() sessions=()
        found=false
        for _ in $(seq 1200); do
            for p in $(filters_descendants $pid); do
                stat "$p" || continue
                seen[$p]="$started $(name_of "$p")"
                [ "$session" != "$own_session" ] && sessions[$session]=1
                case $(name_of "$p") in
                    "$ready"*)
                        if [ -z "$lock" ] || find /proc/"$p"/fd -lname "$lock" 2>/dev/null | grep -q .; then
                            found=true
                        fi
                        ;;
                esac
            done
            $found && break
            kill -0 $pid 2>/dev/null || break
            sleep 0.1
        done
        if ! $found; then
            echo "$what: $ready never started; it said:"
            sed 's/^/    /' "$work/out"
            status=1
            kill -KILL $pid 2>/dev/null
            release
            wait $pid 2>/dev/null
            continue
        fi
        sent=$SECONDS
        kill -s "$signal" $pid
        # Not for ever: a command that goes on waiting for the lock is let go after 10 s.
        for _ in $(seq 100); do
            if ! stat $pid || [ "$state" = Z ]; then break; fi
            sleep 0.1
        done
        release
        wait $pid
        rc=$?
        # Gone: each process seen, and any process left in the work's sessions.
        alive=''
        for _ in $(seq 100); do
            alive=''
            for p in "${!seen[@]}"; do
                stat "$p" || continue
                if [ "$state" != Z ] && [ "$started" = "${seen[$p]%% *}" ]; then
                    alive+=" $p(${seen[$p]#* })"
                fi
            done
            for f in /proc/[0-9]*; do
                p=${f#/proc/}
                stat "$p" || continue
                if [ -n "${sessions[$session]:-}" ] && [ "$state" != Z ] && [ -z "${seen[$p]:-}" ]; then
                    alive+=" $p($(name_of "$p"), not seen before)"
                fi
            done
            [ -z "$alive" ] && break
            sleep 0.1
        done
        took=$((SECONDS - sent))
        clean=true
        if [ -n "$alive" ]; then
            echo "$what: still running after $took s:$alive"
            clean=false
            for p in "${!seen[@]}"; do kill -KILL "$p" 2>/dev/null; done
        elif [ $took -gt 4 ]; then
            echo "$what: its work took $took s to end"
            clean=false
        fi
        expected=$((128 + $(kill -l "$signal")))
        if [ $rc -ne $expected ]; then
            echo "$what: status $rc, not $expected; it said:"
            sed 's/^/    /' "$work/out"
            clean=false
        fi
        left=$(find "$work/tmp" -mindepth 1 -maxdepth 1)
        if [ -n "$left" ]; then
            echo "$what: left behind: $left"
            rm -rf -- "${work:?}/tmp/"*
            clean=false
        fi
        $clean || { status=1; continue; }
        echo "$what: ${#seen[@]} processes in ${#sessions[@]} sessions of its own, none left after $took s"
    done
done

# Ctrl-C on a terminal during the walk, which shows its progress there on a line it keeps
# rewriting: the line is ended, so that the shell's prompt comes on a line of its own. The terminal
# is a pseudo-terminal of script's, whose line discipline turns the ^C typed into it into SIGINT for
# the command, as a terminal does.
what="tools/quality --walk on a terminal, stopped by Ctrl-C"
mkfifo "$work/keys" || exit 1
setpriv --pdeathsig TERM -- env --default-signal=INT,QUIT TMPDIR="$work/tmp" FILTERS_BUILD="$build" \
    script -q -e -f -c "$(printf '%q ' "$src/tools/quality" --walk --program filterrow --out "$work/quality")" /dev/null \
    <"$work/keys" >"$work/terminal" 2>&1 &
pid=$!
exec {keys}>"$work/keys"
for _ in $(seq "$(filters_scaled 600)"); do
    grep -q "step 3 of" "$work/terminal" && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
if grep -q "step 3 of" "$work/terminal"; then
    printf '\003' >&"$keys"
else
    echo "$what: the walk showed no progress on the terminal; it said:"
    sed 's/^/    /' "$work/terminal"
    status=1
    kill $pid 2>/dev/null
fi
wait $pid
rc=$?
exec {keys}>&-
[ $rc -eq 130 ] || { echo "$what: status $rc, not 130"; status=1; }
# What the terminal shows after the last step it was told of, less the ^C it echoes.
after=$(sed -e 's/\^C//g' "$work/terminal" | tr '\r' '\n' | awk '/step [0-9]+ of [0-9]+/ { tail = ""; seen = 1; next } seen { tail = tail $0 "|" } END { print tail }')
if ! grep -q "step [0-9]* of" "$work/terminal" || [ -z "$after" ]; then
    echo "$what: the progress line was left unended:"
    od -c "$work/terminal" | tail -n 4 | sed 's/^/    /'
    status=1
else
    echo "$what: the progress line was ended"
fi
exit $status
