#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the shape of the built DLL: exactly the two undecorated exports,
# imports from system DLLs only (no MinGW runtime DLLs, which users lack),
# no more constructors than an empty DLL built the same way, and no aligned
# vector move to or from the stack (Windows aligns the stack to 16 bytes at
# most, 4 on x86, so such a move can fault), and no floating-point
# instruction in its code.
# usage: check_dll_shape.sh DLL EMPTY_REFERENCE_DLL   (OBJDUMP may name the target's objdump)
set -u
dll=$1
reference=$2
OBJDUMP=${OBJDUMP:-objdump}
status=0
fail() { echo "FAIL: $*"; status=1; }

headers=$("$OBJDUMP" -p "$dll") || { echo "FAIL: cannot read $dll"; exit 1; }

exports=$(printf '%s\n' "$headers" | awk '
  /\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
  table && NF == 0 { table = 0 }
  table { print $NF }' | sort | tr '\n' ' ')
[ "$exports" = "initialize update " ] || fail "exports are '$exports', expected 'initialize update'"

imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
for lib in $imports; do
  case $(printf '%s' "$lib" | tr 'A-Z' 'a-z') in
    kernel32.dll|msvcrt.dll|ucrtbase.dll|api-ms-win-crt-*.dll) ;;
    *) fail "imports $lib (only system DLLs are allowed)" ;;
  esac
done

section_size() {
  hex=$("$OBJDUMP" -h "$1" | awk -v name="$2" '$2 == name { print $3; exit }')
  echo $((0x${hex:-0}))
}
for section in .ctors .CRT; do
  size=$(section_size "$dll" $section)
  base=$(section_size "$reference" $section)
  [ "$size" -le "$base" ] || fail "$section holds $size bytes, an empty DLL holds $base: something runs at load"
done

stack_moves=$("$OBJDUMP" -d --no-show-raw-insn "$dll" |
  grep -E '[[:space:]]v?mov(aps|apd|dqa|dqa32|dqa64)[[:space:]].*\(%(rsp|esp|rbp|ebp)' | head -n 5)
[ -z "$stack_moves" ] || fail "aligned vector moves on the stack:
$stack_moves"

OBJDUMP=$OBJDUMP sh "$(dirname "$0")/check_no_float_instructions.sh" "$dll" || status=1

if [ $status -eq 0 ]; then
  echo "ok: exports '$exports', imports '$imports', no load-time code, no aligned vector moves on the stack"
fi
exit $status
