# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the test scripts: what tools/janitor.sh gives the commands (work folders, processes tied
# to their script, signals), and what only the tests need.

# shellcheck source=tools/janitor.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../../tools/janitor.sh"

# filters_inside DIR PATH: true when PATH lies inside DIR, the folder a script made. A script checks
# with it, before it writes stand-ins for system commands or installs, that it writes only there.
filters_inside() {
    local dir path
    dir=$(realpath -m -- "$1") && path=$(realpath -m -- "$2") || return 1
    case $dir in /?*) ;; *) return 1 ;; esac
    [ "$dir" != / ] || return 1
    case $path in "$dir"/?*) return 0 ;; *) return 1 ;; esac
}

# filters_descendants PID: the processes PID started, and theirs, and so on, one a line.
filters_descendants() {
    local p children
    children=$(cat /proc/"$1"/task/*/children 2>/dev/null)
    for p in $children; do
        echo "$p"
        filters_descendants "$p"
    done
}

# filters_copy_sources SRC DIR: copies the sources of the checkout SRC into DIR, made already: what
# git tracks, or else the tree without build folders.
filters_copy_sources() {
    if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$1" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$2")
    else
        (cd "$1" && find . \( -name .git -o -name 'build*' -type d \) -prune -o -type f -print0 | xargs -0 cp --parents -t "$2")
    fi
}

# filters_own_tmp KEEP...: in a mount namespace of the script's own (unshare --mount, done by the
# script), puts a fresh, empty /tmp over the real one, so that whatever is written into /tmp from
# then on is the script's and its children's alone, not other tests' meanwhile. Each folder KEEP
# that lies in the real /tmp is bound back to its place, with the folders that lead to it. A user
# does this in a user namespace where it is root.
filters_own_tmp() {
    local path fd fds=() held=() i
    for path in "$@"; do
        path=$(realpath -- "$path") || return 1
        case $path in /tmp/?*) ;; *) continue ;; esac
        # Held open, it can be bound back once the new /tmp hides its path.
        exec {fd}<"$path" || return 1
        fds+=("$fd")
        held+=("$path")
    done
    mount -t tmpfs -o mode=1777 filters-tmp /tmp || return 1
    # The real one has the X servers' socket folder, which no one removes.
    mkdir -m 1777 /tmp/.X11-unix || return 1
    for i in "${!held[@]}"; do
        mkdir -p -- "${held[$i]}" && mount --no-canonicalize --bind "/proc/self/fd/${fds[$i]}" "${held[$i]}" || return 1
        fd=${fds[$i]}
        exec {fd}<&-
    done
}

# filters_tmp_listing EXCEPT...: what the private /tmp holds but the folders given, one a line.
filters_tmp_listing() {
    local except=() path
    for path in "$@"; do except+=(-path "$(realpath -m -- "$path")" -prune -o); done
    # A folder by its name only: its time changes as a server's socket comes and goes in it.
    find /tmp -mindepth 1 "${except[@]}" \( -type d -printf '%P/\n' \) -o -printf '%P %y %s %T@\n' | sort
}

# The status a test script ends with when all it could check passed but a part of it could not be
# made here (ctest's SKIP_RETURN_CODE for it), having said which part and why.
# shellcheck disable=SC2034  # for the script that sourced this
filters_skipped=77

# filters_as_other DIR...: sets the array filters_as to what runs a command as a user with no
# privilege: nobody, through setpriv, with none of root's groups, where this script runs as root;
# empty where it runs as a user already. True when that user can reach every DIR (folders the test
# made and opened to others); false, with the reason in filters_as_why, where no such user can be
# had here (no user nobody, no setpriv) or it cannot reach a DIR (a TMPDIR private to its owner).
# shellcheck disable=SC2034  # for the script that sourced this
filters_as=()
# shellcheck disable=SC2034  # for the script that sourced this
filters_as_why=''
filters_as_other() {
    local dir user
    filters_as=()
    user=$(id -un)
    if [ "$(id -u)" -eq 0 ]; then
        if ! command -v setpriv >/dev/null 2>&1; then
            # shellcheck disable=SC2034  # for the script that sourced this
            filters_as_why="there is no setpriv (util-linux) to run a command as another user"
            return 1
        fi
        if ! id nobody >/dev/null 2>&1 || ! getent group nogroup >/dev/null 2>&1; then
            # shellcheck disable=SC2034  # for the script that sourced this
            filters_as_why="there is no user nobody with the group nogroup to run a command as"
            return 1
        fi
        filters_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
        user=nobody
    fi
    for dir in "$@"; do
        if ! "${filters_as[@]}" test -r "$dir" -a -x "$dir"; then
            # shellcheck disable=SC2034  # for the script that sourced this
            filters_as_why="$user cannot reach $dir (a folder on its way is closed to others)"
            filters_as=()
            return 1
        fi
    done
}
