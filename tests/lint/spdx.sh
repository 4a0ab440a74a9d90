#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that every source file of the project names its licence in an SPDX line near its top. npm's
# lock files are written by npm, which keeps no line of ours in them; their package.json has it.
# usage: spdx.sh source-dir
set -u
cd "$1" || exit 1
status=0
while IFS= read -r -d '' f; do
    head -n 3 "$f" | grep -q 'SPDX-License-Identifier: MIT' || { echo "no SPDX licence line: $f"; status=1; }
done < <(find . \( -name .git -o -name 'build*' -type d -o -path ./docs \) -prune -o -type f \
    ! -name LICENSE ! -name README.md ! -name package-lock.json -print0)
[ $status -eq 0 ] && echo "every source file carries its SPDX licence line"
exit $status
