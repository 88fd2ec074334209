#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs one test program under valgrind's memcheck, failing on any error or
# definite leak. Memcheck is slow, so the ordinary test run skips it: it runs
# when TESSOLAN_MEMCHECK=1, as CI sets it for the tests labelled memcheck.
# The program is told (TESSOLAN_TEST_UNDER_MEMCHECK=1), for the few checks
# that measure its children's memory, which memcheck then inflates.
# usage: run-under-valgrind.sh [--stdin FILE] PROGRAM [ARGUMENT...]
set -eu
if [ "${TESSOLAN_MEMCHECK:-}" != 1 ]; then
  echo "skipped: memcheck runs with TESSOLAN_MEMCHECK=1 (ctest -L memcheck)"
  exit 0
fi
input=/dev/null
if [ "${1:-}" = --stdin ]; then
  input=$2
  shift 2
fi
export TESSOLAN_TEST_UNDER_MEMCHECK=1
exec valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite "$@" < "$input"
