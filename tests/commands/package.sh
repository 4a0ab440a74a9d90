#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/package as a user meets it, on the build folder given, built already: it puts the package
# into the folder --out names (one whose name has a space) and prints the lines to install and
# remove it as they are to be pasted: as root as they are, as a user with sudo with sudo, and as a
# user on a machine without sudo saying that they are root's. The user and sudo are stood in for.
# usage: package.sh source-dir build-dir
set -u
src=$1
build=$2
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
work=''
filters_workdir work filters-package-command
status=0

# The stand-ins go into this test's folder and nowhere else. Root (id says 0, whoever runs the test),
# a user (id says 1000), and sudo; and the machine's commands without sudo, should it have one.
for dir in "$work/root" "$work/user" "$work/sudo" "$work/nosudo"; do
    filters_inside "$work" "$dir" || { echo "$dir is not inside the test's folder $work"; exit 1; }
    mkdir -p "$dir" || exit 1
done
real_id=$(command -v id)
printf '#!/bin/bash\ncase "$*" in -u) echo 0 ;; -un) echo root ;; *) exec %q "$@" ;; esac\n' "$real_id" >"$work/root/id"
printf '#!/bin/bash\ncase "$*" in -u) echo 1000 ;; -un) echo someone ;; *) exec %q "$@" ;; esac\n' "$real_id" >"$work/user/id"
# shellcheck disable=SC2016  # the stand-in's own script
printf '#!/bin/bash\n"$@"\n' >"$work/sudo/sudo"
chmod +x "$work/root/id" "$work/user/id" "$work/sudo/sudo" || exit 1
IFS=: read -r -a dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
    # The first of a name on PATH wins, as it does for the shell.
    [ -d "$dir" ] && find "$dir" -maxdepth 1 \( -type f -o -type l \) ! -name sudo -exec ln -s -t "$work/nosudo" {} + 2>/dev/null
done
[ -e "$work/nosudo/sudo" ] && { echo "sudo is still among the commands without it"; exit 1; }

out="$work/out dir"
# What the build folder's own package folder holds: a package made there before is the user's, and a
# package made into --out takes nothing from it.
kept() { find "$build/package" -maxdepth 1 -name '*.deb' -printf '%f %i %s %T@\n' 2>/dev/null | sort; }
FILTERS_BUILD=$build "$src/tools/package" >"$work/said" 2>&1 || { echo "tools/package:"; cat "$work/said"; exit 1; }
before=$(kept)
[ -n "$before" ] || { echo "tools/package made no package in $build/package:"; cat "$work/said"; exit 1; }
# who | PATH | the install line's start | the remove line
cases=(
    "root|$work/root:$PATH|Install it with: apt install |Remove it with:  apt remove texture-filters"
    "a user with sudo|$work/user:$work/sudo:$PATH|Install it with: sudo apt install |Remove it with:  sudo apt remove texture-filters"
    "a user without sudo|$work/user:$work/nosudo|Install it as root with: apt install |Remove it as root with:  apt remove texture-filters"
)
for c in "${cases[@]}"; do
    IFS='|' read -r who path install remove <<<"$c"
    rm -rf -- "$out"
    PATH=$path FILTERS_BUILD=$build "$src/tools/package" --out "$out" >"$work/said" 2>&1
    rc=$?
    [ $rc -eq 0 ] || { echo "as $who: status $rc:"; cat "$work/said"; status=1; continue; }
    deb=$(sed -n 's/^Package: //p' "$work/said")
    if [ "$(dirname "$deb")" != "$(cd "$out" && pwd -P)" ] || [ ! -f "$deb" ]; then
        echo "as $who: the package is not in $out:"
        cat "$work/said"
        status=1
        continue
    fi
    [ "$(dpkg-deb -f "$deb" Package)" = texture-filters ] || { echo "as $who: $deb is not the package"; status=1; }
    line=$(grep -F "Install it" "$work/said")
    if [ "${line:0:${#install}}" != "$install" ]; then
        echo "as $who, the install line is not \"$install...\": $line"
        status=1
    else
        # Pasted into a shell, the line names the package's file, whatever its path holds.
        eval "words=(${line#*with: })"
        # shellcheck disable=SC2154  # set by the eval
        [ "${words[-1]}" = "$deb" ] || { echo "as $who, the install line does not name $deb as it is: $line"; status=1; }
    fi
    grep -q -x -F "$remove" "$work/said" || { echo "as $who, the remove line is not \"$remove\":"; cat "$work/said"; status=1; }
done

[ "$(kept)" = "$before" ] || { echo "tools/package --out changed the packages in $build/package:"; echo "$before"; kept; status=1; }

[ $status -eq 0 ] && echo "tools/package puts the package into --out, leaving build/package/ as it was, and prints the lines to paste: as they are for root, with sudo for a user who has it, and said to be root's for one who does not"
exit $status
