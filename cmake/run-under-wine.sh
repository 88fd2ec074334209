#!/bin/sh
# Runs a Windows program under Wine with a Wine prefix of the project's own
# (made on first use, once, even when tests start in parallel) and Wine's
# own messages silenced.
set -eu
: "${WINEPREFIX:=${TMPDIR:-/tmp}/tessolan-wine-$(id -u)}"
export WINEPREFIX WINEDEBUG=-all
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  flock "$WINEPREFIX.lock" sh -c "[ -f '$WINEPREFIX/system.reg' ] || '$wine' wineboot -i >/dev/null 2>&1" || true
fi
exec "$wine" "$@"
