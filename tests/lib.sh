# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by the test scripts: what tools/janitor.sh gives the commands (work folders, processes tied
# to their script, signals), and what only the tests need.

# shellcheck source=tools/janitor.sh
source "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../tools/janitor.sh"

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
