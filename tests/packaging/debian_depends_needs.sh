#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packaging/debian-depends.sh on binaries whose needs are known: a table of
# libraries and symbol versions (given through a stand-in for readelf, in
# its output's format) with the Depends field each must give, and, on
# x86-64 Linux, a library built here that uses memcpy@GLIBC_2.14 beside
# older GLIBC_2.2.5 symbols.
# usage: debian_depends_needs.sh WORK_DIR [C_COMPILER]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
depends_script=$(cd "$here/../.." && pwd)/packaging/debian-depends.sh
. "$here/expect.sh"
work=$1 cc=${2:-}
rm -rf "$work"; mkdir -p "$work"

# The stand-in: BINARY.needed and BINARY.versions hold what it needs.
cat > "$work/readelf" <<'READELF'
#!/bin/sh
option=$1 binary=$2
[ -f "$binary.needed" ] || { echo "readelf: $binary: not an ELF file" >&2; exit 1; }
case $option in
  -hW) echo "ELF Header:" ;;
  -dW) for library in $(cat "$binary.needed"); do
         echo " 0x0000000000000001 (NEEDED)             Shared library: [$library]"
       done ;;
  -VW) n=1; for version in $(cat "$binary.versions"); do
         echo "  0x00$n0:   Name: $version  Flags: none  Version: $n"; n=$((n + 1))
       done ;;
esac
READELF
chmod +x "$work/readelf"

# CASE | libraries needed | symbol versions used | Depends
cases=(
  "C library, versions out of order|libc.so.6|GLIBC_2.2.5 GLIBC_2.34 GLIBC_2.3.4 GLIBC_2.14|libc6 (>= 2.34)"
  "C library, 2.14 above 2.2.5 and 2.3|libc.so.6|GLIBC_2.3 GLIBC_2.14 GLIBC_2.2.5|libc6 (>= 2.14)"
  "C++ runtime, GLIBCXX_3.4.29 is GCC 11's|libstdc++.so.6 libc.so.6|GLIBCXX_3.4.29 GLIBCXX_3.4.9 GLIBCXX_3.4.21 GLIBC_2.17|libc6 (>= 2.17), libstdc++6 (>= 11)"
  "GCC's runtime and the loader|libgcc_s.so.1 ld-linux-aarch64.so.1|GCC_4.2.0 GCC_3.0|libc6, libgcc-s1 (>= 4.2.0)"
  "needs nothing|||"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name needed versions wanted <<< "$row"
  binary=$work/binary
  echo "$needed" > "$binary.needed"
  echo "$versions" > "$binary.versions"
  output=$(READELF="$work/readelf" sh "$depends_script" "$binary" 2>&1) || output="(exit $?) $output"
  if [ "$output" = "$wanted" ]; then
    echo "ok: $name: '$output'"
  else
    echo "WRONG: $name: gives '$output', expected '$wanted'"
    expect_problems=$((expect_problems + 1))
  fi
done
echo "libfoo.so.1" > "$work/unknown.needed"; : > "$work/unknown.versions"
expect_fail "a library of no known package" "no Debian package known for libfoo\.so\.1" \
  env READELF="$work/readelf" sh "$depends_script" "$work/unknown"

if [ -n "$cc" ] && [ "$(uname -m)" = x86_64 ] && [ -e /lib/x86_64-linux-gnu/libc.so.6 ]; then
  cat > "$work/needs.c" <<'CODE'
#include <stdio.h>
#include <string.h>
void copy(char *to, const char *from, size_t n) { memcpy(to, from, n); puts(to); }
CODE
  "$cc" -shared -fPIC -O1 -fno-builtin -o "$work/libneeds.so" "$work/needs.c"
  output=$(sh "$depends_script" "$work/libneeds.so")
  if [ "$output" = "libc6 (>= 2.14)" ]; then
    echo "ok: a library built here with memcpy@GLIBC_2.14: '$output'"
  else
    echo "WRONG: a library built here with memcpy@GLIBC_2.14 gives '$output', expected 'libc6 (>= 2.14)'"
    expect_problems=$((expect_problems + 1))
  fi
fi
expect_summary
