#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the shape of a DLL as users get it (built, or installed and
# stripped): exactly the two undecorated exports; no import, no entry
# point, no thread-local storage directory and no constructor table, so
# that the loader runs none of its code at load, on a thread's start or
# exit, or at unload; relocatable at a random base (64-bit addresses on
# x64 and ARM64), data never executable, no section both writable and
# executable, and on x86 no exception handlers (NO_SEH); on x64 and ARM64
# unwind data, so that Windows can unwind through the block to a host's
# exception handler; no aligned vector move to or from the stack that
# the stack's alignment does not allow (Windows aligns a thread's stack to
# 16 bytes at most, 4 on x86); and no floating-point instruction in its
# code. Given HOST_EXE, checks that program's hardening too: relocatable
# (marked so, and carrying the base relocations that let the loader move
# it), with 64-bit addresses on x64, data never executable, no section both
# writable and executable, on x86 able to use more than 2 GiB, and, where
# its symbols are left (not stripped), built with the stack protector (its
# failure handler __stack_chk_fail linked in). A PE host shows no trace of
# _FORTIFY_SOURCE to check: MinGW-w64 links no checked calls into it.
# usage: check_dll_shape.sh DLL [HOST_EXE]
#   OBJDUMP may name the target's objdump: GNU's (MinGW-w64's, for x64 and
#   x86) or LLVM's (for ARM64 too, with READOBJ naming llvm-readobj)
set -u
dll=$1
host=${2:-}
OBJDUMP=${OBJDUMP:-objdump}
READOBJ=${READOBJ:-llvm-readobj-14}
status=0
fail() { echo "FAIL: $*"; status=1; }

headers=$("$OBJDUMP" -p "$dll") || { echo "FAIL: cannot read $dll"; exit 1; }
sixty_four=$(printf '%s\n' "$headers" | grep -q '^Magic[[:space:]]*020b' && echo yes || echo no)

# GNU objdump lists the names under "[Ordinal/Name Pointer] Table"; LLVM's
# lists "Ordinal RVA Name" rows under "Export Table:" (an unnamed row is
# an ordinal slot with no function).
exports=$(printf '%s\n' "$headers" | awk '
  /\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
  /^ *Ordinal +RVA +Name/ { llvm_table = 1; next }
  (table || llvm_table) && NF == 0 { table = llvm_table = 0 }
  table { print $NF }
  llvm_table && NF == 3 { print $3 }' | sort | tr '\n' ' ')
[ "$exports" = "initialize update " ] || fail "$dll: exports are '$exports', expected 'initialize update'"

if "$OBJDUMP" --version | grep -q LLVM; then llvm=yes; else llvm=no; fi
if [ $llvm = yes ]; then
  imports=$("$READOBJ" --coff-imports "$dll" | awk '/^ *(Import|DelayImport) \{/ { block = 1 } block && $1 == "Name:" { print $2; block = 0 }' | tr '\n' ' ')
else
  imports=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
fi
[ -z "$imports" ] || fail "$dll: imports from $imports: it must import nothing"
# The data directories: "Entry N <address> <size> <name>".
directory_size() { printf '%s\n' "$headers" | awk -v n="$1" '$1 == "Entry" && $2 == n { print $4 }'; }

entry=$(printf '%s\n' "$headers" | awk '$1 == "AddressOfEntryPoint" { print $2 }')
case $entry in
  *[!0]*|"") fail "$dll: has an entry point ($entry), which the loader calls at load, thread start and exit, and unload" ;;
esac
# The data directory: "Entry 9 <address> <size> Thread Storage Directory".
tls=$(directory_size 9)
case $tls in
  *[!0]*|"") fail "$dll: has a thread-local storage directory (size '$tls'), whose callbacks run on every thread's start and exit" ;;
esac

section_headers=$("$OBJDUMP" -h "$dll")
for section in .ctors .dtors .CRT .tls; do
  printf '%s\n' "$section_headers" | awk -v name="$section" '$2 == name { found = 1 } END { exit !found }' &&
    fail "$dll: has a $section section"
