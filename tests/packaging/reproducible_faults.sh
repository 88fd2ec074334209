#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# .ci/check-reproducible on fixture repositories whose release script (a
# stand-in for packaging/release.sh) writes dist/SHA256SUMS: the same bytes
# from both clones pass; bytes that depend on the clone's directory, or a
# second build that fails, fail it.
# usage: reproducible_faults.sh WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
. "$here/expect.sh"
skip_unless git
work=$1
rm -rf "$work"; mkdir -p "$work"

repository() { # NAME RELEASE-SCRIPT-BODY: a repository with that release script, committed
  local repo=$work/$1
  mkdir -p "$repo/packaging"
  printf '#!/usr/bin/env bash\nset -eu\ncd "$(dirname "$0")/.."\nmkdir -p dist\n%s\n' "$2" > "$repo/packaging/release.sh"
  git -C "$repo" init -q
  git -C "$repo" add -A
  git -C "$repo" -c user.name=fixture -c user.email=fixture@example.invalid commit -q -m fixture
  echo "$repo"
}

same=$(repository same 'echo "0123  tessolan-1.0.0-linux-x86_64.tar.gz" > dist/SHA256SUMS')
expect_pass "both clones give the same bytes" bash "$source_dir/.ci/check-reproducible" "$same"
path=$(repository path 'echo "$(pwd | sha256sum | cut -c1-64)  tessolan-1.0.0-linux-x86_64.tar.gz" > dist/SHA256SUMS')
expect_fail "bytes that depend on the directory" "FAIL: the two builds differ" \
  bash "$source_dir/.ci/check-reproducible" "$path"
second=$(repository second '[ "${1:-}" != --skip-tests ] || exit 3; echo same > dist/SHA256SUMS')
expect_fail "a second build that fails" "." bash "$source_dir/.ci/check-reproducible" "$second"
expect_summary
