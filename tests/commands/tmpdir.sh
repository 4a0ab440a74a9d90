#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# With TMPDIR missing, or a folder that cannot be written, every command and every test script that
# makes a work folder stops at once, before it builds anything, with status not 0 and a message
# naming the folder it could not make, and writes nothing anywhere: not into /, the checkout, the
# folder it was started in, HOME or /tmp; with a TMPDIR that works, the folder of a script that
# ends right after making it goes with it. Run as an unprivileged user (nobody, when this test
# runs as root) on a copy of the checkout that user owns, so that a fault cannot harm the machine.
# What the commands write into /tmp is told apart from what other tests write there meanwhile, as
# the same user too (their compilers' files), by a /tmp of this test's own: a fresh tmpfs in a mount
# namespace of its own, which only this test and the commands it runs see. Comparing files by owner
# cannot tell them apart, nor can watching /tmp (inotify, fanotify) without knowing whose process
# wrote; the namespace is also what keeps the commands' faults out of the real /tmp. To show that,
# another test writes into the real /tmp, as the same user, all the while; and a stand-in that
# writes into /tmp must be caught.
# usage: tmpdir.sh source-dir
set -u
src=$1
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
if [ -z "${FILTERS_OWN_TMP:-}" ]; then
    work=''
    filters_workdir work filters-tmpdir
    if [ "$(id -u)" -eq 0 ]; then
        root=yes user=nobody ns=()
        chmod 755 "$work" || exit 1
        # The whole check is the user's: where it cannot be had, there is nothing else to run.
        filters_as_other "$work" || { echo "not tried: $filters_as_why"; exit "$filters_skipped"; }
        other=("${filters_as[@]}")
        : >"$work/other.count" && chown nobody "$work/other.count" || exit 1
    else
        # A user takes the namespace in a user namespace where it is root, and runs the commands as
        # itself again in one nested in that.
        root=no user=$(id -un) ns=(--user --map-root-user) other=()
    fi
    # The other test, until this one ends: each of its files there for a moment, one after another.
    # shellcheck disable=SC2016  # its own script
    "${other[@]}" bash -c 'stop=""
        trap "stop=yes" TERM
        while [ -z "$stop" ] && [ -e "/proc/$0" ]; do
            f=$(mktemp /tmp/filters-other.XXXXXX) || exit 1
            echo >>"$1"
            sleep 0.2
            rm -f -- "$f"
        done' "$$" "$work/other.count" </dev/null >/dev/null 2>&1 &
    exec env FILTERS_OWN_TMP="$work" FILTERS_OWN_USER="$root:$user:$(id -u):$(id -g):$!" \
        unshare "${ns[@]}" --mount --propagation private -- "$0" "$@"
fi
work=$FILTERS_OWN_TMP
IFS=: read -r root user uid gid other <<<"$FILTERS_OWN_USER"
trap 'kill "$other" 2>/dev/null; wait "$other" 2>/dev/null' EXIT
status=0
filters_own_tmp "$work" "$src" || { echo "cannot give the commands a /tmp of their own (unshare and mount)"; exit 1; }
if [ "$root" = yes ]; then
    # Told before the namespace was taken that this user can be had.
    filters_as_other "$work" || { echo "nobody can no longer be had: $filters_as_why"; exit 1; }
    as=("${filters_as[@]}")
else
    as=(unshare --user --map-user="$uid" --map-group="$gid" --)
fi

# The sources alone.
copy=$work/checkout
mkdir "$copy" "$work/cwd" "$work/home" "$work/read-only" || exit 1
filters_copy_sources "$src" "$copy" || exit 1
if [ "$root" = yes ]; then
    chown -R nobody:nogroup "$copy" "$work/cwd" "$work/home" || exit 1
fi
chmod 555 "$work/read-only" || exit 1
missing=$work/missing

# What the commands run as the user could write to, as it is before each run.
listing() {
    ls -A /
    echo "--- checkout"
    find "$copy" -printf '%P %y %s %T@\n' | sort
    echo "--- started in, home, the read-only TMPDIR"
    find "$work/cwd" "$work/home" "$work/read-only" -mindepth 1
    [ -e "$missing" ] && echo "the missing TMPDIR was made"
    echo "--- /tmp"
    filters_tmp_listing "$work" "$src"
}

