#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web's commands as a user meets them, on the build folder given, built already: tools/package
# --web puts into the folder --out names one zip that unpacks to a folder holding the site whole,
# byte for byte; tools/run --web serves that site on loopback at the address it prints (the page,
# the wasm with the type a browser compiles it under, nothing outside the site, no folder listing,
# nothing but GET and HEAD) until Ctrl-C ends it, and ends with nothing of it left; on a port
# another server holds it says so and ends, claiming to serve nothing.
# usage: commands.sh source-dir build-dir
set -u
src=$1
build=$2
# shellcheck source=tests/support/lib.sh
source "$(dirname "$(readlink -f "$0")")/../support/lib.sh"
work=''
filters_workdir work filters-web-commands
status=0
# The site and the Node.js the build found, as its configuration says them.
configured() { sed -n "s/^$1: //p" "$build/filters-parts.txt" 2>/dev/null; }
site=$(configured "web site")
node=$(configured "web node")
if [ -z "$site" ] || [ -z "$node" ]; then
    echo "$build has no web part configured (web site, web node in its filters-parts.txt)"
    exit 1
fi
fail() {
    echo "$*"
    status=1
}

# The package: one zip, its one folder the site.
out=$work/out
FILTERS_BUILD=$build "$src/tools/package" --web --out "$out" >"$work/package.said" 2>&1 ||
    { echo "tools/package --web:"; cat "$work/package.said"; exit 1; }
zip=$(sed -n 's/^Package: //p' "$work/package.said")
if [ ! -f "$zip" ] || [ "$(dirname "$zip")" != "$(cd "$out" && pwd -P)" ]; then
    echo "no zip in $out:"
    cat "$work/package.said"
    exit 1
fi
case $zip in *.zip) ;; *) fail "the package $zip is not a zip" ;; esac
grep -q "static web server" "$work/package.said" || fail "tools/package --web does not say how to serve it"
mkdir -p "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
folders=$(find "$work/unpacked" -mindepth 1 -maxdepth 1)
if [ "$(wc -l <<<"$folders")" -ne 1 ] || [ ! -d "$folders" ]; then
    fail "the zip holds more than one folder: $folders"
else
    diff -r "$site" "$folders" >"$work/diff" 2>&1 || { fail "the zip's folder is not the site:"; cat "$work/diff"; }
    for f in index.html page.js switches.js page.css filtergrid.js filtergrid.wasm filterrow.js filterrow.wasm lab.js lab.wasm \
        LICENSE.txt LICENSE-emscripten.txt; do
        [ -s "$folders/$f" ] || fail "the site has no $f"
    done
fi

# The server, started as a user does, in a process group of its own that Ctrl-C reaches whole.
setpriv --pdeathsig KILL -- env --default-signal=INT setsid env FILTERS_BUILD="$build" "$src/tools/run" --web \
    >"$work/run.out" 2>"$work/run.err" &
run=$!
address=''
for _ in $(seq 600); do
    address=$(grep -m 1 '^http://127\.0\.0\.1:[0-9]*/$' "$work/run.out")
    [ -n "$address" ] && break
    kill -0 $run 2>/dev/null || break
    sleep 0.1
done
if [ -z "$address" ]; then
    fail "tools/run --web printed no address:"
    cat "$work/run.out" "$work/run.err"
else
    grep -q "Ctrl-C" "$work/run.err" || fail "tools/run --web does not say how to stop it"
    grep -q -F "Serving the page of filtergrid and filterrow from $(cd "$site" && pwd -P) on loopback" "$work/run.err" ||
        fail "tools/run --web does not say what it serves"
    # What the server answers: status and type, for a path, a method.
    # shellcheck disable=SC2016  # the script of node's own
    ask='const [url, method] = process.argv.slice(1);
         fetch(url, { method, redirect: "manual" }).then(async (r) => {
             const body = Buffer.from(await r.arrayBuffer());
             console.log(r.status, r.headers.get("content-type"), body.length);
         }, (e) => { console.log("failed", e.message); });'
    # path | method | status and type wanted
    cases=(
        "|GET|200 text/html; charset=utf-8"
        "index.html|HEAD|200 text/html; charset=utf-8"
        "filtergrid.wasm|GET|200 application/wasm"
        "lab.js|GET|200 text/javascript; charset=utf-8"
        "index.html|POST|405 "
        "nothing.html|GET|404 "
        "../../../../etc/passwd|GET|404 "
        "%2e%2e/%2e%2e/%2e%2e/etc/passwd|GET|404 "
        "..%2f..%2f..%2fetc%2fpasswd|GET|404 "
        "%00|GET|404 "
    )
    for c in "${cases[@]}"; do
        IFS='|' read -r path method want <<<"$c"
        said=$("$node" -e "$ask" "$address$path" "$method")
        [[ $said == "$want"* ]] || fail "$method /$path: answered \"$said\", not \"$want...\""
    done
    # The whole file, as it lies in the site.
    said=$("$node" -e "$ask" "${address}filtergrid.wasm" GET)
    [ "${said##* }" = "$(stat -c %s "$site/filtergrid.wasm")" ] || fail "filtergrid.wasm came whole: $said"
    # A second server asked for the port the first holds: it says so and ends, claiming nothing.
    port=${address##*:}
    port=${port%/}
    timeout "$(filters_scaled 120)" env FILTERS_BUILD="$build" "$src/tools/run" --web --port "$port" \
        >"$work/taken.out" 2>"$work/taken.err" </dev/null
    rc=$?
    [ $rc -eq 1 ] || fail "tools/run --web on a port taken: status $rc, not 1"
    grep -q "cannot listen on 127.0.0.1:$port (EADDRINUSE)" "$work/taken.err" ||
        fail "tools/run --web on a port taken did not say so"
    if grep -q "Serving" "$work/taken.err" || [ -s "$work/taken.out" ]; then
        fail "tools/run --web on a port taken claimed to serve:"
        cat "$work/taken.out" "$work/taken.err"
    fi
fi
# Ctrl-C, to the group as a terminal sends it: the server ends, and nothing of it is left.
started=$(filters_descendants $run)
kill -INT -- -$run 2>/dev/null
wait $run
rc=$?
[ $rc -ne 0 ] || fail "tools/run --web ended with status 0 on Ctrl-C"
# The work folder's janitor goes a moment after the server, once it has removed the folder.
left=''
for _ in $(seq "$(filters_scaled 30)"); do
    left=''
    for p in $started; do
        if kill -0 "$p" 2>/dev/null; then left+=" $p"; fi
    done
    [ -z "$left" ] && break
    sleep 0.1
done
for p in $left; do
    fail "still running after Ctrl-C: $p ($(cat /proc/"$p"/comm 2>/dev/null))"
    kill -KILL "$p" 2>/dev/null
done
[ $status -eq 0 ] && echo "the package is the site, and tools/run --web serves it and stops on Ctrl-C"
exit $status
