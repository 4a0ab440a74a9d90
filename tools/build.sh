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
# Mesa keeps the shaders it compiles in a cache under the user's home ($XDG_CACHE_HOME, else the
# home the password file names, whatever $HOME says). What the commands start keeps it in the
# build folder instead, with everything else they make; a folder the user chose stays theirs.
export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-$FILTERS_BUILD/mesa}

# The Debian packages each command needs, by list (run, x, test, plot, bench, package, windows, web),
# come from the one list that the configuration reads too.
FILTERS_PACKAGE_LIST=$FILTERS_ROOT/packaging/packages.txt

# filters_installed PACKAGE: true when the package's files are in place. Besides installed, that
# holds while dpkg is still at work on it, as during another apt run: unpacked (all its files are
# there, its configuration not yet run), half-configured (its configuration begun or failed) and
# waiting for triggers (triggers-awaited, triggers-pending). What is left undone there (the
# maintainer scripts, ldconfig's and man-db's triggers) is nothing a build or a run of these
# packages' files needs. Not in place: half-installed (its files come or go), config-files (only
# its configuration is left), a package to be removed (deinstall, purge), one dpkg says must be
# installed again (reinstreq), or one dpkg does not know.
filters_installed() {
    local status
    status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
    case $status in
        "install ok "* | "hold ok "*) ;;
        *) return 1 ;;
    esac
    case ${status##* } in
        installed | triggers-pending | triggers-awaited | half-configured | unpacked) return 0 ;;
        *) return 1 ;;
    esac
}

# filters_lock_holder FILE: when a process holds a lock on FILE (apt's and dpkg's fcntl locks, or a
# flock), prints the pid /proc/locks names for it (0 when it names none) and is true; false when
# the file is free or not there.
filters_lock_holder() {
    local id held major minor inode
    id=$(stat -L -c '%Hd %Ld %i' -- "$1" 2>/dev/null) || return 1
    read -r major minor inode <<<"$id"
    id=$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")
    # n: KIND ADVISORY|MANDATORY READ|WRITE PID MAJOR:MINOR:INODE START END; "n: -> ..." waits for one.
    held=$(awk -v id="$id" '$2 != "->" && $6 == id { print ($5 > 0 ? $5 : 0); exit }' /proc/locks)
    [ -n "$held" ] || return 1
    echo "$held"
}

# filters_dpkg_wait PACKAGE...: waits, with a word on what for, while another package manager holds
# dpkg's lock, up to $FILTERS_DPKG_WAIT seconds (300 by default); still held then, it says so and
# ends the script. The wait is cut short by a signal, as nothing has been begun.
filters_dpkg_wait() {
    local lock=${DPKG_ADMINDIR:-/var/lib/dpkg}/lock-frontend bound=${FILTERS_DPKG_WAIT:-300} holder started=$SECONDS name
    holder=$(filters_lock_holder "$lock") || return 0
    name=$(cat "/proc/$holder/comm" 2>/dev/null) || name=''
    echo "Another package manager is at work (pid $holder${name:+, $name}): waiting up to $bound s for it to finish, to install $*." >&2
    while holder=$(filters_lock_holder "$lock"); do
        if [ $((SECONDS - started)) -ge "$bound" ]; then
            echo "The package manager (pid $holder) still holds $lock after $bound s: run this command again once it is done." >&2
            exit 1
        fi
        sleep 1
    done
}

# filters_generator: sets FILTERS_GENERATOR to the CMake generator of the build: the build folder's
# own once it has one (CMake keeps it, whatever $CMAKE_GENERATOR says later), else the one
# $CMAKE_GENERATOR names, else Unix Makefiles. The commands find the programs where a generator of
# one configuration puts them: Ninja or Unix Makefiles; another stops the script.
FILTERS_GENERATOR=''
filters_generator() {
    local generator=''
    if filters_cache_ours; then
        generator=$(filters_cached CMAKE_GENERATOR)
    fi
    generator=${generator:-${CMAKE_GENERATOR:-Unix Makefiles}}
    case $generator in
        Ninja | "Unix Makefiles") FILTERS_GENERATOR=$generator ;;
        *)
            echo "$FILTERS_ME: the commands build with Ninja or Unix Makefiles, not '$generator' (\$CMAKE_GENERATOR or the build folder's cache): unset CMAKE_GENERATOR, or build elsewhere with FILTERS_BUILD=DIR." >&2
            exit 1
            ;;
    esac
}

