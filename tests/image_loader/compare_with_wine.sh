#!/bin/sh
# SPDX-License-Identifier: MIT
# The same Windows DLL two ways: loaded by Wine's loader into a Windows
# program, and by the image loader into a Linux one. Both print the bits
# of the same table of calls (tessolan_print_block_cases); the two texts
# must be the same, byte for byte. Counts as skipped when the DLL or the
# Windows program is not built (fails with TESSOLAN_IMAGE_REQUIRED=1).
# usage: compare_with_wine.sh DLL DLL_PRESET WINDOWS_PRINTER WINDOWS_PRESET WINE_RUNNER LINUX_PRINTER...
set -eu
dll=$1
dll_preset=$2
windows_printer=$3
windows_preset=$4
wine_runner=$5
shift 5
for need in "$dll:$dll_preset" "$windows_printer:$windows_preset"; do
  file=${need%:*}
  preset=${need##*:}
  if [ ! -f "$file" ]; then
    if [ "${TESSOLAN_IMAGE_REQUIRED:-0}" = 1 ]; then
      echo "$file is not built, and TESSOLAN_IMAGE_REQUIRED=1 (cmake --preset $preset && cmake --build build/$preset)" >&2
      exit 1
    fi
    echo "skipped: $file is not built (cmake --preset $preset && cmake --build build/$preset)"
    exit 0
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Wine sees this machine's root as drive Z:.
sh "$wine_runner" "$windows_printer" "Z:$dll" > "$work/wine" || {
  echo "compare_with_wine.sh: $windows_printer failed under Wine on $dll" >&2
  exit 1
}
"$@" "$dll" > "$work/loader" || {
  echo "compare_with_wine.sh: $* failed on $dll" >&2
  exit 1
}
if ! cmp -s "$work/wine" "$work/loader"; then
  echo "compare_with_wine.sh: $dll gives other bits through the image loader than under Wine:" >&2
  diff "$work/wine" "$work/loader" | cut -c1-200 | head -n 8 >&2
  exit 1
fi
echo "$dll: $(wc -l < "$work/loader") lines of calls, $(wc -c < "$work/loader") bytes, the same under Wine and through the image loader"
