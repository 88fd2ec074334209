#!/bin/sh
# SPDX-License-Identifier: MIT
# The macOS shape check passes a small dylib built as the block's is (clang
# and ld64.lld, no SDK) and fails each copy of it with one fault planted: a
# byte of code changed after signing, a third export, a dependent library,
# an initialiser, a segment both writable and executable. Exits 77
# (skipped) when LLVM's tools are not installed.
# usage: macho_checks_find_faults.sh SOURCE_DIR WORK_DIR
set -u
source_dir=$1
work=$2
suffix=${TESSOLAN_LLVM_SUFFIX:--14}
for tool in clang++$suffix ld64.lld$suffix llvm-otool$suffix llvm-lipo$suffix llvm-objdump$suffix python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
check=$source_dir/tests/block/check_macho_shape.sh
minimum=$(sed -n 's/^set(CMAKE_OSX_DEPLOYMENT_TARGET "\([0-9.]*\)".*/\1/p' "$source_dir/CMakeLists.txt")
cat > "$work/block.cpp" <<'SOURCE'
static long setting = 1;
extern "C" {
[[gnu::visibility("default")]] void initialize(const double *params, double *result) { setting = 1 - setting; *result = params[0]; }
[[gnu::visibility("default")]] void update(const double *input, double *output) { output[setting] = input[0]; }
}
SOURCE
cat > "$work/third.cpp" <<'SOURCE'
extern "C" [[gnu::visibility("default")]] int third() { return 3; }
SOURCE
cat > "$work/initialiser.cpp" <<'SOURCE'
extern "C" [[gnu::visibility("hidden")]] volatile int seed;
volatile int seed;
static int start = seed + 1;
extern "C" [[gnu::visibility("hidden"), gnu::used]] int started() { return start; }
SOURCE
printf '_initialize\n_update\n' > "$work/exports"
status=0
dylib() { # NAME EXTRA...: links the block's stand-in with extra objects or flags
  name=$1; shift
  clang++$suffix --target=x86_64-apple-macos -mmacosx-version-min="$minimum" -ffreestanding -stdlib=libc++ -O2 \
    -fuse-ld=lld -nostdlib -dynamiclib -install_name @rpath/libtessolan.dylib -Wl,-adhoc_codesign \
    "$work/block.cpp" "$@" -o "$work/$name.dylib" || exit 1
}
expect_failure() { # NAME WHAT: the check fails on NAME.dylib and says WHAT
  if output=$(sh "$check" "$work/$1.dylib"); then
    echo "FAIL: the check passed $1.dylib:"; echo "$output"; status=1
  elif ! printf '%s\n' "$output" | grep -q -- "$2"; then
    echo "FAIL: the check failed $1.dylib without saying '$2':"; echo "$output"; status=1
  fi
}
dylib good -Wl,-exported_symbols_list,"$work/exports"
sh "$check" "$work/good.dylib" || { echo "FAIL: the check fails the fault-free dylib"; exit 1; }

# A byte of code changed after the linker signed the file.
cp "$work/good.dylib" "$work/changed.dylib"
text=$(llvm-otool$suffix -l "$work/good.dylib" | awk '$1 == "sectname" && $2 == "__text" { t = 1 } t && $1 == "offset" { print $2; exit }')
printf '\303' | dd of="$work/changed.dylib" bs=1 seek="$text" conv=notrunc 2>/dev/null
expect_failure changed "page hashes do not match"
dylib third "$work/third.cpp"
expect_failure third "export trie holds '_initialize _third _update '"
dylib dependent -Wl,-exported_symbols_list,"$work/exports" "$work/good.dylib"
expect_failure dependent "has LC_LOAD_DYLIB"
dylib initialiser "$work/initialiser.cpp" -Wl,-exported_symbols_list,"$work/exports"
expect_failure initialiser "__mod_init_func"
dylib writable_code -Wl,-exported_symbols_list,"$work/exports" -Wl,-segprot,__DATA,rwx,rwx
expect_failure writable_code "both writable and executable"
[ $status -eq 0 ] && echo "ok: the macOS shape check fails each planted fault and passes the dylib without one"
exit $status
