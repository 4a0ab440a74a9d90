# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the commands and the test scripts: a script's work folder, and what a script makes or
# starts goes with the script, however it ends, even killed outright; and a script's bound on a wait,
# scaled as the lab's are.

# How the script names itself in its messages: its path in the checkout (tools/run), however it
# was reached (through a symbolic link, say).
FILTERS_ME=$(readlink -f "$0")
FILTERS_ME=${FILTERS_ME#"$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd -P)"/}

# filters_time_scale_ok: true when FILTERS_TIME_SCALE, the one setting that scales every bound on a
# wait (lab/common/timeouts.h), is unset, empty or a valid scale: a plain number above 0 and at most
# 100.
filters_time_scale_ok() {
    local s=${FILTERS_TIME_SCALE:-}
    [ -z "$s" ] && return 0
    [[ $s =~ ^[0-9]*\.?[0-9]*$ && $s =~ [0-9] ]] || return 1
    awk -v s="$s" 'BEGIN { exit !(s + 0 > 0 && s + 0 <= 100) }'
}

# filters_scaled SECONDS: SECONDS times FILTERS_TIME_SCALE, rounded up (SECONDS alone when the scale
# is unset or not valid): a script's bound on a wait, scaled as the lab's are.
filters_scaled() {
    local s=${FILTERS_TIME_SCALE:-1}
    filters_time_scale_ok || s=1
    awk -v n="$1" -v s="$s" 'BEGIN { v = n * s; r = int(v); if (r < v) r++; print r }'
}

# filters_workdir VAR [STEM]: makes a fresh work folder STEM.XXXXXXXX below $TMPDIR (or /tmp), sets
# VAR to its absolute path and starts its janitor. When no such folder can be had (a TMPDIR that is
# missing or cannot be written), it ends the script at once, naming the folder it could not make:
# an empty or relative path must never stand for the work folder. Call it as a plain command,
# never inside $(...), so that the janitor is this shell's own child.
filters_workdir() {
    local var=$1 stem=${2:-filters} dir
    # mktemp takes an empty TMPDIR as unset, and so does this.
    local template=${TMPDIR:-/tmp}/$stem.XXXXXXXX
    if ! dir=$(mktemp -d -- "$template" 2>&1); then
        echo "$FILTERS_ME: cannot make a work folder in ${TMPDIR:-/tmp}: $dir" >&2
        exit 1
    fi
    # A relative TMPDIR gives a relative path, which would mean another folder after a cd.
    case $dir in
        /?*) ;;
        ?*) dir=$(cd -- "$dir" 2>/dev/null && pwd -P) || dir='' ;;
    esac
    if [ -z "$dir" ] || [ "${dir#/}" = "$dir" ] || [ ! -d "$dir" ] || [ ! -w "$dir" ] || [ ! -x "$dir" ]; then
        echo "$FILTERS_ME: cannot make a work folder in ${TMPDIR:-/tmp}: mktemp gave '$dir', not a folder it can write" >&2
        exit 1
    fi
    printf -v "$var" '%s' "$dir"
    filters_janitor "$dir"
}

# filters_janitor DIR: removes DIR (an absolute path) when this shell ends. A small process waits for
# that (the kernel tells it when its parent goes) and ignores the keys that end a run from the
# terminal, so that it outlives the script long enough to clean up after it; a TERM from anyone
# makes it clean up at once. It works in the folder, which shows which one it keeps. The kernel's
# word is SIGURG, which a process ignores until it says otherwise: should the script end before the
# janitor is ready, the word is not lost on a janitor not yet listening, and the janitor, once
# ready, sees for itself that its parent has gone. It is in a session of its own, out of reach of
# what ends the script's process group at once (a SIGKILL to the whole of a command's work, after
# its grace), which would leave the folder behind. (A background job of a script is no group
# leader, so setsid makes it one in place, and it keeps the death signal.)
filters_janitor() {
    case ${1:-} in
        /?*) ;;
        *)
            echo "filters_janitor: '${1:-}' is not an absolute path; nothing to keep" >&2
            return 1
            ;;
    esac
    # This shell, named before the fork: a background job expands its words in the child.
    local parent=$BASHPID
    # The single quotes hold the janitor's own script: its $0, $1 and $pid are its own.
    # shellcheck disable=SC2016
    setpriv --pdeathsig URG -- setsid bash -c 'cd -- "$0" || exit 1
        trap "" INT HUP QUIT
        trap "kill \$pid 2>/dev/null; rm -rf -- \"\$0\"; exit 0" TERM URG
        sleep infinity & pid=$!
        read -r stat </proc/$$/stat
        read -r _ ppid _ <<<"${stat##*) }"
        if [ "$ppid" != "$1" ]; then kill -TERM $$; fi
        wait $pid' "$1" "$parent" </dev/null >/dev/null 2>&1 &
}

# filters_spawn COMMAND...: starts COMMAND in the background, tied to this shell: the kernel ends
# it when the shell ends. Its pid lands in FILTERS_SPAWNED. (Started from here, as a simple
# command, it is the shell's own child; behind `&` a function would run in a subshell of its own,
# which outlives the shell.)
filters_spawn() {
    setpriv --pdeathsig TERM -- "$@" &
    # shellcheck disable=SC2034  # for the script that sourced this
    FILTERS_SPAWNED=$!
}

# filters_group COMMAND...: runs COMMAND in a session and process group of its own, tied to this
# shell, waits for it and returns its status. What it starts stays in that group, so filters_stop
# reaches all of it even when only this shell was sent the signal (by a parent that is not a
# terminal, such as CI or a script, with whom it shares a group). The work waits in the background
# because a shell runs its traps only between commands: `wait` is cut short by a signal. A shell's
# background job ignores SIGINT; the work gets the default back for every signal it is sent.
FILTERS_GROUP=''
filters_group() {
    local status=0
    setpriv --pdeathsig TERM -- env --default-signal=INT,QUIT,HUP,TERM setsid -- "$@" &
    # Not a group leader (this shell has no job control), setsid makes the job one in place, so
    # its pid names the group.
    FILTERS_GROUP=$!
    wait "$FILTERS_GROUP" || status=$?
    FILTERS_GROUP=''
    return "$status"
}

# filters_group_alive PGID: true while a process of group PGID is left that is not merely a zombie
# waiting for its parent.
filters_group_alive() {
    local stat line state pgrp
    for stat in /proc/[0-9]*/stat; do
        { read -r line <"$stat"; } 2>/dev/null || continue
        # pid (name) state ppid pgrp ...: the name may hold spaces and brackets.
        read -r state _ pgrp _ <<<"${line##*) }"
        if [ "$pgrp" = "$1" ] && [ "$state" != Z ]; then
            return 0
        fi
    done
    return 1
}

# filters_traps: a TERM, INT or HUP ends the running group at once and then the script, with status
# 128 + the signal's number, through the script's EXIT trap if it has one.
filters_traps() {
    trap 'filters_stop TERM' TERM
    trap 'filters_stop INT' INT
    trap 'filters_stop HUP' HUP
}

# filters_stop SIGNAL: sends SIGNAL to the running group, gives it 3 s to end, kills what is left
# of it, and ends the script.
filters_stop() {
    trap '' TERM INT HUP
    local pgid=$FILTERS_GROUP
    if [ -n "$pgid" ]; then
        kill -s "$1" -- "-$pgid" 2>/dev/null || true
        for _ in $(seq 30); do
            filters_group_alive "$pgid" || break
            sleep 0.1
        done
        kill -s KILL -- "-$pgid" 2>/dev/null || true
    fi
    exit $((128 + $(kill -l "$1")))
}
