# SPDX-License-Identifier: MIT
# Sourced by the commands and the test scripts: what a script makes or starts goes with the
# script, however it ends, even killed outright.

# filters_janitor DIR: removes DIR when this shell ends. A small process waits for that (the
# kernel tells it when its parent goes) and ignores the keys that end a run from the terminal,
# so that it outlives the script long enough to clean up after it. It works in the folder, which
# shows which one it keeps.
filters_janitor() {
    setpriv --pdeathsig TERM -- bash -c 'cd -- "$0"; trap "" INT HUP QUIT
        trap "kill \$pid 2>/dev/null; rm -rf -- \"\$0\"; exit 0" TERM
        sleep infinity & pid=$!
        wait $pid' "$1" </dev/null >/dev/null 2>&1 &
}

# filters_spawn COMMAND...: starts COMMAND in the background, tied to this shell: the kernel ends
# it when the shell ends. Its pid lands in FILTERS_SPAWNED. (Started from here, as a simple
# command, it is the shell's own child; behind `&` a function would run in a subshell of its own,
# which outlives the shell.)
filters_spawn() {
    setpriv --pdeathsig TERM -- "$@" &
    FILTERS_SPAWNED=$!
}
