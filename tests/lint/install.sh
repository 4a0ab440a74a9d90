#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Stages an install of the build with DESTDIR and checks what lands where, that the installed
# manual pages render without a warning and show the project's version, and that the uninstall
# target removes it all again. The build's own install manifest (a user's real install) is left
# as it was.
# usage: install.sh build-dir project-version
set -u
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
work=''
filters_workdir work filters-install
build=$1
version=$2
# The pages are rendered in a locale every machine has, whatever the caller's is.
export LC_ALL=C.UTF-8
# The staged install goes below a folder of this test's own, never into the real prefix: an
# empty DESTDIR would install into /usr/local and uninstall from it.
stage=$work/stage
filters_inside "$work" "$stage/usr/local" || { echo "the stage $stage is not inside the test's folder $work"; exit 1; }
mkdir "$stage" || exit 1
manifest=$build/install_manifest.txt
saved=$work/manifest
had_manifest=false
kept=''
if [ -f "$manifest" ]; then
    cp "$manifest" "$saved" || exit 1
    had_manifest=true
    kept=$(cat "$manifest")
fi
restore() {
    if $had_manifest; then cp "$saved" "$manifest"; else rm -f "$manifest"; fi
}
trap restore EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null || { echo "install failed"; exit 1; }
status=0
files=(bin/filtergrid bin/filterrow share/man/man1/filtergrid.1 share/man/man1/filterrow.1)
for f in "${files[@]}"; do
    [ -f "$stage/usr/local/$f" ] || { echo "missing after install: /usr/local/$f"; status=1; }
done
for f in bin/filtergrid bin/filterrow; do
    [ -x "$stage/usr/local/$f" ] || { echo "not executable: /usr/local/$f"; status=1; }
done
extra=$(cd "$stage/usr/local" && find . -type f | sort | grep -v -x -e ./bin/filtergrid -e ./bin/filterrow \
    -e ./share/man/man1/filtergrid.1 -e ./share/man/man1/filterrow.1)
[ -z "$extra" ] || { echo "installed beyond the programs and their pages: $extra"; status=1; }
for page in "$stage"/usr/local/share/man/man1/*.1; do
    warnings=$(MANWIDTH=80 man --warnings=w -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$(basename "$page") renders with warnings: $warnings"; status=1; }
    text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION KEYS OPTIONS "EXIT STATUS" ENVIRONMENT DIAGNOSTICS BUGS; do
        grep -q "^$section" <<<"$text" || { echo "$(basename "$page") has no $section section"; status=1; }
    done
    grep -q 'creating mipmap failed' <<<"$text" || { echo "$(basename "$page") does not give the failure message"; status=1; }
    # The footer, the page's last line, names the project and its version.
    footer=$(awk 'NF { last = $1 " " $2 } END { print last }' <<<"$text")
    [ "$footer" = "filters $version" ] ||
        { echo "$(basename "$page") shows \"$footer\" where the version is, not \"filters $version\""; status=1; }
    left=$(grep -o '@[A-Za-z_]*@' "$page" | head -n1)
    [ -z "$left" ] || { echo "$(basename "$page") has a placeholder left: $left"; status=1; }
done
# The uninstall target removes what the (staged) install's manifest lists.
DESTDIR=$stage cmake --build "$build" --target uninstall >/dev/null || { echo "uninstall failed"; status=1; }
left=$(find "$stage" -type f)
[ -z "$left" ] || { echo "left after uninstall: $left"; status=1; }
# With nothing installed there is nothing to remove, which is no error: no manifest, or an empty
# one (the build's own is put back below).
for nothing in none empty; do
    rm -f "$manifest"
    [ $nothing = empty ] && : >"$manifest"
    said=$(cmake --build "$build" --target uninstall 2>&1) || { echo "uninstall with $nothing manifest failed: $said"; status=1; }
    grep -q "Nothing to remove" <<<"$said" || { echo "uninstall with $nothing manifest did not say there was nothing to remove: $said"; status=1; }
done
# The build's own manifest (a user's real install) is as it was.
restore
trap - EXIT
if $had_manifest; then
    [ "$(cat "$manifest" 2>/dev/null)" = "$kept" ] || { echo "the build's install manifest was changed"; status=1; }
else
    [ ! -e "$manifest" ] || { echo "an install manifest was left in the build"; status=1; }
fi
[ $status -eq 0 ] && echo "staged install holds both programs and both manual pages, which render cleanly and show version $version; uninstall removes them, and with nothing installed says so and succeeds; the build's manifest is as it was"
exit $status