done
# objdump -h prints a section's flags on the line after its name; code
# without READONLY is writable and executable.
writable_code_of() { # SECTION_HEADERS
  printf '%s\n' "$1" | awk '
    $1 ~ /^[0-9]+$/ { name = $2; next }
    name != "" && /CODE/ && !/READONLY/ { print name } { name = "" }' | tr '\n' ' '
}
if [ $llvm = yes ]; then
  # LLVM's objdump prints no flags: the section characteristics, from llvm-readobj.
  writable_code=$("$READOBJ" --sections "$dll" | awk '
    $1 == "Name:" { name = $2 }
    /IMAGE_SCN_MEM_EXECUTE/ { executable[name] = 1 }
    /IMAGE_SCN_MEM_WRITE/ { writable[name] = 1 }
    END { for (n in executable) if (n in writable) print n }' | tr '\n' ' ')
else
  writable_code=$(writable_code_of "$section_headers")
fi
[ -z "$writable_code" ] || fail "$dll: sections both writable and executable: $writable_code"

# No table of code pointers in a writable section: the slots the base
# relocations name that point into code must lie in read-only sections, or
# stand alone (the block's current update plan, which initialize sets).
# Two such slots side by side in .data are a table (a kernel set, the
# plans) that a stray write could turn into a call anywhere; MinGW's
# auto-import link script put them there.
writable_sections=$(printf '%s\n' "$section_headers" | awk '
  $1 ~ /^[0-9]+$/ { name = $2; next }
  name != "" && /CONTENTS/ && !/READONLY/ { print name } { name = "" }')
word_functions=$(cat "$(dirname "$0")/little_endian_words.awk")
code_pointer_table=$( {
    printf '%s\n' "$headers" | grep '^ImageBase'
    printf '%s\n' "$section_headers"
    echo "== contents"; for section in $writable_sections; do "$OBJDUMP" -s -j "$section" "$dll"; done
    echo "== headers"; printf '%s\n' "$headers"
  } | awk "$word_functions"'
  # Addresses are kept relative to the image base, so that they stay small
  # enough for awk to use as array keys exactly.
  $1 == "==" { part = $2; next }
  $1 == "ImageBase" { base = hex($2); next }
  part == "" && $1 ~ /^[0-9]+$/ { name = $2; size = $3; address = hex($4) - base; next }
  part == "" && name != "" {
    if (/CODE/) { code_from[++code] = address; code_to[code] = address + hex(size) }
    if (!/READONLY/) { writable_from[++writable] = address; writable_to[writable] = address + hex(size) }
    name = ""; next
  }
  part == "contents" && $1 ~ /^[0-9a-f]+$/ && NF >= 2 {
    at = hex($1) - base
    for (i = 2; i <= 5 && $i ~ /^[0-9a-f]+$/; i++)
      for (j = 1; j < length($i); j += 2) byte[at++] = substr($i, j, 2)
  }
  part == "headers" && $1 == "reloc" && ($NF == "DIR64" || $NF == "HIGHLOW") {
    rva = $(NF - 1); gsub(/[][]/, "", rva); at = hex(rva)
    inside = 0
    for (i = 1; i <= writable; i++) if (at >= writable_from[i] && at < writable_to[i]) inside = 1
    if (!inside) next
    width = ($NF == "DIR64") ? 8 : 4
    target = slot(at, width) - base
    for (i = 1; i <= code; i++)
      if (target >= code_from[i] && target < code_to[i]) { slots[at] = 1; if (slots[at - width]) print rva }
  }')
[ -z "$code_pointer_table" ] ||
  fail "$dll: code pointers side by side in a writable section, a table (at RVA $(printf '%s\n' "$code_pointer_table" | head -n 3 | tr '\n' ' ')...)"

characteristics() { # HEADERS: the DllCharacteristics flags, one a line
  printf '%s\n' "$1" | awk '
    $1 == "DllCharacteristics" { flags = 1; next }
    flags && /^\t\t/ { print $1; next }
    { flags = 0 }'
}
wanted="DYNAMIC_BASE NX_COMPAT"
if [ "$sixty_four" = yes ]; then wanted="$wanted HIGH_ENTROPY_VA"; else wanted="$wanted NO_SEH"; fi
flags=$(characteristics "$headers")
for flag in $wanted; do
  printf '%s\n' "$flags" | grep -qx "$flag" || fail "$dll: not marked $flag (marked: $(echo $flags))"
done

# x64 calls with the stack on 16 bytes, so an aligned move of a 16-byte
# register to a frame slot is sound (the MSVC ABI saves xmm6-xmm15 so);
# wider ones, and any on x86, are not. ARM64 keeps its stack on 16 bytes
# and its loads and stores need no alignment.
machine=$(printf '%s\n' "$headers" | sed -n 's/.*file format //p' | head -n 1)
case $machine in
  *arm64*|*aarch64*) stack_moves="" ;;
  *)
    if [ "$sixty_four" = yes ]; then too_wide='%[yz]mm'; else too_wide='%[xyz]mm'; fi
    stack_moves=$("$OBJDUMP" -d --no-show-raw-insn "$dll" |
      grep -E '[[:space:]]v?mov(aps|apd|dqa|dqa32|dqa64)[a-z]*[[:space:]].*\(%(rsp|esp|rbp|ebp)' |
      grep -E "$too_wide" | head -n 5) ;;
esac
[ -z "$stack_moves" ] || fail "$dll: aligned vector moves on the stack wider than its alignment:
$stack_moves"
if [ "$sixty_four" = yes ]; then
  case $(directory_size 3) in
    *[!0]*) ;;
    *) fail "$dll: has no unwind data (exception directory): Windows cannot unwind through its functions" ;;
  esac
