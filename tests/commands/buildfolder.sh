#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The commands' check that this user can write the whole build folder, while other builds make and
# remove files in it: find then meets a file that was there a moment ago and ends with status 1
# although it found nothing wrong. Such a check must let the command go on, and still stop it, with
# the owner advice, where a file in the folder really cannot be written. Stood in for by a find of
# the test's own on a PATH of its own, which does what the real one does and then fails as the
# real one does when a file goes from under it.
# usage: buildfolder.sh source-dir
set -u
src=$1
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
work=''
filters_workdir work filters-buildfolder
status=0

filters_inside "$work" "$work/bin" || { echo "$work/bin is not inside the test's folder $work"; exit 1; }
mkdir -p "$work/bin" "$work/build/sub" || exit 1
: >"$work/build/sub/file" || exit 1
real=$(command -v find) || exit 1
cat >"$work/bin/find" <<STUB
#!/bin/bash
# As find does when a file it listed is gone before it looks at it: what it found, then a failure.
"$real" "\$@"
echo "find: '$work/build/sub/cc1plus.tmp': No such file or directory" >&2
exit 1
STUB
chmod +x "$work/bin/find" || exit 1

# check: runs the build folder's check of the commands with the stand-in first on PATH; its output
# and status.
check() {
    # shellcheck disable=SC2016  # the inner shell's own $0
    PATH="$work/bin:$PATH" FILTERS_BUILD=$work/build \
        bash -c 'set -euo pipefail; source "$0/tools/build.sh"; filters_build_folder; echo checked' "$src" >"$work/out" 2>&1
}

check
rc=$?
if [ $rc -ne 0 ] || [ "$(cat "$work/out")" != checked ]; then
    echo "a build folder all writable, with a file gone from under find: status $rc, not 0; it said:"
    sed 's/^/    /' "$work/out"
    status=1
fi

# A file that is there and cannot be written still stops the command. Root writes any file, so as
# root the test asks as nobody, who owns the folder but not the file, on a copy of the sources in
# the test's folder: the checkout may lie where nobody cannot reach it (root's home is private).
copy=$work/checkout
mkdir "$copy" && filters_copy_sources "$src" "$copy" && chmod -R a+rX "$copy" || exit 1
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$work/build" && chown root:root "$work/build/sub/file" && chmod 644 "$work/build/sub/file" &&
        chmod 755 "$work" "$work/bin" || exit 1
else
    chmod a-w "$work/build/sub/file" || exit 1
fi
skipped=''
if filters_as_other "$work" "$copy/tools" "$work/build"; then
    # shellcheck disable=SC2016  # the inner shell's own $0
    "${filters_as[@]}" env PATH="$work/bin:$PATH" FILTERS_BUILD="$work/build" HOME="$work" \
        bash -c 'set -euo pipefail; source "$0/tools/build.sh"; filters_build_folder; echo checked' "$copy" >"$work/out" 2>&1
    rc=$?
    if [ $rc -ne 1 ] || ! grep -q -F "$work/build/sub/file" "$work/out" || ! grep -q "cannot write to it\|cannot write to $work" "$work/out"; then
        echo "a build folder with a file this user cannot write: status $rc, not 1, or no word of the file; it said:"
        sed 's/^/    /' "$work/out"
        status=1
    fi
else
    skipped="a file this user cannot write is not tried: $filters_as_why"
fi
# The folder goes with the test: what nobody made in it is removable by root anyway.
[ $status -eq 0 ] || exit $status
if [ -n "$skipped" ]; then
    echo "the build folder's check goes on past files that vanish under it; $skipped"
    exit "$filters_skipped"
fi
echo "the build folder's check goes on past files that vanish under it, and stops at one that cannot be written"
