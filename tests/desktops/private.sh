#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command (the desktops' test binary) in mount, PID and network namespaces of its own, with a
# tmpfs for /tmp and HOME, XDG_* and TMPDIR in it: its X servers, Wine's prefix and server, weston
# and XWayland (which takes the first display number free from :0) are its own, and go with it
# however it ends. SIGINT, SIGTERM or SIGHUP sent to this script alone, or SIGKILL, ends everything
# in them at once; the command's status is this script's.
# A checkout or a build folder in the real /tmp stays where it is (--keep DIR, and the checkout
# this script is in): bound into the new /tmp at its own path.
# usage: private.sh [--keep DIR]... COMMAND [ARG...]
# Needs util-linux (unshare, setpriv); root, or unprivileged user namespaces.
set -euo pipefail

if [ "${FILTERS_PRIVATE_INSIDE:-}" != yes ]; then
    [ $# -ge 1 ] || { sed -n '8,9p' "$0" >&2; exit 2; }
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
    # unshare waits for the namespace's first process with SIGINT and SIGTERM ignored, so it is not
    # sent them: it is killed, and takes the namespace with it (--kill-child), as it does when this
    # script goes, however (its death signal).
    FILTERS_PRIVATE_INSIDE=yes setpriv --pdeathsig KILL -- \
        unshare --mount --pid --net --fork --kill-child --mount-proc "${as_root[@]}" -- "$0" "$@" &
    inside=$!
    for signal in INT:130 TERM:143 HUP:129; do
        # shellcheck disable=SC2064  # each trap its own signal's status, now
        trap "kill -KILL $inside 2>/dev/null; wait $inside 2>/dev/null; exit ${signal#*:}" "${signal%:*}"
    done
    status=0
    wait $inside || status=$?
    exit $status
fi

# The first process of a PID namespace gets only the signals it has a handler for; those that
# reach it end the command the same way.
command=''
for signal in INT TERM HUP; do
    # shellcheck disable=SC2064  # each trap its own signal, now
    trap "[ -z \"\$command\" ] || kill -$signal \$command 2>/dev/null; exit \$((128 + $(kill -l $signal)))" $signal
done
keep=("$(dirname "$(readlink -f "$0")")/../..")
while [ "${1:-}" = --keep ]; do
    keep+=("$2")
    shift 2
done
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
filters_own_tmp "${keep[@]}" || { echo "private.sh: cannot give the run a /tmp of its own" >&2; exit 1; }
# Wine keeps its server's folder in /run/user/UID when that is there, rather than in TMPDIR; an X
# server run by root writes its keymap into /var/lib/xkb, named by its display number, which a
# server of another such run has too.
for dir in /run/user /var/lib/xkb; do
    if [ -d $dir ]; then mount -t tmpfs -o mode=755 filters-private $dir; fi
done
home=/tmp/home
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime" "$home/tmp"
chmod 700 "$home/runtime"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/runtime TMPDIR=$home/tmp
unset DISPLAY WAYLAND_DISPLAY FILTERS_PRIVATE_INSIDE
# What the command checks to know that it runs in here.
FILTERS_PRIVATE_NAMESPACES="$(readlink /proc/self/ns/pid) $(readlink /proc/self/ns/net) $(readlink /proc/self/ns/mnt)"
export FILTERS_PRIVATE_NAMESPACES
"$@" &
command=$!
status=0
wait $command || status=$?
exit $status
