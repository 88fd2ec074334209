#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the shape of a shared object as users get it (built, or installed
# and stripped): exactly two exports; no library needed, no symbol left for
# the loader to find and nothing the loader runs at load or unload, so that
# no runtime came along; nothing that pins it in memory; code marked for
# control-flow protection on x86 and aarch64, with every address of its
# code that it takes landing on a landing pad; read-only data outside the
# executable segment, relocations read-only and bound at load, a stack
# that is not executable; no floating-point instruction in its code; and,
# given VERSION, the text "tessolan VERSION" in its data.
# usage: check_library_shape.sh LIBRARY [VERSION]
#   (NM, READELF and OBJDUMP may name the target's binutils)
set -u
library=$1
version=${2:-}
status=0
fail() { echo "FAIL: $library: $*"; status=1; }
NM=${NM:-nm}
READELF=${READELF:-readelf}
OBJDUMP=${OBJDUMP:-objdump}

dynamic=$("$READELF" -dW "$library") || { echo "FAIL: cannot read $library"; exit 1; }
program_headers=$("$READELF" -lW "$library")
sections=$("$READELF" -SW "$library")

exports=$("$NM" -D --defined-only "$library" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "initialize update " ] || fail "exports are '$exports', expected 'initialize update'"

needed=$(printf '%s\n' "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
[ -z "$needed" ] || fail "needs $needed: it must need no library"
undefined=$("$NM" -D --undefined-only "$library" | awk '{print $NF}' | tr '\n' ' ')
[ -z "$undefined" ] || fail "leaves undefined symbols for the loader: $undefined"
for tag in INIT FINI INIT_ARRAY FINI_ARRAY PREINIT_ARRAY; do
  printf '%s\n' "$dynamic" | grep -q "($tag)" && fail "has a dynamic entry $tag, whose code the loader runs at load or unload"
done
for section in .init .fini .init_array .fini_array .preinit_array .ctors .dtors; do
  printf '%s\n' "$sections" | grep -q "[[:space:]]$section[[:space:]]" && fail "has a $section section"
done

printf '%s\n' "$dynamic" | grep -q NODELETE && fail "marked NODELETE: dlclose would not unload it"
"$READELF" -sW --dyn-syms "$library" | grep -q UNIQUE && fail "has STB_GNU_UNIQUE symbols, which pin it in memory"

printf '%s\n' "$dynamic" | grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "not bound at load (BIND_NOW)"
printf '%s\n' "$program_headers" | grep -q '^ *GNU_RELRO ' || fail "no read-only relocations segment (GNU_RELRO)"
stack=$(printf '%s\n' "$program_headers" | awk '$1 == "GNU_STACK" { print $(NF - 1) }')
[ "$stack" = "RW" ] || fail "the stack is '${stack:-unmarked}', expected RW (not executable)"

# No table of code pointers stays writable after load: the slots the
# loader relocates to point into an executable segment must lie in RELRO,
# or stand alone (the block's current update plan, which initialize sets).
# Two such slots side by side outside RELRO are a table (a kernel set, the
# plans) that a stray write could turn into a call anywhere. A relocation
# gives its target as its addend (RELA), or in the slot itself (REL,
# 32-bit x86 and ARM): the writable sections are read for those.
pointer_size=$("$READELF" -hW "$library" | awk '$1 == "Class:" { print ($2 == "ELF64") ? 8 : 4 }')
writable_sections=$(printf '%s\n' "$sections" | awk '
  /^ *\[ *[0-9]+\]/ { sub(/^ *\[ *[0-9]+\] */, ""); if ($2 != "NOBITS" && $7 ~ /W/) print $1 }')
word_functions=$(cat "$(dirname "$0")/little_endian_words.awk")
code_pointer_table=$( {
    printf '%s\n' "$program_headers"
    echo "== contents"; for section in $writable_sections; do "$READELF" -x "$section" "$library" 2>/dev/null; done
    echo "== relocations"; "$READELF" -rW "$library"
  } | awk -v size="$pointer_size" "$word_functions"'
  $1 == "==" { part = $2; next }
  part == "" && $1 == "LOAD" && $0 ~ / R?WE? +0x[0-9a-f]+$/ { writable_from[++writable] = hex($3); writable_to[writable] = hex($3) + hex($6) }
  part == "" && $1 == "LOAD" && $0 ~ / R?W?E +0x[0-9a-f]+$/ { code_from[++code] = hex($3); code_to[code] = hex($3) + hex($6) }
  part == "" && $1 == "GNU_RELRO" { relro_from = hex($3); relro_to = hex($3) + hex($6) }
  part == "contents" && $1 ~ /^0x[0-9a-f]+$/ {
    at = hex($1)
    for (i = 2; i <= 5 && $i ~ /^[0-9a-f]+$/; i++)
      for (j = 1; j < length($i); j += 2) byte[at++] = substr($i, j, 2)
  }
  part == "relocations" && $1 ~ /^[0-9a-f]+$/ && $3 ~ /^R_/ {
    at = hex($1)
    if (at >= relro_from && at < relro_to) next
    inside = 0
    for (i = 1; i <= writable; i++) if (at >= writable_from[i] && at < writable_to[i]) inside = 1
    if (!inside) next
    if (NF == 4) target = hex($4)
    else if (NF >= 7 && $(NF - 1) == "+") target = hex($4) + hex($NF)
    else target = slot(at, size)
    for (i = 1; i <= code; i++)
      if (target >= code_from[i] && target < code_to[i]) { slots[at] = 1; if (slots[at - size]) print $1 }
  }')
[ -z "$code_pointer_table" ] ||
  fail "code pointers side by side in writable memory outside RELRO, a table (at $(printf '%s\n' "$code_pointer_table" | head -n 3 | tr '\n' ' ')...)"

# Sections in an executable segment must all be code (-z separate-code):
# the sections a LOAD segment with E holds, by the segment-to-section map.
code_sections=$(printf '%s\n' "$sections" | awk '
  /^ *\[ *[0-9]+\]/ { sub(/^ *\[ *[0-9]+\] */, ""); if ($7 ~ /X/) print $1 }' | tr '\n' ' ')
executable_segments=$(printf '%s\n' "$program_headers" | awk '
  $1 == "Type" { table = 1; next }
  table && NF == 0 { exit }
  table && $1 ~ /^[A-Z_0-9]+$/ { if ($1 == "LOAD" && $0 ~ / R?W?E /) print index_; index_++ }')
for segment in $executable_segments; do
  held=$(printf '%s\n' "$program_headers" | awk -v n="$(printf '%02d' "$segment")" '
    /Section to Segment mapping/ { map = 1; next }
    map && $1 == n { for (i = 2; i <= NF; i++) print $i }')
  for section in $held; do
    case " $code_sections " in
      *" $section "*) ;;
      *) fail "$section, which is not code, is mapped executable (link with -z separate-code)" ;;
    esac
  done
done

# Control-flow protection. Every address of its own code that the library
# takes must land on the architecture's landing pad: those stored through
# a relative relocation (the writer tables, the kernel sets), those formed
# in the code (x86-64's lea from %rip, aarch64's adr, and adrp with the
# add that completes it: the writers a plan names), and the exports.
machine=$("$READELF" -hW "$library" | sed -n 's/^ *Machine: *//p')
case $machine in
  *X86-64*|*80386*) wanted_properties="IBT SHSTK" landing='^endbr(64|32)$' ;;
  AArch64) wanted_properties="BTI PAC" landing='^(bti|paciasp|pacibsp)$' ;;
  *) wanted_properties="" landing="" ;;
esac
if [ -n "$wanted_properties" ]; then
  properties=$("$READELF" -nW "$library" | sed -n 's/.*\(x86 feature\|AArch64 feature\): *//p')
  for property in $wanted_properties; do
    case ", $properties," in
      *", $property,"*|*" $property,"*) ;;
      *) fail "not marked $property (its feature note says '${properties:-nothing}')" ;;
    esac
  done
  # Addresses as hexadecimal numbers: relocation addends (RELA), the exports.
  targets=$({
    "$READELF" -rW "$library" | awk '$3 ~ /_RELATIVE$/ { print $4 }'
    "$NM" -D --defined-only "$library" | awk '{ print $1 }'
  } | sort -u)
  code_ranges=$(printf '%s\n' "$sections" | awk '
    /^ *\[ *[0-9]+\]/ { sub(/^ *\[ *[0-9]+\] */, ""); if ($7 ~ /X/) print $3, $5 }')
  missing=$("$OBJDUMP" -d --no-show-raw-insn "$library" | awk -v targets="$targets" -v ranges="$code_ranges" -v landing="$landing" '
    function number(hex,   i, n, c) {
      n = 0; hex = tolower(hex); sub(/^0x/, "", hex)
      for (i = 1; i <= length(hex); i++) { c = index("0123456789abcdef", substr(hex, i, 1)); n = n * 16 + c - 1 }
      return n
    }
    function in_code(a,   j) {
      for (j = 1; j <= ranges_n; j++) if (a >= start[j] && a < end[j]) return 1
      return 0
    }
    function take(a, what) { if (in_code(a) && !(a in wanted)) wanted[a] = what }
    BEGIN {
      words = split(ranges, r, /[ \n]+/)
      for (i = 1; i + 1 <= words; i += 2) { start[++ranges_n] = number(r[i]); end[ranges_n] = number(r[i]) + number(r[i + 1]) }
      count = split(targets, t, /\n/)
      for (i = 1; i <= count; i++) if (t[i] != "") take(number(t[i]), t[i])
    }
    $1 ~ /^[0-9a-f]+:$/ {
      here = substr($1, 1, length($1) - 1)
      line = $0; sub(/^[^\t]*\t/, "", line)
      n = split(line, word, /[ \t,]+/)
      instruction[number(here)] = line
      if (word[1] ~ /^leaq?$/ && line ~ /\(%rip\)/ && match(line, /# (0x)?[0-9a-f]+/))
        take(number(substr(line, RSTART + 2, RLENGTH - 2)), "lea at " here)
      else if (word[1] == "adr") take(number(word[3]), "adr at " here)
      else if (word[1] == "adrp") page[word[2]] = number(word[3])
      else if (word[1] == "add" && word[2] == word[3] && (word[2] in page) && word[4] ~ /^#0x/) {
        take(page[word[2]] + number(substr(word[4], 2)), "adrp and add at " here)
        delete page[word[2]]
      } else if (n >= 2) delete page[word[2]]
    }
    END {
      for (a in wanted) {
        if (!(a in instruction)) { print wanted[a] ": no instruction starts there"; continue }
        split(instruction[a], word, /[ \t]+/)
        if (word[1] !~ landing) print wanted[a] ": " instruction[a]
      }
    }')
  [ -z "$missing" ] || fail "$(printf '%s\n' "$missing" | wc -l | tr -d ' ') indirect call targets without a landing pad, such as:
$(printf '%s\n' "$missing" | sort | head -n 5)"
fi

OBJDUMP=$OBJDUMP sh "$(dirname "$0")/check_no_float_instructions.sh" "$library" || status=1

if [ -n "$version" ]; then
  strings -a "$library" | grep -qx "tessolan $version" ||
    fail "no text 'tessolan $version' in the library (strings finds: $(strings -a "$library" | grep '^tessolan ' | tr '\n' ' '))"
fi

if [ $status -eq 0 ]; then
  echo "ok: $library: exports '$exports', needs nothing, no load-time code${wanted_properties:+, marked $wanted_properties}${version:+, version text 'tessolan $version'}"
fi
exit $status
