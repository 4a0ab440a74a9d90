#!/usr/bin/env bash
# Stages an install of the build with DESTDIR and checks what lands where, then that the
# installed manual pages render without a warning.
# usage: install.sh build-dir
set -u
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" --prefix /usr/local >/dev/null || { echo "install failed"; exit 1; }
status=0
for f in bin/filtergrid bin/filterrow share/man/man1/filtergrid.1 share/man/man1/filterrow.1; do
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
    for section in NAME SYNOPSIS DESCRIPTION KEYS OPTIONS DIAGNOSTICS; do
        grep -q "^$section" <<<"$text" || { echo "$(basename "$page") has no $section section"; status=1; }
    done
    grep -q 'creating mipmap failed' <<<"$text" || { echo "$(basename "$page") does not give the failure message"; status=1; }
done
[ $status -eq 0 ] && echo "staged install holds both programs and both manual pages, which render cleanly"
exit $status
