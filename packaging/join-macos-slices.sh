#!/bin/sh
# SPDX-License-Identifier: MIT
# Joins the arm64 and x86-64 builds of the macOS library into one universal
# file (what the macOS archive ships), with llvm-lipo; the slices are the
# files as built, unchanged.
# usage: join-macos-slices.sh OUTPUT ARM64_DYLIB X86_64_DYLIB   (LIPO may name llvm-lipo)
set -eu
[ $# -eq 3 ] || { echo "usage: join-macos-slices.sh OUTPUT ARM64_DYLIB X86_64_DYLIB" >&2; exit 2; }
LIPO=${LIPO:-llvm-lipo-14}
for slice in "$2" "$3"; do
  [ -f "$slice" ] || { echo "join-macos-slices.sh: no file '$slice'" >&2; exit 1; }
done
mkdir -p "$(dirname "$1")"
"$LIPO" -create "$2" "$3" -output "$1"
architectures=$("$LIPO" -archs "$1" | tr -s " " " " | sed "s/ *$//")
[ "$architectures" = "x86_64 arm64" ] || [ "$architectures" = "arm64 x86_64" ] || {
  echo "join-macos-slices.sh: $1 holds '$architectures', expected arm64 and x86_64 (is '$2' arm64 and '$3' x86-64?)" >&2
  exit 1
}
