#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package of the build into a folder of its own and checks it as Debian and a
# user would: lintian finds no error and no warning; it holds exactly the programs, stripped,
# their compressed pages and the copyright file and changelog, under /usr; its name, version and
# changelog agree with the project's version; Depends is what dpkg-shlibdeps finds the binaries
# need; and the programs unpacked from it draw on a private Xvfb the very pictures the built ones
# draw, and end when told to. Nothing is installed on the machine, and nothing is left in /tmp: the
# test and the tools it runs (cpack, dpkg-shlibdeps, lintian) keep their temporary files in its work
# folder, and it runs with a /tmp of its own (in a mount namespace of its own) to see that.
# usage: package.sh source-dir build-dir project-version
set -u
src=$1
build=$2
export FILTERS_BUILD=$build
# shellcheck source=tools/build.sh
source "$src/tools/build.sh"
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
if [ -z "${FILTERS_OWN_TMP:-}" ]; then
    work=''
    filters_workdir work filters-package
    as=()
    [ "$(id -u)" -eq 0 ] || as=(--user --map-root-user)
    # The same process goes on, with its work folder and its janitor, in the namespace.
    exec env FILTERS_OWN_TMP="$work" unshare "${as[@]}" --mount --propagation private -- "$0" "$@"
fi
work=$FILTERS_OWN_TMP
filters_own_tmp "$work" "$src" "$build" || { echo "cannot give the test a /tmp of its own (unshare and mount)"; exit 1; }
in_tmp=$(filters_tmp_listing "$work" "$src" "$build")
export TMPDIR=$work
version=$3
export LC_ALL=C.UTF-8
for need in "cpack cmake" "lintian lintian" "dpkg-shlibdeps dpkg-dev" "dpkg-parsechangelog dpkg-dev" "file file" \
    "readelf binutils"; do
    read -r tool package <<<"$need"
    command -v "$tool" >/dev/null || { echo "$tool not found: apt-get install -y $package"; exit 1; }
done
status=0
fail() {
    echo "$1"
    status=1
}

# The package, made by the build's CPack configuration into the test's folder.
(cd "$build" && cpack -G DEB -B "$work/made") >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    echo "cpack failed"
    exit 1
}
debs=("$work"/made/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "cpack made ${#debs[@]} packages, not one: ${debs[*]}"
    exit 1
fi
deb=${debs[0]}
field() { dpkg-deb -f "$deb" "$1"; }
name=$(field Package)
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
echo "Depends: $(field Depends)"

# Named <name>_<version>_<arch>.deb, with the project's version as it is (a native package).
[ "$(field Version)" = "$version" ] || fail "the package's version is $(field Version), the project's $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "built for $(field Architecture), this machine is $(dpkg --print-architecture)"
[ "$(basename "$deb")" = "${name}_${version}_$(dpkg --print-architecture).deb" ] ||
    fail "the file is named $(basename "$deb"), not ${name}_${version}_$(dpkg --print-architecture).deb"
# Maintained by whom the build names (the project's maintainers by role, unless set otherwise),
# as a name and an address.
maintainer=$(sed -n 's/^FILTERS_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ "$(field Maintainer)" = "$maintainer" ] || fail "the maintainer is \"$(field Maintainer)\", the build names \"$maintainer\""
grep -q -E '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$maintainer" || fail "the maintainer \"$maintainer\" is not a name and an address"
[ -n "$(field Description | sed -n 2p)" ] || fail "the description has no text beyond its summary"

# lintian: no error and no warning; the info and pedantic tags are shown, with their explanations.
lintian --fail-on error,warning --info --display-info --pedantic "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian found errors or warnings"
tags=$(grep -v '^running with root privileges' "$work/lintian.log")
echo "lintian, info and pedantic tags shown: ${tags:-none}" | sed '2,$s/^/lintian: /'

# Exactly these files and the folders that hold them, owned by root, with Debian's modes, under
# /usr whatever prefix the build installs into.
echo "the build installs into $(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt"), the package into /usr"
doc=./usr/share/doc/$name
expected="drwxr-xr-x ./usr/
drwxr-xr-x ./usr/bin/
-rwxr-xr-x ./usr/bin/filtergrid
-rwxr-xr-x ./usr/bin/filterrow
drwxr-xr-x ./usr/share/
drwxr-xr-x ./usr/share/doc/
drwxr-xr-x $doc/
-rw-r--r-- $doc/changelog.gz
-rw-r--r-- $doc/copyright
drwxr-xr-x ./usr/share/man/
drwxr-xr-x ./usr/share/man/man1/
-rw-r--r-- ./usr/share/man/man1/filtergrid.1.gz
-rw-r--r-- ./usr/share/man/man1/filterrow.1.gz"
listing=$(dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | sort -k2)
[ "$listing" = "$expected" ] || fail "the package holds, with modes:
$listing
where it should hold exactly:
$expected"
owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" { print $2, $6 }')
[ -z "$owners" ] || fail "not owned by root: $owners"

root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "dpkg-deb -x failed"; exit 1; }

