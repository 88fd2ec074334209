#!/bin/sh
# Builds the block for another platform from this source tree and runs its
# tests there (Wine for Windows x64, qemu-user for Linux aarch64), or, for
# Windows x86, builds it and inspects the DLL. When the cross compiler or
# the runner is missing, says so and exits 77, which CTest reports as
# skipped.
# usage: run_cross_suite.sh SOURCE_DIR windows-x64|windows-x86|linux-aarch64
set -eu
source_dir=$1
target=$2

need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "$tool" ]; then
      echo "SKIPPED: $target: '$tool' is not installed (.ci/install-packages installs it)"
      exit 77
    fi
  done
}

check_dll() {
  sh "$source_dir/tests/check_dll_shape.sh" "$source_dir/build/$target/bin/tessolan.dll" \
    "$source_dir/build/$target/bin/tessolan_test_empty_library.dll"
}

cd "$source_dir"
case $target in
  windows-x64)
    need x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-objdump /usr/lib/wine/wine64
    cmake --workflow --preset windows-x64
    OBJDUMP=x86_64-w64-mingw32-objdump check_dll
    ;;
  windows-x86)
    need i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump
    cmake --workflow --preset windows-x86
    OBJDUMP=i686-w64-mingw32-objdump check_dll
    ;;
  linux-aarch64)
    need aarch64-linux-gnu-g++ qemu-aarch64
    cmake --workflow --preset linux-aarch64
    ;;
  *)
    echo "run_cross_suite.sh: unknown target '$target' (windows-x64, windows-x86 or linux-aarch64)" >&2
    exit 2
    ;;
esac
