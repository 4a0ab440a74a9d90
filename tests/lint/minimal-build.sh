#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds a fresh tree as a machine with only the GL, GLU and GLUT development files
# would (and Xlib's, which they bring along): the X extensions the other parts use (XTest, XRes),
# libpng and GoogleTest are kept from being found. The programs must build, each other part must
# say which package it lacks, and asking for every part must stop the configuration.
# usage: minimal-build.sh source-dir
set -u
# shellcheck source=tools/janitor.sh
source "$(dirname "$0")/../../tools/janitor.sh"
work=''
filters_workdir work filters-minimal
src=$1
# An empty path is one CMake's X11 module takes as not found, and looks for no more.
hide=(-DX11_Xtst_INCLUDE_PATH= -DX11_XRes_INCLUDE_PATH= -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
status=0
setpriv --pdeathsig TERM -- cmake -S "$src" -B "$work/build" "${hide[@]}" >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log"
    echo "configuring with only GL, GLU and GLUT failed"
    exit 1
}
# CMake folds its warnings over several lines.
said=$(tr -s ' \n' '  ' <"$work/configure.log")
for part in "capture and quality tools (FILTERS_TOOLS)" "tests (BUILD_TESTING)" "benchmark (FILTERS_BENCH)"; do
    grep -q -F "The $part: left out; to build, apt-get install -y libxtst-dev libxres-dev libpng-dev" <<<"$said" ||
        { echo "configuring did not say what the $part needs"; status=1; }
done
grep -q -E "The tests \(BUILD_TESTING\): left out; to build, apt-get install -y [a-z0-9 -]*libgtest-dev" <<<"$said" ||
    { echo "no word of GoogleTest for the tests"; status=1; }
setpriv --pdeathsig TERM -- cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 || {
    cat "$work/build.log"
    echo "building with only GL, GLU and GLUT failed"
    exit 1
}
for program in filtergrid filterrow; do
    [ -x "$work/build/$program" ] || { echo "$program was not built"; status=1; }
done
if setpriv --pdeathsig TERM -- cmake -S "$src" -B "$work/strict" "${hide[@]}" -DFILTERS_REQUIRE_ALL=ON >"$work/strict.log" 2>&1; then
    echo "FILTERS_REQUIRE_ALL=ON configured although parts lack their dependencies"
    status=1
fi
[ $status -eq 0 ] && echo "with only GL, GLU and GLUT the programs build and every other part says what it needs"
exit $status
