#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the commands do about Debian packages, with dpkg-query, id, sudo and apt-get stood in for
# on a PATH of their own: which of dpkg's states count as installed (a package held at its version,
# or one whose files are in place while dpkg is still at work on it, as during another apt run); a
# user who is not root is told the whole of it, apt-get update included, with sudo only where the
# machine has it; the build tool of the build folder's generator (make or ninja-build) is among
# them; root installs what is missing, waiting with a word for another package manager that holds
# dpkg's lock, up to a bound, after which it says so and installs nothing.
# usage: packages.sh source-dir
set -u
# The cases set the generator themselves: the user's own choice would stand in for "none".
unset CMAKE_GENERATOR
src=$1
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
work=''
filters_workdir work filters-packages
status=0

# The stand-ins go into this test's folder and nowhere else: never over the real commands.
for dir in "$work/bin" "$work/bin-sudo" "$work/dpkg"; do
    filters_inside "$work" "$dir" || { echo "$dir is not inside the test's folder $work"; exit 1; }
done
mkdir -p "$work/bin" "$work/bin-sudo" "$work/dpkg" || exit 1
for tool in bash dirname readlink grep cat sed stat awk sleep; do ln -s "$(command -v $tool)" "$work/bin/$tool" || exit 1; done
# shellcheck disable=SC2016  # the stand-ins' own scripts
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/bash
# As dpkg-query does for a package it does not know: nothing, and a failure. The package is the
# last argument.
case " ${STUB_MISSING:-} " in *" ${!#} "*) exit 1 ;; esac
[ -n "$STUB_STATUS" ] || exit 1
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
# dpkg's own lock, in a dpkg folder of the test's own.
lock=$work/dpkg/lock-frontend
: >"$lock" || exit 1

# check STATUS UID PATH: runs the package check of tools/run's lists; its output and status.
check() {
    # shellcheck disable=SC2016  # the inner shell's own $0
    STUB_STATUS=$1 STUB_UID=$2 STUB_LOG=$work/apt.log PATH=$3 DPKG_ADMINDIR=$work/dpkg \
        "$work/bin/bash" -c 'set -euo pipefail; source "$0/tools/build.sh"; filters_packages run x' "$src" >"$work/out" 2>&1
}

# dpkg's status of every package | installed or missing, as a user who is not root: a package
# counts as installed when its files are in place.
cases=(
    "install ok installed|installed"
    "hold ok installed|installed"
    "install ok triggers-pending|installed"
    "install ok triggers-awaited|installed"
    "install ok half-configured|installed"
    "install ok unpacked|installed"
    "hold ok unpacked|installed"
    "install ok half-installed|missing"
    "install reinstreq half-installed|missing"
    "install reinstreq installed|missing"
    "install ok config-files|missing"
    "deinstall ok installed|missing"
    "deinstall ok config-files|missing"
    "purge ok half-installed|missing"
    "unknown ok not-installed|missing"
    "|missing"
)
for c in "${cases[@]}"; do
    IFS='|' read -r state expected <<<"$c"
    rm -f "$work/apt.log"
    if check "$state" 1000 "$work/bin"; then got=installed; else got=missing; fi
    if [ "$got" != "$expected" ]; then
        echo "dpkg's \"$state\" taken for $got, not $expected:"
        sed 's/^/    /' "$work/out"
        status=1
    elif [ "$got" = missing ] && ! grep -q "^Missing Debian packages: g++" "$work/out"; then
        echo "dpkg's \"$state\": the missing packages were not named:"
        sed 's/^/    /' "$work/out"
        status=1
    fi
    if [ "$expected" = installed ] && { ! check "$state" 0 "$work/bin" || [ -e "$work/apt.log" ]; }; then
        echo "as root, packages in dpkg's \"$state\" were installed again"
        status=1
    fi
done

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

