#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the shape of the built shared object: exactly two exports, no C++
# runtime in its NEEDED list, nothing that runs at load or pins it in memory,
# no floating-point instruction in its code, and, given VERSION, the text
# "tessolan VERSION" in its data.
# usage: check_library_shape.sh LIBRARY EMPTY_REFERENCE_LIBRARY [VERSION]
set -u
library=$1
reference=$2
version=${3:-}
status=0
fail() { echo "FAIL: $*"; status=1; }
# The target's binutils when cross-compiling (set by the build), else the host's.
NM=${NM:-nm}
READELF=${READELF:-readelf}
OBJDUMP=${OBJDUMP:-objdump}

exports=$("$NM" -D --defined-only "$library" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "initialize update " ] || fail "exports are '$exports', expected 'initialize update'"

needed=$("$READELF" -dW "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
for lib in $needed; do
  case $lib in
    libc.so.*|libm.so.*) ;;
    *) fail "needs $lib (only libc and libm are allowed)" ;;
  esac
done

"$READELF" -dW "$library" | grep -q NODELETE && fail "marked NODELETE: dlclose would not unload it"
"$READELF" -sW --dyn-syms "$library" | grep -q UNIQUE && fail "has STB_GNU_UNIQUE symbols, which pin it in memory"

section_size() {
  hex=$("$READELF" -SW "$1" | awk -v name="$2" '{ for (i = 1; i <= NF; i++) if ($i == name) { print $(i + 4); exit } }')
  echo $((0x${hex:-0}))
}
for section in .init_array .preinit_array; do
  size=$(section_size "$library" $section)
  base=$(section_size "$reference" $section)
  [ "$size" -le "$base" ] || fail "$section holds $size bytes, an empty library holds $base: something runs at load"
done

OBJDUMP=$OBJDUMP sh "$(dirname "$0")/check_no_float_instructions.sh" "$library" || status=1

if [ -n "$version" ]; then
  strings -a "$library" | grep -qx "tessolan $version" ||
    fail "no text 'tessolan $version' in the library (strings finds: $(strings -a "$library" | grep '^tessolan ' | tr '\n' ' '))"
fi

if [ $status -eq 0 ]; then
  echo "ok: exports '$exports', needs '${needed:-nothing}', no load-time code${version:+, version text 'tessolan $version'}"
fi
exit $status
