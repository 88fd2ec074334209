# SPDX-License-Identifier: MIT
# What the checker tests share: run a checker on a fixture and require that
# it passes, or that it fails saying why. Sourced by bash.
#   expect_pass CASE COMMAND...
#   expect_fail CASE PATTERN COMMAND...   (PATTERN: an extended regular
#                                          expression its output must match)
# At the end, expect_summary exits 1 when any case went wrong.
expect_problems=0
expect_log=$(mktemp)
trap 'rm -f "$expect_log"' EXIT

expect_pass() {
  local name=$1 status=0
  shift
  "$@" > "$expect_log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    sed 's/^/    | /' "$expect_log"
    echo "WRONG: $name: the checker fails (exit $status) on a fixture it must pass (its output above)"
    expect_problems=$((expect_problems + 1))
  else
    echo "ok: $name: passes"
  fi
}

expect_fail() {
  local name=$1 pattern=$2 status=0
  shift 2
  "$@" > "$expect_log" 2>&1 || status=$?
  if [ $status -eq 0 ]; then
    sed 's/^/    | /' "$expect_log"
    echo "WRONG: $name: the checker passes (exit 0) a fixture it must fail (its output above)"
    expect_problems=$((expect_problems + 1))
  elif ! grep -Eq -- "$pattern" "$expect_log"; then
    sed 's/^/    | /' "$expect_log"
    echo "WRONG: $name: the checker fails (exit $status) but does not say /$pattern/ (its output above)"
    expect_problems=$((expect_problems + 1))
  else
    echo "ok: $name: fails (exit $status): $(grep -Em1 -- "$pattern" "$expect_log")"
  fi
}

expect_summary() {
  if [ $expect_problems -ne 0 ]; then
    echo "$expect_problems case(s) went wrong"
    exit 1
  fi
}

# skip_unless PROGRAM...: exits with a message CTest takes for a skip when
# one is not installed.
skip_unless() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: '$tool' is not installed (bash .ci/install-packages installs it)"; exit 0; }
  done
}
