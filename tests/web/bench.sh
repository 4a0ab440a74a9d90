#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The page's benchmark (the web tests' Benchmark, which no test run names): in the browser on ANGLE
# on Mesa's lavapipe, in namespaces of its own as the web tests run, it prints the median time from
# a key in a window until the page has that window's figures and plot anew, and from the page's
# address until every window's are on it. Nothing is held to a bound.
# usage: tests/web/bench.sh [BUILD-FOLDER]   (default: build/ of this checkout, built by tools/test)
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
build=$(readlink -f "${1:-$here/../../build}")
binary=$build/tests/web/web_tests
[ -x "$binary" ] || {
    echo "bench.sh: no $binary; tools/test builds it (with the web part)." >&2
    exit 1
}
FILTERS_RENDERER=llvmpipe FILTERS_WEB_RENDERER=lavapipe \
    exec "$here/../desktops/private.sh" --keep "$build" "$binary" --gtest_filter='Benchmark.*'
