#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that an ELF host program, as built or as installed and stripped,
# carries the hardening it is built with: the C library's checked calls
# (it calls some __*_chk function, which _FORTIFY_SOURCE substitutes for
# the plain ones), the stack protector's canary (__stack_chk_fail), a
# position-independent executable, read-only relocations bound at load
# (GNU_RELRO, BIND_NOW) and a stack that is not executable.
# usage: check_host_hardening.sh HOST   (NM and READELF may name the target's binutils;
#   CHECKED_CALLS=unsure for a compiler that substitutes checked calls only
#   where it knows a buffer's size, so that a fortified program may call none)
set -u
host=$1
status=0
fail() { echo "FAIL: $host: $*"; status=1; }
NM=${NM:-nm}
READELF=${READELF:-readelf}

header=$("$READELF" -hW "$host") || { echo "FAIL: cannot read $host"; exit 1; }
dynamic=$("$READELF" -dW "$host")
program_headers=$("$READELF" -lW "$host")
imports=$("$NM" -D --undefined-only "$host" | awk '{ sub(/@.*/, "", $NF); print $NF }')

checked=$(printf '%s\n' "$imports" | grep -E '^__[a-z0-9_]+_chk$' | grep -vx __stack_chk_fail | tr '\n' ' ')
if [ -z "$checked" ]; then
  if [ "${CHECKED_CALLS:-required}" = unsure ]; then
    checked="none, which this compiler may leave"
  else
    fail "calls no checked C library function (__*_chk): built without _FORTIFY_SOURCE"
  fi
fi
printf '%s\n' "$imports" | grep -qx __stack_chk_fail || fail "has no stack protector (no call of __stack_chk_fail)"
printf '%s\n' "$header" | grep -Eq '^ *Type: +DYN' && printf '%s\n' "$dynamic" | grep -Eq '\(FLAGS_1\).*PIE' ||
  fail "not a position-independent executable ($(printf '%s\n' "$header" | sed -n 's/^ *Type: *//p'))"
printf '%s\n' "$program_headers" | grep -q '^ *GNU_RELRO ' || fail "no read-only relocations segment (GNU_RELRO)"
printf '%s\n' "$dynamic" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "not bound at load (BIND_NOW)"
stack=$(printf '%s\n' "$program_headers" | awk '$1 == "GNU_STACK" { print $(NF - 1) }')
[ "$stack" = "RW" ] || fail "the stack is '${stack:-unmarked}', expected RW (not executable)"

[ $status -ne 0 ] || echo "ok: $host: checked calls ($checked), stack protector, PIE, RELRO, BIND_NOW, stack not executable"
exit $status
