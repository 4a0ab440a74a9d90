# Sourced by tools/run and tools/test: makes sure the Debian packages are there, then configures
# (once) and builds into build/. Cheap when nothing changed.

FILTERS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FILTERS_BUILD=${FILTERS_BUILD:-$FILTERS_ROOT/build}

# What building and running need (the build has the tests in it), and what running the tests adds.
FILTERS_PACKAGES=(g++ make cmake freeglut3-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libglx-mesa0
                  libpng-dev libx11-dev libxtst-dev xvfb googletest libgtest-dev)
FILTERS_TEST_PACKAGES=(valgrind clang-tidy cppcheck clang-format binutils man-db groff-base)

# filters_packages [test]
filters_packages() {
    local missing=() p wanted=("${FILTERS_PACKAGES[@]}")
    [ "${1:-}" = test ] && wanted+=("${FILTERS_TEST_PACKAGES[@]}")
    for p in "${wanted[@]}"; do
        dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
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

# filters_build [test]
filters_build() {
    filters_packages "${1:-}"
    local args=()
    # CI builds with warnings as errors; users get warnings only.
    [ "${CI:-}" = true ] && args+=(-DFILTERS_WERROR=ON)
    if [ ! -f "$FILTERS_BUILD/CMakeCache.txt" ] || [ ${#args[@]} -gt 0 ]; then
        cmake -S "$FILTERS_ROOT" -B "$FILTERS_BUILD" "${args[@]}" >/dev/null || exit 1
    fi
    cmake --build "$FILTERS_BUILD" --parallel "$(nproc)" -- --no-print-directory >/dev/null 2>"$FILTERS_BUILD/build.log" || {
        cat "$FILTERS_BUILD/build.log" >&2
        echo "Build failed." >&2
        exit 1
    }
}

# filters_xvfb DIR: starts a virtual X server on a display it picks itself (its number lands in
# DIR/display), exports DISPLAY and sets FILTERS_XVFB_PID. Fails, with the server's log on
# stderr, if no server came up.
filters_xvfb() {
    local dir=$1
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    FILTERS_XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
    if [ ! -s "$dir/display" ]; then
        cat "$dir/xvfb.log" >&2
        echo "Could not start Xvfb." >&2
        return 1
    fi
    export DISPLAY=:$(head -n1 "$dir/display")
}
