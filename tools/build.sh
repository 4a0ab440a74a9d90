# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the commands in tools/: makes sure the Debian packages are there, then configures
# and builds into build/ (or $FILTERS_BUILD). Cheap when nothing changed. Every function here holds
# under the commands' strict mode (set -euo pipefail): what may fail is checked where it happens.

FILTERS_ROOT=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd -P)
# shellcheck source=tools/janitor.sh
source "$FILTERS_ROOT/tools/janitor.sh"
FILTERS_BUILD=${FILTERS_BUILD:-$FILTERS_ROOT/build}
# Relative to where the command was started, whichever folder it works in later.
case $FILTERS_BUILD in /*) ;; *) FILTERS_BUILD=$PWD/$FILTERS_BUILD ;; esac

# What each command needs: building and running the programs; the capture and quality tools and
# anything run on a private X server; the tests on top; the plots; the benchmark's counts; the
# Debian package (dpkg-shlibdeps, and file and strip, which CPack uses).
FILTERS_PACKAGES=(g++ make cmake freeglut3-dev libglu1-mesa-dev libgl-dev libgl1-mesa-dri libglx-mesa0)
FILTERS_X_PACKAGES=(libx11-dev libxtst-dev libxext-dev libxcb1-dev libxres-dev libpng-dev libgif-dev xvfb)
FILTERS_TEST_PACKAGES=(googletest libgtest-dev valgrind clang-tidy cppcheck clang-format binutils man-db groff-base xauth
                       mesa-vulkan-drivers openbox lintian shellcheck)
FILTERS_PLOT_PACKAGES=(gnuplot-nox)
FILTERS_BENCH_PACKAGES=(valgrind)
FILTERS_PACKAGE_PACKAGES=(dpkg-dev file binutils)

# filters_packages LIST...: the named lists (run, x, test, plot, bench, package) must be installed.
# As root it installs what is missing; otherwise it says how to and stops. The install itself is not
# cut short by a signal: a half-done dpkg run is worse than a late end.
filters_packages() {
    local missing=() p list wanted=() status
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
        # Not known to dpkg at all fails; that is missing too.
        status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) || status=''
        case $status in
            # A package held at its version is installed all the same.
            "install ok installed" | "hold ok installed") ;;
            *) missing+=("$p") ;;
        esac
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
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
    if ! { apt-get update -q >&2 && apt-get install -y -q "${missing[@]}" >&2; }; then
        echo "Could not install: ${missing[*]}" >&2
        exit 1
    fi
}

# filters_cached NAME: the value of NAME in the build folder's CMake cache, empty when there is none.
filters_cached() {
    local cache=$FILTERS_BUILD/CMakeCache.txt
    if [ -f "$cache" ]; then
        sed -n "s/^$1:[A-Z]*=//p" "$cache"
    fi
}

# A build folder made for another checkout (this one copied or moved) would go on building and
# running that one: start it afresh.
filters_fresh_cache() {
    local cache=$FILTERS_BUILD/CMakeCache.txt home here
    [ -f "$cache" ] || return 0
    home=$(filters_cached CMAKE_HOME_DIRECTORY)
    here=$(cd "$FILTERS_BUILD" && pwd -P)
    if [ "$home" = "$FILTERS_ROOT" ] && [ "$(filters_cached CMAKE_CACHEFILE_DIR)" = "$here" ]; then
        return 0
    fi
    echo "The build folder $FILTERS_BUILD was made for $home; starting it afresh." >&2
    rm -f "$cache"
    find "$FILTERS_BUILD" -name CMakeFiles -type d -prune -exec rm -rf {} +
}

# The CMake option that turns a part on.
filters_part_option() {
    case $1 in
        tools) echo FILTERS_TOOLS ;;
        tests) echo BUILD_TESTING ;;
        bench) echo FILTERS_BENCH ;;
        *)
            echo "filters_build: no part named $1" >&2
            exit 2
            ;;
    esac
}

# filters_part_message OPTION LOG: the configuration's own warning about the part OPTION turns on,
# the lines CMake folded joined again.
filters_part_message() {
    awk -v part="($1)" '
        /^CMake Warning/ { inside = 1; text = ""; next }
        inside && (/^Call Stack/ || /^$/) { if (index(text, part)) print text; inside = 0; next }
        inside { sub(/^ +/, ""); text = text (text == "" ? "" : " ") $0 }' "$2"
}

# filters_build [--all-parts | --part NAME]... [TARGET...]: configures when needed and builds the
# targets, or everything. A part the command needs (tools, tests, bench) that the configuration
# left out, switched off or lacking a package at the time, is switched on and configured again;
# still left out, the command stops with the configuration's word on the packages it lacks.
# --all-parts needs every part and makes a missing dependency of any part an error. Configuring,
# waiting for the build lock and building all run as a group that a signal ends at once.
filters_build() {
    local args=() lock all=false parts=() part option configure=false
    while [ $# -gt 0 ]; do
        case $1 in
            --all-parts)
                all=true
                parts=(tools tests bench)
                args+=(-DFILTERS_REQUIRE_ALL=ON)
                shift
                ;;
            --part)
                parts+=("$2")
                shift 2
                ;;
            *) break ;;
        esac
    done
    # CI builds with warnings as errors; users get warnings only.
    if [ "${CI:-}" = true ]; then
        args+=(-DFILTERS_WERROR=ON)
    fi
    mkdir -p "$FILTERS_BUILD" || {
        echo "Cannot make the build folder $FILTERS_BUILD." >&2
        exit 1
    }
    # One build at a time in the folder: a second command waits for the first. The lock belongs to
    # the open file, which the shell keeps, so a flock run as a child takes it for the shell.
    exec {lock}>"$FILTERS_BUILD/.build-lock" || {
        echo "Cannot write the build lock in $FILTERS_BUILD." >&2
        exit 1
    }
    filters_group flock "$lock" || {
        echo "Could not take the build lock in $FILTERS_BUILD." >&2
        exit 1
    }
    filters_fresh_cache
    # Configured when there is no configuration yet, when a part needed is not in it, for every
    # part when the last configuration did not insist on them all or did not find a program the
    # tests run, or when CI's warnings-as-errors setting is not yet the cached one. The cache is
    # read only now, under the lock: another command may just have configured.
    local cache=$FILTERS_BUILD/CMakeCache.txt recorded
    [ -f "$cache" ] || configure=true
    recorded=";$(filters_cached FILTERS_PARTS);"
    for part in "${parts[@]}"; do
        option=$(filters_part_option "$part")
        case $recorded in
            *";$part;"*) ;;
            *)
                configure=true
                args+=("-D$option=ON")
                ;;
        esac
    done
    if $all && [ -f "$cache" ]; then
        if [ "$(filters_cached FILTERS_REQUIRE_ALL)" != ON ] || grep -q -E '_EXECUTABLE:FILEPATH=.*-NOTFOUND$' "$cache"; then
            configure=true
        fi
    fi
    if [ "${CI:-}" = true ] && [ "$(filters_cached FILTERS_WERROR)" != ON ]; then
        configure=true
    fi
    local log=$FILTERS_BUILD/configure.log
    if $configure; then
        # A first build takes a minute or two, which is worth a word on a terminal.
        if [ ! -f "$cache" ] && [ -t 2 ]; then
            echo "Configuring and building into $FILTERS_BUILD; the first time takes a minute or two." >&2
        fi
        filters_group cmake -S "$FILTERS_ROOT" -B "$FILTERS_BUILD" "${args[@]}" >"$log" 2>&1 || {
            cat "$log" >&2
            echo "Configuring failed." >&2
            exit 1
        }
        recorded=";$(filters_cached FILTERS_PARTS);"
        for part in "${parts[@]}"; do
            case $recorded in *";$part;"*) continue ;; esac
            option=$(filters_part_option "$part")
            filters_part_message "$option" "$log" >&2
            echo "${0##*/}: this command needs that part ($option), which the configuration left out (see $log)." >&2
            exit 1
        done
    fi
    local targets=()
    if [ $# -gt 0 ]; then
        targets=(--target "$@")
    fi
    filters_group cmake --build "$FILTERS_BUILD" --parallel "$(nproc)" "${targets[@]}" -- --no-print-directory \
        >"$FILTERS_BUILD/build.log" 2>&1 || {
        cat "$FILTERS_BUILD/build.log" >&2
        echo "Build failed." >&2
        exit 1
    }
    flock -u "$lock"
    exec {lock}>&-
}

# filters_xvfb: starts a private virtual X server with the build's launcher (tools/filters-xvfb, the
# one the tests and tools start theirs with), waits for the server's own word that it is ready,
# exports DISPLAY and sets FILTERS_XVFB_PID. The server ends with this shell, however it ends. Fails,
# with the launcher's word on why, if no server came up.
filters_xvfb() {
    local display='' ready
    exec {ready}< <(exec setpriv --pdeathsig TERM -- "$FILTERS_BUILD/tools/filters-xvfb")
    # shellcheck disable=SC2034  # for the script that sourced this
    FILTERS_XVFB_PID=$!
    # One line once the server is ready; nothing, when the launcher ends without one.
    read -r display <&"$ready" || true
    exec {ready}<&-
    if [ -z "$display" ]; then
        echo "Could not start Xvfb." >&2
        return 1
    fi
    export DISPLAY=$display
}
