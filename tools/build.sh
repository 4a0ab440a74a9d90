# SPDX-License-Identifier: MIT
# Sourced by the commands in tools/: makes sure the Debian packages are there, then configures
# and builds into build/ (or $FILTERS_BUILD). Cheap when nothing changed.

FILTERS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)
source "$FILTERS_ROOT/tools/janitor.sh"
FILTERS_BUILD=${FILTERS_BUILD:-$FILTERS_ROOT/build}

# What each command needs: building and running the programs; the capture and quality tools and
# anything run on a private X server; the tests on top; the plots; the benchmark's counts; the
# Debian package (dpkg-shlibdeps, and file and strip, which CPack uses).
FILTERS_PACKAGES=(g++ make cmake freeglut3-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libglx-mesa0)
FILTERS_X_PACKAGES=(libx11-dev libxtst-dev libxext-dev libxcb1-dev libpng-dev xvfb)
FILTERS_TEST_PACKAGES=(googletest libgtest-dev valgrind clang-tidy cppcheck clang-format binutils man-db groff-base
                       mesa-vulkan-drivers openbox lintian)
FILTERS_PLOT_PACKAGES=(gnuplot-nox)
FILTERS_BENCH_PACKAGES=(valgrind)
FILTERS_PACKAGE_PACKAGES=(dpkg-dev file binutils)

# filters_packages LIST...: the named lists (run, x, test, plot, bench, package) must be installed.
# As root it installs what is missing; otherwise it says how to and stops.
filters_packages() {
    local missing=() p list wanted=()
    for list in "$@"; do
        case $list in
            run) wanted+=("${FILTERS_PACKAGES[@]}") ;;
            x) wanted+=("${FILTERS_X_PACKAGES[@]}") ;;
            test) wanted+=("${FILTERS_TEST_PACKAGES[@]}") ;;
            plot) wanted+=("${FILTERS_PLOT_PACKAGES[@]}") ;;
            bench) wanted+=("${FILTERS_BENCH_PACKAGES[@]}") ;;
            package) wanted+=("${FILTERS_PACKAGE_PACKAGES[@]}") ;;
        esac
    done
    for p in "${wanted[@]}"; do
        # A package held at its version is installed all the same.
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q -E '^(install|hold) ok installed$' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]}" >&2
        if command -v sudo >/dev/null 2>&1; then
            echo "Install them with:" >&2
            echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        else
            echo "Install them as root with:" >&2
            echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        fi
        echo "then run this command again." >&2
        exit 1
    fi
    echo "Installing missing Debian packages: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >&2 && apt-get install -y -q "${missing[@]}" >&2 || {
        echo "Could not install: ${missing[*]}" >&2
        exit 1
    }
}

# A build folder made for another checkout (this one copied or moved) would go on building and
# running that one: start it afresh.
filters_fresh_cache() {
    local cache=$FILTERS_BUILD/CMakeCache.txt home
    [ -f "$cache" ] || return 0
    home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
    [ "$home" = "$FILTERS_ROOT" ] && [ "$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")" = "$(cd "$FILTERS_BUILD" && pwd -P)" ] && return 0
    echo "The build folder $FILTERS_BUILD was made for $home; starting it afresh." >&2
    rm -f "$cache"
    find "$FILTERS_BUILD" -name CMakeFiles -type d -prune -exec rm -rf {} +
}

# filters_build [--all-parts] [TARGET...]: configures when needed (always with --all-parts, which
# makes a missing dependency of any part an error) and builds the targets, or everything.
filters_build() {
    local args=() lock all=false
    if [ "${1:-}" = --all-parts ]; then
        all=true
        shift
        args+=(-DFILTERS_REQUIRE_ALL=ON)
    fi
    # CI builds with warnings as errors; users get warnings only.
    [ "${CI:-}" = true ] && args+=(-DFILTERS_WERROR=ON)
    mkdir -p "$FILTERS_BUILD" || exit 1
    # One build at a time in the folder: a second command waits for the first.
    exec {lock}>"$FILTERS_BUILD/.build-lock"
    flock "$lock"
    filters_fresh_cache
    # Configured afresh when there is no configuration yet, for every part, or when CI's
    # warnings-as-errors setting is not yet the cached one.
    local configure=false
    [ -f "$FILTERS_BUILD/CMakeCache.txt" ] || configure=true
    $all && configure=true
    if [ "${CI:-}" = true ] && ! grep -q '^FILTERS_WERROR:BOOL=ON$' "$FILTERS_BUILD/CMakeCache.txt" 2>/dev/null; then
        configure=true
    fi
    if $configure; then
        cmake -S "$FILTERS_ROOT" -B "$FILTERS_BUILD" "${args[@]}" >"$FILTERS_BUILD/configure.log" 2>&1 || {
            cat "$FILTERS_BUILD/configure.log" >&2
            echo "Configuring failed." >&2
            exit 1
        }
    fi
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$FILTERS_BUILD" --parallel "$(nproc)" "${targets[@]}" -- --no-print-directory \
        >"$FILTERS_BUILD/build.log" 2>&1 || {
        cat "$FILTERS_BUILD/build.log" >&2
        echo "Build failed." >&2
        exit 1
    }
    flock -u "$lock"
    exec {lock}>&-
}

# filters_xvfb DIR: starts a virtual X server on a display it picks itself (its number lands in
# DIR/display), exports DISPLAY and sets FILTERS_XVFB_PID. The server ends with this shell,
# however it ends. Fails, with the server's log on stderr, if no server came up.
filters_xvfb() {
    local dir=$1
    filters_spawn Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1
    FILTERS_XVFB_PID=$FILTERS_SPAWNED
    for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
    if [ ! -s "$dir/display" ]; then
        cat "$dir/xvfb.log" >&2
        echo "Could not start Xvfb." >&2
        return 1
    fi
    export DISPLAY=:$(head -n1 "$dir/display")
}
