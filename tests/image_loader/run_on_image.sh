#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a test program on a macOS or Windows build of the block, which the
# program loads through the image loader (TESSOLAN_TEST_LIBRARY names it).
# The file comes from another preset's build; when it is not there, says
# how to build it and counts as skipped, or fails with
# TESSOLAN_IMAGE_REQUIRED=1 (a run that must test every file).
# usage: run_on_image.sh FILE PRESET PROGRAM [ARGUMENTS...]
set -eu
file=$1
preset=$2
shift 2
if [ ! -f "$file" ]; then
  if [ "${TESSOLAN_IMAGE_REQUIRED:-0}" = 1 ]; then
    echo "$file is not built, and TESSOLAN_IMAGE_REQUIRED=1 (cmake --preset $preset && cmake --build build/$preset)" >&2
    exit 1
  fi
  echo "skipped: $file is not built (cmake --preset $preset && cmake --build build/$preset)"
  exit 0
fi
TESSOLAN_TEST_LIBRARY=$file
export TESSOLAN_TEST_LIBRARY
exec "$@"
