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

# GNU objdump, and LLVM's for PE, name the architecture; LLVM's names it
# for Mach-O only in the file format ("mach-o arm64", "mach-o 64-bit x86-64").
architecture=$("$OBJDUMP" -f "$library" 2>/dev/null | sed -n 's/^architecture: *\([^,]*\).*/\1/p')
if [ -z "$architecture" ]; then
  case $("$OBJDUMP" -f "$library" 2>/dev/null | sed -n 's/.*file format *//p') in
    mach-o*arm64) architecture=aarch64 ;;
    mach-o*x86-64) architecture=x86-64 ;;
  esac
fi
# Per architecture: the forbidden mnemonics (or mnemonic and operands), and
# those allowed among them, the plain moves of floating-point registers.
case $architecture in
  i386*|x86-64*|x86_64*)
    # SSE and AVX arithmetic, rounding and conversions of any width, the
    # scalar and packed comparisons (AT&T spells the predicate in the
    # mnemonic), the FMA forms, MXCSR and the save areas that hold it, and
    # every x87 instruction.
    forbidden='^v?(add|sub|mul|div|min|max|sqrt|rcp|rsqrt|round|hadd|hsub|addsub|dp)(ss|sd|ps|pd|sh|ph)$'
    forbidden="$forbidden"'|^v?[a-z0-9]*cvt|^v?u?comis[sdh]$|^v?cmp[a-z_]*(ss|sd|ps|pd)$'
    forbidden="$forbidden"'|^vf(n?m(add|sub)|maddsub|msubadd)[0-9]*(ss|sd|ps|pd)$'
    forbidden="$forbidden"'|^v(rndscale|getexp|getmant|scalef|range|reduce|fixupimm|rcp14|rsqrt14|rcp28|rsqrt28|exp2)(ss|sd|ps|pd)$'
    forbidden="$forbidden"'|^v?(st|ld)mxcsr$|^(fx|x)(save|rstor)[a-z0-9]*$|^f[a-z0-9]*$'
    allowed='^vmov'
    ;;
  aarch64*)
    # Every scalar and vector floating-point instruction except fmov, the
    # integer-to-floating conversions, the BFloat16 ones (not the integer
    # bit-field moves bfi, bfxil, bfm) and FPCR/FPSR.
    forbidden='^f[a-z0-9]*$|^[su]cvtf$|^bf(cvt|dot|mla|mmla)[a-z0-9]*$|^m(rs|sr) .*fp[cs]r'
    allowed='^fmov'
    ;;
  arm*)
    # VFP and NEON arithmetic and comparisons on floating-point elements,
    # conversions and FPSCR.
    forbidden='^v[a-z]+\.f(16|32|64)|^vcvt|^vrint|^vm(rs|sr)( |$)'
    allowed='^vmov'
    ;;
  riscv*)
    # Every F/D/Q instruction but loads, stores, moves and sign
    # injections (fneg, fabs), the vector floating-point instructions but
    # moves, and the floating-point CSRs by any instruction.
    forbidden='^f|^vf|^vmf|^csrr[a-z]* .*(fcsr|fflags|frm)'
    allowed='^(fence|fmv\.|fsgnj|fneg\.|fabs\.|vfmv\.)|^f[ls][hwdq]$'
    ;;
  powerpc*)
    # FPU and VSX scalar and vector floating-point instructions but moves
    # and sign operations, the AltiVec floating-point forms, and the FPSCR
    # and VSCR.
    forbidden='^f|^x[sv]|^v[a-z]*fp\.?$|^vc(fsx|fux|tsxs|tuxs)$|^vrfi[nzpm]$|^(mffs|mtfs|mcrfs)|^m[ft]vscr$'
    allowed='^(fmr|fneg|fabs|fnabs|fcpsgn)\.?$|^x[sv](abs|nabs|neg|cpsgn)[ds]p$'
    ;;
  s390*)
    # Binary and decimal floating-point instructions and their vector
    # forms (the suffix names the format: [edx]b, [sdx]b, [dx]tr), the
    # conversions, and the FPC; not the sign copies nor the vector
    # string searches, whose suffix only looks alike.
    forbidden='^[a-z]+[edx]br?a?$|^[a-z]+[dex]tra?$|^[vw]f[a-z]*[sdx]b$|^[vw]c(d|dl|g|lg|e|el|f|lf)[gfde]b$'
    forbidden="$forbidden"'|^[vw]l(de|ed)b$|^[vw]fl[lr][sdx]$|^(sfpc|efpc|lfpc|stfpc|srnm|srnmb|srnmt|lfas|sfasr)$'
    allowed='^l[cnp][edx]br$|^[vw]fl[cnp][sdx]b$|^vf(ae|ee|ene)'
    ;;
  *)
    # Not a platform the block ships for.
    echo "FAIL: $library: instructions not checked on architecture '$architecture'"
    exit 1
    ;;
esac

# On 32-bit ARM, objdump tells Thumb code from ARM code by the mapping
# symbols, which stripping removes; it would then read Thumb code as ARM
# and see instructions that are not there. A stripped library is read as
# Thumb when its exported initialize is (bit 0 of its address set): the
# block is compiled one way throughout.
disassembler_options=
case $architecture in
  arm*)
    if ! "$OBJDUMP" -t "$library" 2>/dev/null | grep -q ' \$[atd]$'; then
      initialize_address=$("${READELF:-readelf}" --dyn-syms -W "$library" 2>/dev/null |
        awk '$NF == "initialize" { print $2; exit }')
      case $initialize_address in
        *[13579bdfBDF]) disassembler_options="-M force-thumb" ;;
      esac
    fi
    ;;
esac

# shellcheck disable=SC2086 # the options are words
disassembly=$("$OBJDUMP" -d --no-show-raw-insn $disassembler_options "$library") ||
  { echo "FAIL: cannot disassemble $library"; exit 1; }

# Instruction lines are "address:<TAB>mnemonic operands"; x86 prefixes come
# before the mnemonic. ARM's mnemonic is the field itself, condition and
# element type included ("vmul.f64").
offending=$(printf '%s\n' "$disassembly" | awk -v forbidden="$forbidden" -v allowed="$allowed" '
  /^[0-9a-f]+ <.*>:$/ { function_name = $2; next }
  $1 ~ /^[0-9a-f]+:$/ {
    line = $0
    sub(/^[^\t]*\t/, "", line)
    n = split(line, word, /[ \t]+/)
    i = 1
    while (i < n && word[i] ~ /^(rep|repz|repe|repnz|repne|lock|notrack|bnd|data16|addr32|cs|ds|es|ss|fs|gs|rex[.a-zA-Z]*|\{[a-z0-9]+\})$/) i++
    # LLVM spells system registers in capitals (FPCR).
    mnemonic = tolower(word[i])
    if (mnemonic ~ allowed) next
    operands = ""
    for (j = i + 1; j <= n; j++) operands = operands " " tolower(word[j])
    if (mnemonic ~ forbidden || (mnemonic operands) ~ forbidden) print function_name " " $1 " " line
  }')

if [ -n "$offending" ]; then
  count=$(printf '%s\n' "$offending" | wc -l | tr -d ' ')
  echo "FAIL: $library ($architecture) holds $count floating-point or floating-point control instructions:"
  printf '%s\n' "$offending"
  exit 1
fi
echo "ok: no floating-point arithmetic, conversion, comparison or control-register instruction in $library ($architecture)"