# filters_packages LIST...: the named lists (run, x, test, plot, bench, package, windows, web) must be
# installed, with the build tool of the generator (make or ninja-build) in run's. As root it installs what is
# missing, once no other package manager is at work; otherwise it says how to and stops. The
# install itself is not cut short by a signal: a half-done dpkg run is worse than a late end.
filters_packages() {
    local missing=() p list wanted=() name package
    for list in "$@"; do
        [ -r "$FILTERS_PACKAGE_LIST" ] || {
            echo "$FILTERS_ME: cannot read $FILTERS_PACKAGE_LIST." >&2
            exit 1
        }
        while read -r name package _; do
            [ "$name" = "$list" ] || continue
            # Each once, where it is first asked for.
            case " ${wanted[*]} " in *" $package "*) ;; *) wanted+=("$package") ;; esac
        done <"$FILTERS_PACKAGE_LIST"
        if [ "$list" = run ]; then
            filters_generator
            case $FILTERS_GENERATOR in
                Ninja) wanted+=(ninja-build) ;;
                *) wanted+=(make) ;;
            esac
        fi
    done
    for p in "${wanted[@]}"; do
        # Node.js from elsewhere than Debian (NodeSource's, say) brings its own npm and will not
        # install beside Debian's: an npm that is there will do.
        if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then
            continue
        fi
        filters_installed "$p" || missing+=("$p")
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
    filters_dpkg_wait "${missing[@]}"
    echo "Installing missing Debian packages: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    # Should another package manager start meanwhile, apt waits for it as long as this would have.
    local wait=(-o "DPkg::Lock::Timeout=${FILTERS_DPKG_WAIT:-300}")
    if ! { apt-get "${wait[@]}" update -q >&2 && apt-get "${wait[@]}" install -y -q "${missing[@]}" >&2; }; then
        echo "Could not install: ${missing[*]}" >&2
        exit 1
    fi
}

# filters_cached NAME: the value of NAME in the build folder's CMake cache, empty when there is none:
# for CMake's own entries (its generator, the folders it was made for), which hold from the first
# configuration on.
filters_cached() {
    local cache=$FILTERS_BUILD/CMakeCache.txt
    if [ -f "$cache" ]; then
        sed -n "s/^$1:[A-Z]*=//p" "$cache"
    fi
}

# filters_cache_ours: true when the build folder has a cache, made for this checkout in this folder.
# Folders are told apart by their real paths: CMake writes a path as $PWD spells it, through a
# symlink on the way to the checkout or the build folder, where it was run from inside such a link.
filters_cache_ours() {
    local here home made
    [ -f "$FILTERS_BUILD/CMakeCache.txt" ] || return 1
    here=$(cd "$FILTERS_BUILD" && pwd -P) || return 1
    home=$(filters_cached CMAKE_HOME_DIRECTORY) && made=$(filters_cached CMAKE_CACHEFILE_DIR) || return 1
    [ -n "$home" ] && [ -n "$made" ] || return 1
    home=$(cd -- "$home" 2>/dev/null && pwd -P) && made=$(cd -- "$made" 2>/dev/null && pwd -P) || return 1
    [ "$home" = "$FILTERS_ROOT" ] && [ "$made" = "$here" ]
}

# A build folder made for another checkout (this one copied or moved) would go on building and
# running that one: start it afresh.
filters_fresh_cache() {
    [ -f "$FILTERS_BUILD/CMakeCache.txt" ] || return 0
    filters_cache_ours && return 0
    echo "The build folder $FILTERS_BUILD was made for $(filters_cached CMAKE_HOME_DIRECTORY); starting it afresh." >&2
    # The builds within it too (the programs for Windows, and freeglut for them).
    find "$FILTERS_BUILD" -name CMakeCache.txt -type f -delete
    find "$FILTERS_BUILD" -name CMakeFiles -type d -prune -exec rm -rf {} +
}

