#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the commands do about Debian packages, with dpkg-query, id, sudo and apt-get stood in for
# on a PATH of their own: a package held at its version counts as installed; a user who is not
# root is told the whole of it, apt-get update included, with sudo only where the machine has it.
# usage: packages.sh source-dir
set -u
src=$1
# shellcheck source=tests/lib.sh
source "$(dirname "$(readlink -f "$0")")/../lib.sh"
work=''
filters_workdir work filters-packages
status=0

# The stand-ins go into this test's folder and nowhere else: never over the real commands.
for dir in "$work/bin" "$work/bin-sudo"; do
    filters_inside "$work" "$dir" || { echo "$dir is not inside the test's folder $work"; exit 1; }
done
mkdir -p "$work/bin" "$work/bin-sudo" || exit 1
for tool in bash dirname readlink grep cat sed; do ln -s "$(command -v $tool)" "$work/bin/$tool" || exit 1; done
# shellcheck disable=SC2016  # the stand-ins' own scripts
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/bash
echo "$STUB_STATUS"
STUB
cat >"$work/bin/id" <<'STUB'
#!/bin/bash
echo "$STUB_UID"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get $*" >>"$STUB_LOG"
STUB
# shellcheck disable=SC2016  # the stand-in's own script
printf '#!/bin/bash\n"$@"\n' >"$work/bin-sudo/sudo"
chmod +x "$work/bin/dpkg-query" "$work/bin/id" "$work/bin/apt-get" "$work/bin-sudo/sudo"

# check STATUS UID PATH: runs the package check of tools/run's lists; its output and status.
check() {
    # shellcheck disable=SC2016  # the inner shell's own $0
    STUB_STATUS=$1 STUB_UID=$2 STUB_LOG=$work/apt.log PATH=$3 \
        "$work/bin/bash" -c 'set -euo pipefail; source "$0/tools/build.sh"; filters_packages run x' "$src" >"$work/out" 2>&1
}

rm -f "$work/apt.log"
check "hold ok installed" 1000 "$work/bin" || { echo "held packages taken for missing:"; cat "$work/out"; status=1; }
if ! check "hold ok installed" 0 "$work/bin" || [ -e "$work/apt.log" ]; then
    echo "as root, held packages were installed again"
    status=1
fi

if check "deinstall ok config-files" 1000 "$work/bin"; then
    echo "missing packages were not reported"
    status=1
fi
if ! grep -q "Install them as root with:" "$work/out" || ! grep -q "apt-get update && apt-get install -y g++" "$work/out"; then
    echo "without sudo, the advice is not the whole of it:"
    cat "$work/out"
    status=1
fi
grep -q sudo "$work/out" && { echo "sudo advised on a machine that has none"; status=1; }

check "deinstall ok config-files" 1000 "$work/bin:$work/bin-sudo"
grep -q "sudo apt-get update && sudo apt-get install -y g++" "$work/out" ||
    { echo "with sudo, the advice is not the whole of it:"; cat "$work/out"; status=1; }

check "deinstall ok config-files" 0 "$work/bin"
if ! grep -q "^apt-get update" "$work/apt.log" || ! grep -q "^apt-get install -y -q g++" "$work/apt.log"; then
    echo "as root, missing packages were not installed after an update"
    status=1
fi

[ $status -eq 0 ] && echo "held packages count as installed; the advice to install names apt-get update, and sudo only where there is one"
exit $status
