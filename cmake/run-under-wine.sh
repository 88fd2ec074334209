#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a Windows program under Wine: x86 programs with Wine's 32-bit loader
# in a 32-bit prefix, x64 programs with the 64-bit loader in a 64-bit one.
# Each prefix is the project's own, made on first use (once, even when tests
# start in parallel), and Wine's own messages are silenced.
# usage: run-under-wine.sh PROGRAM.exe [ARGUMENTS...]
set -eu
export WINEDEBUG=-all

# The machine field of the program's PE header: 014c is x86.
machine() {
  [ -f "$1" ] || return 0
  offset=$(od -An -j 60 -N 4 -t u4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$offset" ] && od -An -j $((offset + 4)) -N 2 -t x2 "$1" 2>/dev/null | tr -d ' '
}

if [ "$(machine "${1:-}")" = "014c" ]; then
  : "${WINEPREFIX:=${TMPDIR:-/tmp}/tessolan-wine32-$(id -u)}"
  export WINEARCH=win32
  wine=/usr/lib/wine/wine
  [ -x "$wine" ] || wine=$(command -v wine)
else
  : "${WINEPREFIX:=${TMPDIR:-/tmp}/tessolan-wine-$(id -u)}"
  wine=/usr/lib/wine/wine64
  [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
fi
export WINEPREFIX
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  flock "$WINEPREFIX.lock" sh -c "[ -f '$WINEPREFIX/system.reg' ] || '$wine' wineboot -i </dev/null >/dev/null 2>&1" || true
fi
# Debian's wineserver wrapper starts the server with no persistence, so that
# it exits after every test and starts again for the next; a program that
# meets it on its way out may fail to start or crash. A server that waits a
# minute for its next client serves a whole suite (one already running
# makes this one exit at once).
server=/usr/lib/wine/wineserver
[ -x "$server" ] || server=$(command -v wineserver || echo true)
"$server" -p60 >/dev/null 2>&1 || :
# On a busy machine Wine itself, not the program, now and then dies of a
# segmentation fault as it tears a process down (seen after every test had
# passed), or fails before the program starts, with status 1 and not a byte
# of output. A program's own crash ends it with an exception code instead
# (0xc0000005, status 5), and every program here says something when it
# fails, so those two are the environment's: run the program once more, on
# the same input, pass on only the output of the run that counts, and note
# the rerun beside the prefix. A fault of the program's own fails again.
if [ -t 0 ] || [ -t 1 ]; then
  exec "$wine" "$@"
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessolan-wine-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 143' TERM INT HUP
cat > "$scratch/in" 2>/dev/null || :
for attempt in 1 2; do
  status=0
  "$wine" "$@" < "$scratch/in" > "$scratch/out" 2> "$scratch/err" || status=$?
  [ "$attempt" -eq 1 ] || break
  if [ "$status" -eq 139 ]; then
    what="died of SIGSEGV"
  elif [ "$status" -ne 0 ] && [ ! -s "$scratch/out" ] && [ ! -s "$scratch/err" ]; then
    what="ended with status $status and no output"
  else
    break
  fi
  echo "$(date -u +%FT%TZ) Wine $what running $*; ran it again" >> "$WINEPREFIX.reruns"
done
cat "$scratch/out"
cat "$scratch/err" >&2
exit "$status"