# filters_out_folder DIR WHAT: DIR, where the command puts WHAT, made if need be, must be a folder
# this user can write into; checked before any work, since a command that builds for minutes and then
# cannot put its result there has wasted them. Otherwise the script ends saying why, in words.
filters_out_folder() {
    local dir=$1 what=$2 why probe
    if [ -e "$dir" ] && [ ! -d "$dir" ]; then
        echo "$FILTERS_ME: cannot put $what into $dir: it is a file, not a folder." >&2
        exit 1
    fi
    if [ ! -d "$dir" ] && ! why=$(mkdir -p -- "$dir" 2>&1); then
        echo "$FILTERS_ME: cannot make the folder $dir for $what: ${why##*: }." >&2
        exit 1
    fi
    # Written into once: neither the folder's mode nor a read-only file system, /proc or /sys, is
    # known for sure until then (root writes into a folder whatever its mode says).
    if ! probe=$(mktemp -- "$dir/.filters-write-check.XXXXXX" 2>&1); then
        why=${probe##*: }
        if [ "$why" = "No such file or directory" ]; then
            why="the folder takes no new files, as the kernel's own folders (/proc, /sys) do"
        fi
        echo "$FILTERS_ME: cannot put $what into $dir: $why." >&2
        exit 1
    fi
    rm -f -- "$probe"
}

# filters_owner_advice PATH: what to tell a user who cannot write PATH in the build folder, most
# often one that another user owns (a command run as root, with sudo, leaves a build folder root's),
# and the end of the script.
filters_owner_advice() {
    local owner me
    owner=$(stat -c %U -- "$1" 2>/dev/null) || owner='another user'
    me=$(id -un)
    if [ "$owner" = "$me" ]; then
        echo "$FILTERS_ME: $me cannot write to $1." >&2
        echo "Make the build folder writable again with: chmod -R u+w $(printf %q "$FILTERS_BUILD")" >&2
    else
        echo "$FILTERS_ME: $1 belongs to $owner, and $me cannot write to it (a command run as $owner made it)." >&2
        if command -v sudo >/dev/null 2>&1; then
            echo "Make the build folder yours again with: sudo chown -R $me: $(printf %q "$FILTERS_BUILD")" >&2
        else
            echo "Make the build folder yours again, as root: chown -R $me: $(printf %q "$FILTERS_BUILD")" >&2
        fi
    fi
    echo "or build into a folder of your own: FILTERS_BUILD=DIR $0 ..." >&2
    exit 1
}

# filters_build_folder: makes the build folder, or checks that this user can write all of it.
filters_build_folder() {
    local at=$FILTERS_BUILD blocker
    if [ ! -d "$at" ]; then
        # The folder that stops it, when one does: the nearest that is there.
        while [ ! -e "$at" ] && [ "$at" != / ]; do at=$(dirname "$at"); done
        if [ -d "$at" ] && [ ! -w "$at" ]; then
            filters_owner_advice "$at"
        fi
        mkdir -p "$FILTERS_BUILD" || {
            echo "$FILTERS_ME: cannot make the build folder $FILTERS_BUILD." >&2
            exit 1
        }
        return 0
    fi
    # A file another command is building just now may be gone by the time it is looked at (a
    # temporary file of make's): only one that is still there and still not writable counts. find
    # fails for such a file all the same, after it has printed what it found, so its status says
    # nothing here (and under set -e would end the script without a word).
    for _ in 1 2 3; do
        blocker=$(find "$FILTERS_BUILD" ! -writable -print -quit 2>/dev/null) || true
        [ -n "$blocker" ] || return 0
        if [ -e "$blocker" ] && [ ! -w "$blocker" ]; then
            filters_owner_advice "$blocker"
        fi
    done
}

# filters_lock VAR FILE WHAT: takes the lock FILE and sets VAR to its descriptor. Held by another
# command, it says so (WHAT: what that command does) with that command's pid, and waits for it in a
# group that a signal ends at once. The lock belongs to the open file, which the shell keeps, so a
# flock run as a child takes it for the shell; the holder's pid is in the file.
filters_lock() {
    local var=$1 file=$2 what=$3 fd holder=''
    exec {fd}>>"$file" || {
        echo "$FILTERS_ME: cannot open the lock $file." >&2
        exit 1
    }
    if ! flock -n "$fd"; then
        # The holder writes its pid once it has the lock: a moment, unless it is gone already.
        for _ in $(seq 20); do
            { read -r holder <"$file"; } 2>/dev/null || holder=''
            [ -z "$holder" ] || break
            sleep 0.05
        done
        echo "Waiting for another command $what (pid ${holder:-unknown}) to finish ..." >&2
        filters_group flock "$fd" || {
            echo "$FILTERS_ME: could not take the lock $file." >&2
            exit 1
        }
    fi
    echo "$$" >"$file"
    printf -v "$var" '%s' "$fd"
}

# filters_said FILE WHAT: what FILE, lines "WHAT: VALUE" that the configuration or a command wrote
# for the scripts, says of WHAT (the first line, where it says more); empty when it says nothing of
# it, or there is no FILE.
filters_said() {
    local line
    [ -f "$1" ] || return 0
    while IFS= read -r line; do
        case $line in
            "$2: "*)
                printf '%s\n' "${line#"$2: "}"
                return 0
                ;;
        esac
    done <"$1"
}

