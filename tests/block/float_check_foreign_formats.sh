#!/bin/sh
# SPDX-License-Identifier: MIT
# The floating-point check reads the formats built here with LLVM and no
# SDK, as it reads ELF: float_code_reference.cpp, built as an arm64 and an
# x86-64 macOS dylib and an ARM64 Windows DLL, fails the check, which names
# each of its four functions. Exits 77 (skipped) when LLVM's tools are not
# installed.
# usage: float_check_foreign_formats.sh SOURCE_DIR WORK_DIR
set -u
source_dir=$1
work=$2
suffix=${TESSOLAN_LLVM_SUFFIX:--14}
for tool in clang++$suffix clang-cl$suffix ld64.lld$suffix lld-link$suffix llvm-objdump$suffix; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
mkdir -p "$work"
reference=$source_dir/tests/block/float_code_reference.cpp
check=$source_dir/tests/block/check_no_float_instructions.sh
status=0
found_in() { # LIBRARY: the check fails on it and names every function
  if output=$(OBJDUMP=llvm-objdump$suffix sh "$check" "$1"); then
    echo "FAIL: the floating-point check passed $1:"; echo "$output"; status=1; return
  fi
  for name in float_arithmetic float_comparison float_conversion float_square_root; do
    printf '%s\n' "$output" | grep -Eq "<_?$name>" || { echo "FAIL: $1: not found: $name"; echo "$output"; status=1; }
  done
}
for architecture in arm64 x86_64; do
  clang++$suffix --target=$architecture-apple-macos -O2 -fno-math-errno -ffreestanding -stdlib=libc++ \
    -fuse-ld=lld -nostdlib -dynamiclib "$reference" -o "$work/float_code_$architecture.dylib" || exit 1
  found_in "$work/float_code_$architecture.dylib"
done
# The MSVC ABI's _fltused, which the C runtime would define; clang-cl reads
# a path beginning /w as an option, hence the --.
printf 'extern "C" const int _fltused = 0;\n' > "$work/fltused.cpp"
clang-cl$suffix --target=aarch64-pc-windows-msvc /O2 /clang:-ffreestanding /clang:-fno-math-errno /c \
  "/Fo$work/float_code.obj" -- "$reference" || exit 1
clang-cl$suffix --target=aarch64-pc-windows-msvc /c "/Fo$work/fltused.obj" -- "$work/fltused.cpp" || exit 1
lld-link$suffix /dll /noentry /nodefaultlib "/out:$work/float_code_arm64.dll" "$work/float_code.obj" "$work/fltused.obj" \
  /export:float_arithmetic /export:float_comparison /export:float_conversion /export:float_square_root || exit 1
found_in "$work/float_code_arm64.dll"
[ $status -eq 0 ] && echo "ok: the floating-point check finds every function in arm64 and x86-64 Mach-O and ARM64 PE"
exit $status