fi

OBJDUMP=$OBJDUMP sh "$(dirname "$0")/check_no_float_instructions.sh" "$dll" || status=1

if [ -n "$host" ]; then
  host_headers=$("$OBJDUMP" -p "$host") || { echo "FAIL: cannot read $host"; exit 1; }
  host_wanted="DYNAMIC_BASE NX_COMPAT"
  [ "$sixty_four" = yes ] && host_wanted="$host_wanted HIGH_ENTROPY_VA"
  flags=$(characteristics "$host_headers")
  for flag in $host_wanted; do
    printf '%s\n' "$flags" | grep -qx "$flag" || fail "$host: not marked $flag (marked: $(echo $flags))"
  done
  printf '%s\n' "$host_headers" | sed -n '/^Characteristics/,/^$/p' | grep -q 'large address aware' ||
    fail "$host: not large-address-aware"
  # "Entry 5 <address> <size> Base Relocation Directory".
  relocations=$(printf '%s\n' "$host_headers" | awk '$1 == "Entry" && $2 == "5" { print $4 }')
  case $relocations in
    *[!0]*) ;;
    *) fail "$host: no base relocations, so the loader cannot move it whatever DYNAMIC_BASE says" ;;
  esac
  writable_code=$(writable_code_of "$("$OBJDUMP" -h "$host")")
  [ -z "$writable_code" ] || fail "$host: sections both writable and executable: $writable_code"
  host_symbols=$("$OBJDUMP" -t "$host" 2>/dev/null | awk '{ print $NF }')
  if printf '%s\n' "$host_symbols" | grep -q '^_*main$'; then
    printf '%s\n' "$host_symbols" | grep -Eq '^_?__stack_chk_fail$' ||
      fail "$host: has no __stack_chk_fail: built without the stack protector"
  fi
fi

if [ $status -eq 0 ]; then
  echo "ok: $dll: exports '$exports', imports nothing, no entry point, no TLS directory, marked $(echo $wanted)${host:+; $host hardened}"
fi
exit $status
