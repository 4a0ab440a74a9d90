#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web tests' npm step in a build folder reached through a symlink, as a home or work folder
# that is a link has it: configured from there, with $PWD spelling the path through the link as a
# shell's cd leaves it, the driver's packages install from the lock file. npm's own cache is this
# build folder's, copied, so that nothing is asked of the network.
# usage: throughlink.sh source-dir build-dir
set -u
src=$1
build=$2
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
work=''
filters_workdir work filters-throughlink
status=0

mkdir "$work/real" && ln -s real "$work/link" || exit 1
linked=$work/link/build
filters_inside "$work" "$linked" || { echo "$linked is not inside the test's folder $work"; exit 1; }
cached=$build/tests/web/npm-cache
[ -d "$cached" ] || { echo "no npm cache in $build/tests/web to install from: the build did not install the driver"; exit 1; }

# As a user's shell has it after cd through the link.
(cd "$work/link" && PWD=$work/link cmake -S "$src" -B build -DFILTERS_WEB=ON >"$work/configure.log" 2>&1) ||
    { echo "configuring through the link failed:"; cat "$work/configure.log"; exit 1; }
# Only a folder spelled through the link shows anything.
spelled=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$work/real/build/CMakeCache.txt")
[ "$spelled" = "$linked" ] || { echo "the build folder is spelled $spelled, not through the link as $linked"; exit 1; }
mkdir -p "$linked/tests/web" && cp -a "$cached" "$linked/tests/web/npm-cache" || exit 1
npm_config_offline=true cmake --build "$linked" --target web-browser >"$work/build.log" 2>&1
rc=$?
if [ $rc -ne 0 ]; then
    echo "the driver's npm ci in a build folder reached through a symlink: status $rc:"
    grep -v '^npm error *\(--\|\[\|$\)' "$work/build.log" | head -n 6
    status=1
fi
installed=$work/real/build/tests/web/browser/node_modules/puppeteer-core/package.json
[ -f "$installed" ] || { echo "puppeteer-core is not installed in the build folder ($installed)"; status=1; }
[ $status -eq 0 ] && echo "the driver's packages install from the lock file in a build folder reached through a symlink"
exit $status