# Every command, and every test script that makes a work folder (given a source and a build folder,
# which they must not reach).
commands=("tools/run filterrow" "tools/run --web" "tools/test" "tools/quality" "tools/bench" "tools/pictures" "tools/package"
    "tools/package --out packages")
while IFS= read -r script; do
    commands+=("${script#"$copy"/}")
done < <(grep -l -r --include='*.sh' -e '^ *filters_workdir ' "$copy/tests" | sort)

# runs COMMAND ARG...: runs it as the user with each unusable TMPDIR; says what went wrong, if anything.
runs() {
    local tmp before after out rc took started what
    for tmp in "$missing" "$work/read-only"; do
        before=$(listing)
        started=$SECONDS
        # A command that got past its folder would build here for minutes: it fails instead.
        out=$(cd "$work/cwd" && timeout "$(filters_scaled 60)" "${as[@]}" env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 \
            TMPDIR="$tmp" FILTERS_BUILD="$copy/build" "$@" 2>&1 </dev/null)
        rc=$?
        took=$((SECONDS - started))
        what="${*#"$copy"/} with TMPDIR=$tmp as $user"
        if [ $rc -eq 0 ]; then
            echo "$what: status 0"
        fi
        if ! grep -q -F "cannot make a work folder in $tmp: " <<<"$out"; then
            echo "$what: no word of the folder it could not make (status $rc, $took s):"
            echo "    ${out//$'\n'/$'\n'    }"
        fi
        after=$(listing)
        if [ "$before" != "$after" ]; then
            echo "$what: wrote outside its folders:"
            diff <(echo "$before") <(echo "$after") | sed 's/^/    /'
        fi
    done
}

for command in "${commands[@]}"; do
    read -r -a words <<<"$command"
    args=("${words[@]:1}")
    case ${words[0]} in tests/*) args+=("$copy" "$copy/build") ;; esac
    said=$(runs "$copy/${words[0]}" "${args[@]}")
    [ -z "$said" ] || { echo "$said"; status=1; }
done

# The check itself: a stand-in that says what the commands say, but writes into /tmp, is caught.
stray=$work/stray
# shellcheck disable=SC2016  # the stand-in's own script
printf '#!/bin/sh\n: >/tmp/filters-stray\necho "stray: cannot make a work folder in $TMPDIR: no"\nexit 1\n' >"$stray" &&
    chmod 755 "$stray" || exit 1
said=$(runs "$stray")
rm -f /tmp/filters-stray
grep -q "wrote outside its folders" <<<"$said" || { echo "a stand-in that writes into /tmp was not caught: $said"; status=1; }
# And the other test wrote into the real /tmp meanwhile.
wrote=$(wc -l <"$work/other.count")
[ "$wrote" -gt 0 ] || { echo "the other test wrote nothing into /tmp meanwhile"; status=1; }

# With a TMPDIR that works, the folder goes with its script however soon the script ends: here
# right after making it, before the janitor may even be ready to hear of it.
usable=$work/usable
mkdir "$usable" || exit 1
if [ "$root" = yes ]; then chown nobody:nogroup "$usable" || exit 1; fi
for _ in $(seq 20); do
    # shellcheck disable=SC2016  # the inner shell's own $0
    (cd "$work/cwd" && "${as[@]}" env -i PATH="$PATH" TMPDIR="$usable" \
        bash -c 'source "$0/tools/janitor.sh"; work=""; filters_workdir work quick' "$copy" </dev/null)
done
left=''
for _ in $(seq 50); do
    left=$(find "$usable" -mindepth 1 -maxdepth 1)
    [ -z "$left" ] && break
    sleep 0.1
done
if [ -n "$left" ]; then
    echo "work folders of scripts that ended at once were left: $left"
    status=1
fi
[ $status -eq 0 ] && echo "with TMPDIR missing or read-only, ${#commands[@]} commands and test scripts, run as $user, stop at once naming the folder and write nothing (while another test wrote $wrote files into /tmp as $user, none counted, and a stand-in that writes into /tmp is caught); with one that works, a folder goes with a script that ends at once"
exit $status
