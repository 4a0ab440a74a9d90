#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A build folder the user cannot write, most often root's after a command run as root: every
# command, run as an unprivileged user (nobody, when this test runs as root) on a copy of the
# checkout that user owns, stops before building with status 1, saying who owns what and how to
# make the folder the user's again or build elsewhere, and writes nothing: not into the checkout
# or the build folder, and its work folder in TMPDIR is gone.
# usage: owner.sh source-dir
set -u
src=$1
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
work=''
filters_workdir work filters-owner
status=0

if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    # The user reaches the copy through this folder, and writes nothing in it.
    chmod 755 "$work" || exit 1
    # The whole check is the user's: where it cannot be had, there is nothing else to run.
    filters_as_other "$work" || { echo "not tried: $filters_as_why"; exit "$filters_skipped"; }
    as=("${filters_as[@]}")
else
    # A user cannot give a folder away: the folder is the user's own, with no write permission.
    as=()
    user=$(id -un)
fi
copy=$work/checkout
mkdir "$copy" "$work/tmp" || exit 1
filters_copy_sources "$src" "$copy" || exit 1
[ ${#as[@]} -eq 0 ] || chown -R nobody:nogroup "$copy" "$work/tmp" || exit 1
build=$copy/build

# as_after_root HOW: the build folder as a run as root leaves it (a cache and the build lock in it),
# HOW: the folder and all in it root's, or only what is in it. As a user, not writable instead.
as_after_root() {
    # As a user, the last case left it not writable: writable again, so that it can go.
    [ ! -e "$build" ] || chmod -R u+w "$build" 2>/dev/null || true
    rm -rf -- "$build"
    mkdir "$build" && echo "CMAKE_HOME_DIRECTORY:INTERNAL=$copy" >"$build/CMakeCache.txt" && : >"$build/.build-lock" || exit 1
    if [ ${#as[@]} -gt 0 ]; then
        [ "$1" = folder ] || chown nobody:nogroup "$build" || exit 1
    else
        chmod a-w "$build/CMakeCache.txt" "$build/.build-lock" || exit 1
        [ "$1" = inside ] || chmod a-w "$build" || exit 1
    fi
}
listing() { find "$copy" -printf '%P %y %u %s %T@\n' | sort; }

for how in folder inside; do
    for command in "tools/run filterrow" "tools/test" "tools/quality" "tools/bench" "tools/pictures" "tools/package"; do
        read -r -a words <<<"$command"
        as_after_root $how
        before=$(listing)
        out=$(cd "$work/tmp" && timeout "$(filters_scaled 60)" "${as[@]}" env -i PATH="$PATH" HOME="$work/tmp" LANG=C.UTF-8 \
            TMPDIR="$work/tmp" "$copy/${words[0]}" "${words[@]:1}" 2>&1 </dev/null)
        rc=$?
        what="$command as $user, the build folder's $how root's"
        [ $rc -eq 1 ] || { echo "$what: status $rc, not 1"; status=1; }
        if [ ${#as[@]} -gt 0 ]; then
            said=("belongs to root, and nobody cannot write to it" "chown -R nobody: $build" "FILTERS_BUILD=DIR")
        else
            said=("$user cannot write to $build" "chmod -R u+w $build" "FILTERS_BUILD=DIR")
        fi
        for s in "${said[@]}"; do
            grep -q -F -- "$s" <<<"$out" || { echo "$what: it does not say \"$s\""; status=1; }
        done
        grep -q -i "permission denied" <<<"$out" && { echo "$what: it shows a raw error"; status=1; }
        [ $status -eq 0 ] || echo "    ${out//$'\n'/$'\n'    }"
        after=$(listing)
        [ "$before" = "$after" ] || { echo "$what: it wrote:"; diff <(echo "$before") <(echo "$after") | sed 's/^/    /'; status=1; }
        # Its work folder goes a moment after it ends.
        left=''
        for _ in $(seq 50); do
            left=$(find "$work/tmp" -mindepth 1 -maxdepth 1)
            [ -z "$left" ] && break
            sleep 0.1
        done
        [ -z "$left" ] || { echo "$what: it left $left"; status=1; rm -rf -- "${work:?}/tmp/"*; }
    done
done
[ $status -eq 0 ] && echo "with the build folder or what is in it not theirs, every command run as $user stops, says who owns it and what to do, and writes nothing"
exit $status
