#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# With TMPDIR missing, or a folder that cannot be written, every command and every test script that
# makes a work folder stops at once, before it builds anything, with status not 0 and a message
# naming the folder it could not make, and writes nothing anywhere: not into /, the checkout, the
# folder it was started in, HOME or /tmp; with a TMPDIR that works, the folder of a script that
# ends right after making it goes with it. Run as an unprivileged user (nobody, when this test
# runs as root) on a copy of the checkout that user owns, so that a fault cannot harm the machine.
# usage: tmpdir.sh source-dir
set -u
src=$1
# shellcheck source=tests/lib.sh
source "$(dirname "$(readlink -f "$0")")/../lib.sh"
work=''
filters_workdir work filters-tmpdir
status=0

if [ "$(id -u)" -eq 0 ]; then
    as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    user=nobody
    # The user reaches the copy through this folder, and writes nothing in it.
    chmod 755 "$work" || exit 1
else
    as=()
    user=$(id -un)
fi

# The sources alone.
copy=$work/checkout
mkdir "$copy" "$work/cwd" "$work/home" "$work/read-only" || exit 1
filters_copy_sources "$src" "$copy" || exit 1
if [ ${#as[@]} -gt 0 ]; then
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
    if [ "$user" = nobody ]; then
        echo "--- /tmp"
        find /tmp -maxdepth 1 -user nobody
    fi
}

# Every command, and every test script that makes a work folder (given a source and a build folder,
# which they must not reach).
commands=("tools/run filterrow" "tools/test" "tools/quality" "tools/bench" "tools/pictures" "tools/package")
while IFS= read -r script; do
    commands+=("${script#"$copy"/}")
done < <(grep -l -r --include='*.sh' -e '^filters_workdir ' "$copy/tests" | sort)

for command in "${commands[@]}"; do
    read -r -a words <<<"$command"
    args=("${words[@]:1}")
    case ${words[0]} in tests/*) args+=("$copy" "$copy/build") ;; esac
    for tmp in "$missing" "$work/read-only"; do
        before=$(listing)
        started=$SECONDS
        # A command that got past its folder would build here for minutes: it fails instead.
        out=$(cd "$work/cwd" && timeout 60 "${as[@]}" env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 \
            TMPDIR="$tmp" FILTERS_BUILD="$copy/build" "$copy/${words[0]}" "${args[@]}" 2>&1 </dev/null)
        rc=$?
        took=$((SECONDS - started))
        what="$command with TMPDIR=$tmp as $user"
        if [ $rc -eq 0 ]; then
            echo "$what: status 0"
            status=1
        fi
        if ! grep -q -F "cannot make a work folder in $tmp: " <<<"$out"; then
            echo "$what: no word of the folder it could not make (status $rc, $took s):"
            echo "    ${out//$'\n'/$'\n'    }"
            status=1
        fi
        after=$(listing)
        if [ "$before" != "$after" ]; then
            echo "$what: wrote outside its folders:"
            diff <(echo "$before") <(echo "$after") | sed 's/^/    /'
            status=1
        fi
    done
done
# With a TMPDIR that works, the folder goes with its script however soon the script ends: here
# right after making it, before the janitor may even be ready to hear of it.
usable=$work/usable
mkdir "$usable" || exit 1
if [ ${#as[@]} -gt 0 ]; then chown nobody:nogroup "$usable" || exit 1; fi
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
[ $status -eq 0 ] && echo "with TMPDIR missing or read-only, ${#commands[@]} commands and test scripts, run as $user, stop at once naming the folder and write nothing; with one that works, a folder goes with a script that ends at once"
exit $status
