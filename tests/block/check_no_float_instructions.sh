#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that a built library's code holds no floating-point arithmetic,
# conversion or comparison instruction and no access to a floating-point
# control or status register: the block copies a value's bits with integer
# operations, so that no host setting can change a result, raise a flag or
# trap. Plain loads, stores and register moves of floating-point registers,
# and integer and bitwise vector operations, are allowed. Prints every
# offending instruction.
# usage: check_no_float_instructions.sh LIBRARY   (OBJDUMP may name the target's objdump)
set -u
library=$1
OBJDUMP=${OBJDUMP:-objdump}

architecture=$("$OBJDUMP" -f "$library" | sed -n 's/^architecture: *\([^,]*\).*/\1/p')
case $architecture in
  i386*|x86-64*)
    # SSE and AVX arithmetic, rounding and conversions of any width, the
    # scalar and packed comparisons (AT&T spells the predicate in the
    # mnemonic), the FMA forms, MXCSR and the save areas that hold it, and
    # every x87 instruction.
    forbidden='^v?(add|sub|mul|div|min|max|sqrt|rcp|rsqrt|round|hadd|hsub|addsub|dp)(ss|sd|ps|pd|sh|ph)$'
    forbidden="$forbidden"'|^v?[a-z0-9]*cvt|^v?u?comis[sdh]$|^v?cmp[a-z_]*(ss|sd|ps|pd)$'
    forbidden="$forbidden"'|^vf(n?m(add|sub)|maddsub|msubadd)[0-9]*(ss|sd|ps|pd)$'
    forbidden="$forbidden"'|^v(rndscale|getexp|getmant|scalef|range|reduce|fixupimm|rcp14|rsqrt14|rcp28|rsqrt28|exp2)(ss|sd|ps|pd)$'
    forbidden="$forbidden"'|^v?(st|ld)mxcsr$|^(fx|x)(save|rstor)[a-z0-9]*$|^f[a-z0-9]*$'
    ;;
  aarch64*)
    # Every scalar and vector floating-point instruction except fmov, the
    # integer-to-floating conversions and FPCR/FPSR.
    forbidden='^f[a-z0-9]*$|^[su]cvtf$|^bf[a-z0-9]*$|^m(rs|sr) .*fp[cs]r'
    ;;
  arm*)
    # VFP and NEON arithmetic and comparisons on floating-point elements,
    # conversions and FPSCR.
    forbidden='^v[a-z]+\.f(16|32|64)|^vcvt|^vrint|^vm(rs|sr)( |$)'
    ;;
  *)
    # Not a platform the block ships for.
    echo "ok: $library: instructions not checked on architecture '$architecture'"
    exit 0
    ;;
esac

# MinGW's runtime, linked into every DLL, resets the x87 unit of each new
# thread (its TLS callback on thread attach calls _fpreset): not the
# block's code, and not a call on a host value.
runtime_functions='^<_?_fpreset>:$'


disassembly=$("$OBJDUMP" -d --no-show-raw-insn "$library") || { echo "FAIL: cannot disassemble $library"; exit 1; }

# Instruction lines are "address:<TAB>mnemonic operands"; x86 prefixes come
# before the mnemonic. ARM's mnemonic is the field itself, condition and
# element type included ("vmul.f64"). Moves of floating-point registers
# ("vmov.f64", "fmov") stay allowed.
offending=$(printf '%s\n' "$disassembly" | awk -v forbidden="$forbidden" -v runtime="$runtime_functions" '
  /^[0-9a-f]+ <.*>:$/ { function_name = $2; skip = function_name ~ runtime; next }
  skip { next }
  $1 ~ /^[0-9a-f]+:$/ {
    line = $0
    sub(/^[^\t]*\t/, "", line)
    n = split(line, word, /[ \t]+/)
    i = 1
    while (i < n && word[i] ~ /^(rep|repz|repe|repnz|repne|lock|notrack|bnd|data16|addr32|cs|ds|es|ss|fs|gs|rex[.a-zA-Z]*|\{[a-z0-9]+\})$/) i++
    mnemonic = word[i]
    if (mnemonic ~ /^(vmov|fmov)/) next
    operands = ""
    for (j = i + 1; j <= n; j++) operands = operands " " word[j]
    if (mnemonic ~ forbidden || (mnemonic operands) ~ forbidden) print function_name " " $1 " " line
  }')

if [ -n "$offending" ]; then
  count=$(printf '%s\n' "$offending" | wc -l | tr -d ' ')
  echo "FAIL: $library ($architecture) holds $count floating-point or floating-point control instructions:"
  printf '%s\n' "$offending"
  exit 1
fi
echo "ok: no floating-point arithmetic, conversion, comparison or control-register instruction in $library ($architecture)"