# The packaged programs are stripped (no symbols, no debug data, no compiler notes); the build's
# own are left as they were built.
for program in filtergrid filterrow; do
    sections=$(readelf -W -S "$root/usr/bin/$program")
    kept=$(grep -o -E '\.(symtab|debug_[a-z_]+|comment)\b' <<<"$sections" | sort -u | tr '\n' ' ')
    [ -z "$kept" ] || fail "the packaged $program is not stripped: it has $kept"
    readelf -W -S "$build/$program" | grep -q '\.symtab' || fail "the build's own $program lost its symbols"
done

# The pages: the build's pages, compressed with gzip -9n (no name, no time stamp), showing the
# project's version.
for page in filtergrid.1 filterrow.1; do
    gz=$root/usr/share/man/man1/$page.gz
    gzip -t "$gz" 2>/dev/null || { fail "$page.gz is not gzip data"; continue; }
    cmp -s <(gzip -dc "$gz") "$build/man/$page" || fail "$page.gz is not the build's $page"
    # Header bytes 3-7: the flags (bit 3: a file name follows) and the time stamp.
    read -r flags m1 m2 m3 m4 < <(od -A n -t u1 -j 3 -N 5 "$gz")
    if [ $((flags & 8)) -ne 0 ] || [ $((m1 + m2 + m3 + m4)) -ne 0 ]; then
        fail "$page.gz carries a file name or a time stamp (not gzip -n)"
    fi
    grep -q -F "\"filters $version\"" <(gzip -dc "$gz" | grep '^\.TH') ||
        fail "$page.gz does not show version $version: $(gzip -dc "$gz" | grep '^\.TH')"
done

# The changelog, in Debian's format, names this package and version.
gzip -dc "$root/${doc#./}/changelog.gz" >"$work/changelog" || fail "changelog.gz is not gzip data"
for entry in "Source $name" "Version $version"; do
    read -r key value <<<"$entry"
    said=$(dpkg-parsechangelog -l "$work/changelog" -S "$key" 2>&1)
    [ "$said" = "$value" ] || fail "the changelog's newest entry gives $key \"$said\", not $value"
done

