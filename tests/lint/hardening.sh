#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that a program was built hardened: PIE, full RELRO (read-only relocations bound at
# start), a stack protector and _FORTIFY_SOURCE's checked calls.
# usage: hardening.sh compile_commands.json program...
set -u
status=0
commands=$1
shift
# The stack protector guards only functions with local buffers, which the programs have none of,
# so it is checked on the compile lines of the programs' sources rather than in the binaries.
lines=$(grep '"command"' "$commands" | grep -E 'CMakeFiles/(filtercore|filtergrid|filterrow)\.dir/')
[ -n "$lines" ] || { echo "no compile lines for the programs' sources in $commands"; exit 1; }
if grep -v -q -- '-fstack-protector-strong' <<<"$lines"; then
    echo "a source of the programs is compiled without -fstack-protector-strong"
    status=1
fi
for program in "$@"; do
    headers=$(readelf -W -h -l -d "$program") || { echo "$program: readelf failed"; exit 1; }
    fail() { echo "$program: $1"; status=1; }
    grep -q 'Type: *DYN' <<<"$headers" || fail "not position independent (ELF type is not DYN)"
    grep -q 'FLAGS_1.*PIE' <<<"$headers" || fail "no PIE flag"
    grep -q 'GNU_RELRO' <<<"$headers" || fail "no RELRO segment"
    grep -Eq 'BIND_NOW|FLAGS.*NOW' <<<"$headers" || fail "RELRO is partial: no BIND_NOW"
    # The mipmap report goes through printf, which _FORTIFY_SOURCE turns into its checked form.
    symbols=$(readelf -W --dyn-syms "$program")
    grep -q '__printf_chk' <<<"$symbols" || fail "no fortified calls (__printf_chk): _FORTIFY_SOURCE missing"
    [ $status -eq 0 ] && echo "$program: PIE, full RELRO, fortified"
done
exit $status
