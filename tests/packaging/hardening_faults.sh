#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tests/block/check_host_hardening.sh on small programs built here: one
# with every hardening the host has passes; each built without one of them
# fails, naming what it lacks.
# usage: hardening_faults.sh WORK_DIR C_COMPILER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check=$(cd "$here/../.." && pwd)/tests/block/check_host_hardening.sh
. "$here/expect.sh"
work=$1 cc=$2
skip_unless readelf nm
rm -rf "$work"; mkdir -p "$work"
# A program with a stack buffer (the protector's canary) and a copy into it
# whose size the compiler cannot see (a checked call under _FORTIFY_SOURCE).
cat > "$work/host.c" <<'CODE'
#include <stdio.h>
#include <string.h>
int main(int argc, char **argv) {
    char line[64];
    strcpy(line, argc > 1 ? argv[1] : "none");
    puts(line);
    return 0;
}
CODE
hardened=(-O2 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fPIE -pie -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
# CASE | the options that take one hardening away | what the check must say
cases=(
  "no _FORTIFY_SOURCE|-U_FORTIFY_SOURCE|calls no checked C library function"
  "no stack protector|-fno-stack-protector|has no stack protector"
  "not position-independent|-fno-PIE -no-pie|not a position-independent executable"
  "relocations writable|-Wl,-z,norelro|no read-only relocations segment"
  "bound lazily|-Wl,-z,lazy|not bound at load"
  "stack executable|-Wl,-z,execstack|the stack is 'RWE'"
)
"$cc" "${hardened[@]}" -o "$work/hardened" "$work/host.c"
expect_pass "every hardening" sh "$check" "$work/hardened"
for row in "${cases[@]}"; do
  IFS='|' read -r name options message <<< "$row"
  # shellcheck disable=SC2086 # the options are words
  "$cc" "${hardened[@]}" $options -o "$work/weak" "$work/host.c" 2> "$work/build.log" ||
    { cat "$work/build.log"; echo "WRONG: $name: cannot build the fixture"; expect_problems=$((expect_problems + 1)); continue; }
  expect_fail "$name" "FAIL: .*$message" sh "$check" "$work/weak"
done
expect_summary