# The copyright file in the machine-readable format, with LICENSE's notice and text.
copyright=$root/${doc#./}/copyright
[ "$(head -n1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
    fail "the copyright file does not name the machine-readable format: $(head -n1 "$copyright")"
notice=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
grep -q -x -F "Copyright: $notice" "$copyright" || fail "the copyright file does not carry LICENSE's notice ($notice)"
# The text follows the second "License: Expat", the first being the files' licence.
licence=$(awk '/^License: Expat$/ { n++; next } n == 2 { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' "$copyright")
[ "$licence" = "$(sed -n '/^Permission/,$p' "$src/LICENSE")" ] ||
    fail "the copyright file's licence text is not LICENSE's:
$licence"

# Depends is dpkg-shlibdeps' answer for the packaged binaries, word for word ...
mkdir -p "$work/shlibs/debian" && : >"$work/shlibs/debian/control"
computed=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$root/usr/bin/filtergrid" "$root/usr/bin/filterrow" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
[ -n "$computed" ] || fail "dpkg-shlibdeps gave no dependencies for the packaged binaries"
[ "$(field Depends)" = "$computed" ] || fail "Depends is \"$(field Depends)\", dpkg-shlibdeps says \"$computed\""
# ... and names the package of each library the binaries load: GLUT, GLU, GL (libglvnd's OpenGL
# and GLX, or its libGL), Xlib, the C library, and the C++ library if they need it.
needed=$(readelf -d "$root/usr/bin/filtergrid" "$root/usr/bin/filterrow" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
    sort -u)
for lib in 'libglut\.so' 'libGLU\.so' 'lib(GL|OpenGL)\.so' 'libX11\.so' 'libc\.so'; do
    grep -q -E "^$lib" <<<"$needed" || fail "the programs do not load a library matching $lib: $needed"
done
alternatives=" $(field Depends | sed 's/ *([^)]*)//g; s/[,|]/ /g') "
for lib in $needed; do
    case $lib in
        libc.so.* | libm.so.*) want=libc6 ;;
        libstdc++.so.*) want=libstdc++6 ;;
        libgcc_s.so.*) want=libgcc-s1 ;;
        libglut.so.*) want='libglut[0-9.]*|freeglut3' ;;
        libGLU.so.*) want='libglu1-mesa|libglu1' ;;
        libGL.so.*) want=libgl1 ;;
        libOpenGL.so.*) want=libopengl0 ;;
        libGLX.so.*) want=libglx0 ;;
        libX11.so.*) want=libx11-6 ;;
        *) want='' ;;
    esac
    if [ -z "$want" ]; then
        fail "no Debian package known here for $lib, which the programs load"
    elif ! grep -q -E " ($want) " <<<"$alternatives"; then
        fail "Depends names no package for $lib ($want)"
    fi
done

# The unpacked programs and the built ones, in turn on one private server, draw the same pictures.
filters_xvfb || exit 1
pid=''
trap '[ -n "$pid" ] && kill $pid 2>/dev/null' EXIT
# shows NAME BINARY: runs BINARY, captures its windows as NAME-*.png, ends it and says whether it
# had run until then and then ended.
shows() {
    local who=$1 binary=$2 rc
    filters_spawn "$binary" >"$work/$who.out" 2>"$work/$who.err"
    pid=$FILTERS_SPAWNED
    "$build/lab/commands/filters-capture" --out "$work" --prefix "$who" >"$work/$who.saved" ||
        { fail "$who: its windows could not be captured"; cat "$work/$who.err"; }
    kill -0 "$pid" 2>/dev/null || fail "$who ended before it was closed"
    kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    rc=$?
    kill -0 "$pid" 2>/dev/null && fail "$who did not end when told to"
    [ $rc -eq 143 ] || fail "$who ended with status $rc, not by the signal that told it to"
    pid=''
}
for program in filtergrid filterrow; do
    before=$status
    status=0
    shows "packaged-$program" "$root/usr/bin/$program"
    shows "built-$program" "$build/$program"
    pictures=$(sed "s|^$work/packaged-$program-||" "$work/packaged-$program.saved")
    [ -n "$pictures" ] || { fail "$program: no pictures of the packaged program's windows"; continue; }
    [ "$pictures" = "$(sed "s|^$work/built-$program-||" "$work/built-$program.saved")" ] ||
        fail "$program: the packaged program showed other windows than the built one"
    for picture in $pictures; do
        cmp -s "$work/packaged-$program-$picture" "$work/built-$program-$picture" ||
            fail "$program: $picture differs between the packaged program and the built one"
    done
    for stream in out err; do
        cmp -s "$work/packaged-$program.$stream" "$work/built-$program.$stream" ||
            fail "$program: the packaged program wrote to std$stream what the built one did not"
    done
    [ $status -eq 0 ] && echo "$program: packaged and built draw the same $(wc -w <<<"$pictures") pictures"
    status=$((status | before))
done

# Nothing new in /tmp once the server is gone.
kill "$FILTERS_XVFB_PID" 2>/dev/null
wait "$FILTERS_XVFB_PID" 2>/dev/null
left=$(diff <(echo "$in_tmp") <(filters_tmp_listing "$work" "$src" "$build"))
[ -z "$left" ] || fail "left in /tmp:
$left"

[ $status -eq 0 ] && echo "$name $version: lintian-clean, exactly the programs, pages, copyright and changelog, Depends as computed; the packaged programs draw as the built ones; nothing left in /tmp"
exit $status