# filters_configured WHAT: what the last configuration said of WHAT in the build folder's
# filters-parts.txt ("parts", "tools lacks", "windows left out", "windows build", ...).
filters_configured() {
    filters_said "$FILTERS_BUILD/filters-parts.txt" "$1"
}

# The parts a configuration can leave out, and that a command can ask for: the part, the CMake
# option that turns it on, and what it is.
FILTERS_PARTS=(
    "tools FILTERS_TOOLS the capture and quality tools"
    "tests BUILD_TESTING the tests"
    "bench FILTERS_BENCH the benchmark"
    "windows FILTERS_WINDOWS the programs for Windows"
    "web FILTERS_WEB the programs for a web page"
)

# filters_part PART: the CMake option that turns a part on, and what the part is; false for a part
# there is none of.
filters_part() {
    local part
    for part in "${FILTERS_PARTS[@]}"; do
        if [ "${part%% *}" = "$1" ]; then
            echo "${part#* }"
            return 0
        fi
    done
    return 1
}

# filters_stale ALL PART...: true when the build folder must be configured (again): when there is no
# configuration yet, when a part needed is not in it, when ALL (true or false) asks for every part
# and the last configuration did not insist on them all or did not find a program the tests run,
# when CI's warnings-as-errors setting is not yet the one configured, or when FILTERS_TIME_SCALE
# is not.
filters_stale() {
    local all=$1 part configured
    shift
    [ -f "$FILTERS_BUILD/CMakeCache.txt" ] && [ -f "$FILTERS_BUILD/filters-parts.txt" ] || return 0
    configured=" $(filters_configured parts) "
    for part in "$@"; do
        case $configured in *" $part "*) ;; *) return 0 ;; esac
    done
    if $all; then
        [ "$(filters_configured "require all")" = ON ] || return 0
        [ -z "$(filters_configured "programs not found")" ] || return 0
    fi
    [ "${CI:-}" = true ] && [ "$(filters_configured "warnings as errors")" != ON ] && return 0
    [ "$(filters_configured "time scale")" = "${FILTERS_TIME_SCALE:-1}" ] || return 0
    return 1
}

# filters_configure ARG...: configures the build folder with the CMake arguments given, in a group
# that a signal ends at once; on failure it shows CMake's log and ends the script.
filters_configure() {
    local log=$FILTERS_BUILD/configure.log
    # A first build takes a minute or two, which is worth a word on a terminal.
    if [ ! -f "$FILTERS_BUILD/CMakeCache.txt" ] && [ -t 2 ]; then
        echo "Configuring and building into $FILTERS_BUILD; the first time takes a minute or two." >&2
    fi
    # From a $PWD of real folders only, CMake writes the paths of the checkout and the build folder
    # as they really are, wherever the command was started: the same paths every time.
    filters_group env PWD="$(pwd -P)" cmake -S "$FILTERS_ROOT" -B "$FILTERS_BUILD" "$@" >"$log" 2>&1 || {
        cat "$log" >&2
        echo "Configuring failed." >&2
        exit 1
    }
}

