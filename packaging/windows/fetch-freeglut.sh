#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fetches and unpacks Debian's freeglut source package into DESTDIR with a private apt: its own
# sources list (deb-src for the machine's own deb entries), state, cache and configuration, all in
# DESTDIR, so nothing of the machine's apt changes. Status 1 with a message when it cannot be had.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: fetch-freeglut.sh DESTDIR
Fetches Debian's freeglut source package through apt, with a sources list made from this machine's
own apt entries (deb-src for the same archives, suites and components) and apt's state and cache
inside DESTDIR, and unpacks it to DESTDIR/source. Prints the unpacked folder on the last line.
  PACKAGE=NAME      another source package (default freeglut)
EOF
}

if [ $# -ne 1 ] || [ "$1" = --help ] || [ "$1" = -h ]; then
    usage
    [ $# -eq 1 ] && exit 0
    exit 2
fi
package=${PACKAGE:-freeglut}
mkdir -p "$1"
dest=$(cd "$1" && pwd -P)
apt=$dest/apt
unpacked=$dest/source

fail() {
    echo "fetch-freeglut.sh: $*" >&2
    exit 1
}

for tool in apt-get apt-config dpkg-source; do
    command -v "$tool" >/dev/null 2>&1 ||
        fail "no $tool here, so Debian's $package source cannot be fetched (dpkg-dev brings dpkg-source)"
done

# Already there from an earlier run: the stamp is written last.
if [ -f "$dest/fetched" ] && [ -d "$unpacked" ]; then
    echo "$unpacked"
    exit 0
fi
rm -rf "$apt" "$unpacked" "$dest/fetched"
mkdir -p "$apt/sources.list.d" "$apt/apt.conf.d" "$apt/state/lists/partial" \
    "$apt/cache/archives/partial" "$apt/log" "$apt/home" "$apt/download"

# Where this machine's apt keeps its lists of archives, as apt itself says.
list='' parts=''
eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"

# The one-line form: each "deb" line once more as "deb-src"; other lines are left out.
from_list() {
    sed -n -E 's/^[[:space:]]*deb([[:space:]]+)/deb-src\1/p' "$1"
}

# The deb822 form: each stanza whose Types holds "deb" and that is not switched off, with
# "deb-src" as its only type.
from_sources() {
    awk '
        function flush() {
            if (n > 0 && deb && !off) {
                for (i = 1; i <= n; i++) print lines[i]
                print ""
            }
            n = 0; deb = 0; off = 0
        }
        /^[[:space:]]*$/ { flush(); next }
        /^#/ { next }
        tolower($1) == "types:" {
            for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1
            lines[++n] = "Types: deb-src"
            next
        }
        tolower($1) == "enabled:" && tolower($2) == "no" { off = 1 }
        { lines[++n] = $0 }
        END { flush() }
    ' "$1"
}

made=0
if [ -n "$list" ] && [ -f "$list" ]; then
    from_list "$list" >"$apt/sources.list"
    [ -s "$apt/sources.list" ] && made=1
fi
: >>"$apt/sources.list"
if [ -n "$parts" ] && [ -d "$parts" ]; then
    for f in "$parts"/*.list "$parts"/*.sources; do
        [ -f "$f" ] || continue
        name=$(basename "$f")
        case $f in
            *.list) from_list "$f" >"$apt/sources.list.d/$name" ;;
            *.sources) from_sources "$f" >"$apt/sources.list.d/$name" ;;
        esac
        if [ -s "$apt/sources.list.d/$name" ]; then made=1; else rm -f "$apt/sources.list.d/$name"; fi
    done
fi
[ "$made" -eq 1 ] || fail "this machine's apt names no Debian archive, so $package's source cannot be fetched"

# The machine's own settings (a proxy, a snapshot archive's dates) are kept; the hooks some of them
# add, which would act on the machine's own caches and services, are cleared last.
confparts=''
eval "$(apt-config shell confparts Dir::Etc::parts/d)"
if [ -n "$confparts" ] && [ -d "$confparts" ]; then
    for f in "$confparts"/*; do
        case $(basename "$f") in
            *[!A-Za-z0-9_.-]* | *.dpkg-* | *.ucf-* | *~) ;;
            # Readable and writable by whoever builds: a read-only file of the machine's would
            # leave the build folder one its owner cannot clean or check.
            *) [ -f "$f" ] && install -m 644 -- "$f" "$apt/apt.conf.d/" ;;
        esac
    done
fi
cat >"$apt/apt.conf" <<EOF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::Etc::Parts "$apt/apt.conf.d";
Dir::Etc::Main "$apt/main.conf";
Dir::State "$apt/state";
Dir::State::Lists "$apt/state/lists";
Dir::Cache "$apt/cache";
Dir::Log "$apt/log";
EOF
main=''
eval "$(apt-config shell main Dir::Etc::main/f)"
if [ -n "$main" ] && [ -f "$main" ]; then cp "$main" "$apt/main.conf"; else : >"$apt/main.conf"; fi
cat >>"$apt/main.conf" <<EOF
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
#clear DPkg::Pre-Invoke;
#clear DPkg::Post-Invoke;
#clear DPkg::Pre-Install-Pkgs;
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::State "$apt/state";
Dir::State::Lists "$apt/state/lists";
Dir::Cache "$apt/cache";
Dir::Log "$apt/log";
APT::Sandbox::User "root";
EOF
export APT_CONFIG=$apt/apt.conf
# dpkg-source checks the package's signature with gpgv, which looks for keys in the home folder.
export HOME=$apt/home

log=$apt/log/fetch.log
if ! apt-get update -q >"$log" 2>&1; then
    cat "$log" >&2
    fail "apt could not read the source lists of this machine's archives"
fi
# apt says W: for an archive it could not reach; with nothing read at all there is no source.
if ! (cd "$apt/download" && apt-get source -q --download-only "$package" >>"$log" 2>&1); then
    # apt's errors, less its advice to add deb-src lines, which this list has.
    sed -n -e '/deb-src/d' -e '/^W: Some index files/d' -e 's/^[EW]: /  /p' "$log" >&2
    fail "Debian's $package source package could not be had from this machine's archives"
fi
dsc=$(find "$apt/download" -maxdepth 1 -name "${package}_*.dsc" | head -n 1)
[ -n "$dsc" ] || fail "apt fetched no .dsc for $package"
if ! dpkg-source -x "$dsc" "$unpacked" >>"$log" 2>&1; then
    cat "$log" >&2
    fail "the $package source package would not unpack"
fi
# The archives' source lists (some 20 MB) are of no further use.
rm -rf "$apt/state" "$apt/cache"
basename "$dsc" .dsc >"$dest/fetched"
echo "fetch-freeglut.sh: $(basename "$dsc" .dsc) unpacked" >&2
echo "$unpacked"