# As root with packages missing, while another package manager holds dpkg's lock: not at all; until
# the command has said that it waits for it; for longer than the command waits (3 s here). how long
# the lock is held (0, "said", or seconds) | waits up to (s) | status | what it must say ('' for
# nothing) | installs or not
cases=(
    "0|30|0||installs"
    "said|30|0|Another package manager is at work (pid HOLDER, flock): waiting up to 30 s for it to finish, to install g++|installs"
    "60|3|1|The package manager (pid HOLDER) still holds $lock after 3 s: run this command again once it is done.|installs nothing"
)
for c in "${cases[@]}"; do
    IFS='|' read -r held bound expected said installs <<<"$c"
    case $held in
        0) what="as root, with dpkg's lock free" ;;
        said) what="as root, with dpkg's lock held until the command says it waits for it" ;;
        *) what="as root, with dpkg's lock held for $held s" ;;
    esac
    what+=" and a wait of up to $bound s"
    rm -f "$work/apt.log" "$work/out" "$work/early"
    holder=''
    if [ "$held" = said ]; then
        # Let go once the command has said that it waits, however long it takes to get there, and
        # noted if apt-get had been run by then. flock -o: the lock is flock's own, not its
        # script's, and goes when flock ends.
        # shellcheck disable=SC2016  # the holder's own script
        setpriv --pdeathsig TERM -- flock -o "$lock" bash -c 'for _ in $(seq "$3"); do
                grep -q "Another package manager is at work" "$0" 2>/dev/null && break
                sleep 0.1
            done
            if [ -e "$1" ]; then echo "apt-get ran before the lock was let go" >"$2"; fi' \
            "$work/out" "$work/apt.log" "$work/early" "$(filters_scaled 600)" &
        holder=$!
    elif [ "$held" -gt 0 ]; then
        # flock -o: the lock is flock's own, not its sleep's, and goes when flock is ended.
        setpriv --pdeathsig TERM -- flock -o "$lock" sleep "$held" &
        holder=$!
    fi
    if [ -n "$holder" ]; then
        for _ in $(seq "$(filters_scaled 50)"); do
            grep -q " $holder [0-9a-f:]*:$(stat -c %i "$lock") " /proc/locks && break
            sleep 0.1
        done
    fi
    started=$SECONDS
    rc=0
    FILTERS_DPKG_WAIT=$bound check "deinstall ok config-files" 0 "$work/bin" || rc=$?
    took=$((SECONDS - started))
    if [ -n "$holder" ]; then
        for p in $(filters_descendants "$holder") "$holder"; do kill "$p" 2>/dev/null; done
        wait "$holder" 2>/dev/null
    fi
    [ "$rc" -eq "$expected" ] || { echo "$what: status $rc, not $expected"; status=1; }
    if [ -n "$said" ]; then
        grep -q -F -- "${said//HOLDER/$holder}" "$work/out" || { echo "$what: it does not say \"${said//HOLDER/$holder}\""; status=1; }
    elif grep -q -i "package manager" "$work/out"; then
        echo "$what: it waited for a lock nobody holds"
        status=1
    fi
    if [ "$installs" = installs ]; then
        if ! grep -q -x "apt-get -o DPkg::Lock::Timeout=$bound update -q" "$work/apt.log" 2>/dev/null ||
            ! grep -q "^apt-get -o DPkg::Lock::Timeout=$bound install -y -q g++" "$work/apt.log"; then
            echo "$what: the missing packages were not installed after an update, apt told to wait as long"
            status=1
        fi
        [ -e "$work/early" ] && { echo "$what: it installed before the lock was free"; status=1; }
    else
        [ -e "$work/apt.log" ] && { echo "$what: apt-get was run all the same"; status=1; }
        [ "$took" -le $((bound + $(filters_scaled 3))) ] || { echo "$what: it gave up after $took s"; status=1; }
    fi
    [ $status -eq 0 ] || sed 's/^/    /' "$work/out"
done

# The build tool the build folder's generator runs, make or ninja-build, is among the packages: the
# folder's own generator once it has a cache (CMake keeps it, whatever CMAKE_GENERATOR says then),
# else the one CMAKE_GENERATOR names, else Unix Makefiles; one the commands cannot build with is
# refused. cache's generator ('' for no cache) | CMAKE_GENERATOR | the package it needs, or the
# word of the refusal
fake_cache() {
    mkdir -p "$1" || exit 1
    printf '%s\n' "CMAKE_HOME_DIRECTORY:INTERNAL=$src" "CMAKE_CACHEFILE_DIR:INTERNAL=$(cd "$1" && pwd -P)" \
        "CMAKE_GENERATOR:INTERNAL=$2" >"$1/CMakeCache.txt"
}
cases=(
    "|Ninja|ninja-build"
    "||make"
    "|Unix Makefiles|make"
    "Ninja||ninja-build"
    "Unix Makefiles|Ninja|make"
    "Ninja|Unix Makefiles|ninja-build"
    "|Ninja Multi-Config|not 'Ninja Multi-Config'"
)
n=0
for c in "${cases[@]}"; do
    IFS='|' read -r cached generator needs <<<"$c"
    n=$((n + 1))
    folder=$work/build-$n
    [ -z "$cached" ] || fake_cache "$folder" "$cached"
    what="a build folder made with ${cached:-nothing yet} and CMAKE_GENERATOR=${generator:-(unset)}"
    for tool in make ninja-build; do
        # Only that tool missing: the check names it, or passes when it is not needed.
        # shellcheck disable=SC2016  # the inner shell's own $0
        env ${generator:+CMAKE_GENERATOR="$generator"} STUB_STATUS="install ok installed" STUB_MISSING=$tool STUB_UID=1000 \
            PATH="$work/bin" FILTERS_BUILD="$folder" \
            "$work/bin/bash" -c 'set -euo pipefail; source "$0/tools/build.sh"; filters_packages run' "$src" >"$work/out" 2>&1
        rc=$?
        case $needs in
            "$tool")
                if [ $rc -eq 0 ] || ! grep -q -x "Missing Debian packages: $tool" "$work/out"; then
                    echo "$what: $tool, which it builds with, is not asked for (status $rc)"
                    status=1
                fi
                ;;
            make | ninja-build)
                [ $rc -eq 0 ] || { echo "$what: $tool is asked for, which it does not build with"; status=1; }
                ;;
            *)
                if [ $rc -ne 1 ] || ! grep -q -F -- "$needs" "$work/out"; then
                    echo "$what: the generator is not refused (status $rc)"
                    status=1
                fi
                ;;
        esac
        [ $status -eq 0 ] || sed 's/^/    /' "$work/out"
    done
done

[ $status -eq 0 ] && echo "packages held or with their files in place count as installed, the others as missing; the advice to install names apt-get update, and sudo only where there is one; root waits for another package manager, saying so, and gives up after the bound; the build tool asked for is the one the build folder's generator runs"
exit $status
