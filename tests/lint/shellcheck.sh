#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks every shell script of the project with shellcheck, at every severity: the commands in
# tools/ and what they source, the test scripts and CI's script, found by their .sh name or their
# shell's #! line, so that a new script is checked too. A warning that is switched off is so on
# its line, with the reason beside it.
# usage: shellcheck.sh shellcheck source-dir
set -u
shellcheck=$1
cd "$2" || exit 1
scripts=()
while IFS= read -r -d '' f; do
    case $f in
        *.sh) scripts+=("$f") ;;
        *) head -n 1 "$f" | grep -q -E '^#!.*(/|env )(ba)?sh( |$)' && scripts+=("$f") ;;
    esac
done < <(find . \( -name .git -o -name 'build*' -type d -o -path ./docs \) -prune -o -type f -print0 | sort -z)
[ ${#scripts[@]} -gt 0 ] || { echo "no shell scripts found in $2"; exit 1; }
# Sourced files are followed from the project's root, as the scripts' source= notes name them.
"$shellcheck" --external-sources --severity=style "${scripts[@]}" || exit 1
echo "shellcheck finds nothing in ${#scripts[@]} scripts: ${scripts[*]#./}"