# filters_check_parts PART...: each part is in the configuration, or the script ends naming the
# packages the configuration found it lacking.
filters_check_parts() {
    local part option title lacking why configured
    configured=" $(filters_configured parts) "
    for part in "$@"; do
        case $configured in *" $part "*) continue ;; esac
        read -r option title <<<"$(filters_part "$part")"
        lacking=$(filters_configured "$part lacks")
        # A part can lack what no package brings (the Windows part, freeglut's source): said as such.
        why=$(filters_configured "$part left out")
        if [ -n "$why" ]; then
            echo "$FILTERS_ME: this command needs $title ($option), which the configuration left out: $why (see $FILTERS_BUILD/configure.log)." >&2
        elif [ -n "$lacking" ]; then
            echo "$FILTERS_ME: this command needs $title ($option), which the configuration left out for want of: $lacking." >&2
            echo "Install them (apt-get install -y $lacking) and run this command again (see $FILTERS_BUILD/configure.log)." >&2
        else
            echo "$FILTERS_ME: this command needs $title ($option), which the configuration left out (see $FILTERS_BUILD/configure.log)." >&2
        fi
        exit 1
    done
}

# filters_compile TARGET...: builds the targets, or everything, with the folder's own build tool, in a
# group that a signal ends at once; on failure it shows the tool's log and ends the script.
filters_compile() {
    local targets=() log=$FILTERS_BUILD/build.log
    if [ $# -gt 0 ]; then
        targets=(--target "$@")
    fi
    # A build that configures again does it as filters_configure does.
    filters_group env PWD="$(pwd -P)" cmake --build "$FILTERS_BUILD" --parallel "$(nproc)" "${targets[@]}" >"$log" 2>&1 || {
        cat "$log" >&2
        echo "Build failed." >&2
        exit 1
    }
}

# filters_build [--all-parts | --part NAME]... [TARGET...]: configures when needed and builds the
# targets, or everything, one command at a time in the build folder. A part the command needs
# (one of FILTERS_PARTS) that the configuration left out, switched off or lacking a package
# at the time, is switched on and configured again; still left out, the command stops naming the
# packages it lacks. --all-parts needs every part and makes a missing dependency of any part an error.
filters_build() {
    local args=() all=false parts=() part option lock
    while [ $# -gt 0 ]; do
        case $1 in
            --all-parts)
                all=true
                parts=("${FILTERS_PARTS[@]%% *}")
                args+=(-DFILTERS_REQUIRE_ALL=ON)
                shift
                ;;
            --part)
                filters_part "${2:-}" >/dev/null || {
                    echo "filters_build: no part named '${2:-}'" >&2
                    exit 2
                }
                parts+=("$2")
                shift 2
                ;;
            *) break ;;
        esac
    done
    for part in "${parts[@]}"; do
        read -r option _ <<<"$(filters_part "$part")"
        args+=("-D$option=ON")
    done
    # The tests' own bounds as a whole are scaled as the waits within them are.
    if ! filters_time_scale_ok; then
        echo "$FILTERS_ME: FILTERS_TIME_SCALE, which scales every bound on a wait, takes a number above 0 and at most 100 (such as 2 or 1.5), not '$FILTERS_TIME_SCALE'." >&2
        exit 2
    fi
    args+=("-DFILTERS_TIME_SCALE=${FILTERS_TIME_SCALE:-1}")
    # CI builds with warnings as errors; users get warnings only.
    if [ "${CI:-}" = true ]; then
        args+=(-DFILTERS_WERROR=ON)
    fi
    filters_build_folder
    filters_lock lock "$FILTERS_BUILD/.build-lock" "building in $FILTERS_BUILD"
    # The cache is read only now, under the lock: another command may just have configured.
    filters_fresh_cache
    if filters_stale "$all" "${parts[@]}"; then
        filters_configure "${args[@]}"
    fi
    filters_check_parts "${parts[@]}"
    filters_compile "$@"
    # Its pid goes with the lock, so that the next to wait does not name this command.
    : >"$FILTERS_BUILD/.build-lock"
    flock -u "$lock"
    exec {lock}>&-
}

# filters_xvfb: starts a private virtual X server with the build's launcher (tools/filters-xvfb, the
# one the tests and tools start theirs with), waits for the server's own word that it is ready,
# exports DISPLAY and sets FILTERS_XVFB_PID. The server ends with this shell, however it ends. Fails,
# with the launcher's word on why, if no server came up.
filters_xvfb() {
    local display='' ready
    exec {ready}< <(exec setpriv --pdeathsig TERM -- "$FILTERS_BUILD/lab/commands/filters-xvfb")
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
