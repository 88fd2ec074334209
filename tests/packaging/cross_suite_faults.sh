#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The CI runner's pieces on fixture trees, with stand-ins for the tools:
#   cross-suite   .ci/run-cross-suite fails when any step fails (configure,
#                 build, tests, install, the shape and hardening checks), not only the
#                 last, and exits 77 saying what is missing when the
#                 platform's compiler or runner is not installed;
#   suite-loop    .ci/run-cross-suites fails in CI when a suite exits 77,
#                 and elsewhere names the platform as untested; any other
#                 failure fails it everywhere; the kernel sets a suite
#                 could not run are named in the summary.
# usage: cross_suite_faults.sh CASE WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
. "$here/expect.sh"
case=$1 work=$2
rm -rf "$work"; mkdir -p "$work"

# A tree with the real scripts and facts, and a table of two made-up
# platforms: one run as it is, one under a runner program.
tree=$work/tree
mkdir -p "$tree/.ci" "$tree/packaging" "$tree/tests/block" "$tree/cmake"
cp "$source_dir/.ci/run-cross-suite" "$source_dir/.ci/run-cross-suites" "$source_dir/.ci/untested-kernel-sets" "$tree/.ci/"
cp "$source_dir/packaging/platform-facts.sh" "$tree/packaging/"
cat > "$tree/packaging/platforms" <<'TABLE'
# platform    preset        suite  runner     triplet         release  debian  ships
linux-here    release       test   native     -               yes      amd64   tar.gz,deb
linux-fake    linux-fake    cross  native     fake-linux-gnu  no       -       tar.gz
linux-qfake   linux-qfake   cross  qemu-fake  qfake-linux-gnu no       -       tar.gz
TABLE
# Stand-ins for the tools, each failing when FAIL_STEP names its step.
bin=$work/bin
mkdir -p "$bin"
stand_in() { # NAME STEP-SELECTING SCRIPT
  printf '#!/bin/sh\n%s\n' "$2" > "$bin/$1"; chmod +x "$bin/$1"
}
stand_in cmake '
fails() { [ "${FAIL_STEP:-}" = "$1" ] && { echo "stand-in: the $1 step fails" >&2; exit 1; }; return 0; }
case $1 in
  --preset) fails configure; mkdir -p "build/$2" && : > "build/$2/CMakeCache.txt" ;;
  --build) fails build ;;
  --install) fails install
             while [ $# -gt 0 ]; do [ "$1" = --prefix ] && prefix=$2; shift; done
             mkdir -p "$prefix/lib" && : > "$prefix/lib/libtessolan.so" ;;
  -P) echo 9.8.7 ;;
esac'
stand_in ctest '[ "${FAIL_STEP:-}" != tests ] || { echo "stand-in: the tests step fails"; exit 1; }'
for tool in fake-linux-gnu-g++ fake-linux-gnu-objdump qfake-linux-gnu-g++ qfake-linux-gnu-objdump qemu-fake; do
  stand_in "$tool" 'exit 0'
done
for check in shape:check_library_shape hardening:check_host_hardening; do
  printf '#!/bin/sh\n[ "${FAIL_STEP:-}" != %s ] || { echo "stand-in: the %s step fails"; exit 1; }\n' \
    "${check%%:*}" "${check%%:*}" > "$tree/tests/block/${check#*:}.sh"
done
path=$bin:$PATH

case $case in
  cross-suite)
    suite=(env "PATH=$path" sh "$tree/.ci/run-cross-suite" "$tree")
    expect_pass "every step passes" "${suite[@]}" linux-fake
    for step in configure build tests install shape hardening; do
      expect_fail "the $step step fails" "stand-in: the $step step fails" env FAIL_STEP=$step "${suite[@]}" linux-fake
    done
    rm "$bin/qemu-fake"
    status=0
    env "PATH=$path" sh "$tree/.ci/run-cross-suite" "$tree" linux-qfake > "$work/skip.log" 2>&1 || status=$?
    if [ $status -eq 77 ] && grep -q "SKIPPED: linux-qfake: 'qemu-fake' is not installed" "$work/skip.log"; then
      echo "ok: its runner missing: exits 77: $(cat "$work/skip.log")"
    else
      sed 's/^/    | /' "$work/skip.log"
      echo "WRONG: its runner missing: exit $status, expected 77 naming qemu-fake"
      expect_problems=$((expect_problems + 1))
    fi
    expect_fail "the native platform, which is no cross suite" "no cross platform" "${suite[@]}" linux-here
    ;;

  suite-loop)
    # The suites themselves are stand-ins: exit with SUITE_<platform>'s value.
    cat > "$tree/.ci/run-cross-suite" <<'SUITE'
#!/bin/sh
eval "status=\${SUITE_$(echo "$2" | tr - _):-0}"
echo "suite $2: exit $status"
# As CTest lists a kernel set's test that this processor could not run.
[ "$2" != linux-fake ] || printf '%s\n' "The following tests did not run:" \
  "	 42 - every_set_of_the_table/kernel_set_tested_here.by_the_kernel_tests/avx512  # GetParam() = avx512 (Skipped)"
exit "$status"
SUITE
    loop=(sh "$tree/.ci/run-cross-suites" "$tree" "$work/summary")
    expect_pass "in CI, every suite passes" env CI=true "${loop[@]}"
    expect_fail "in CI, a suite that cannot run" "FAIL: linux-qfake: .*every platform must be built and tested" \
      env CI=true SUITE_linux_qfake=77 "${loop[@]}"
    expect_fail "in CI (CI=1), a suite that cannot run" "FAIL: linux-fake" env CI=1 SUITE_linux_fake=77 "${loop[@]}"
    : > "$work/summary"
    expect_pass "outside CI, a suite that cannot run" env -u CI SUITE_linux_qfake=77 "${loop[@]}"
    if grep -qx "untested platform: linux-qfake (its compiler or runner is not installed)" "$work/summary"; then
      echo "ok: outside CI, the summary names linux-qfake as untested"
    else
      echo "WRONG: outside CI, the summary holds '$(cat "$work/summary")', expected linux-qfake named as untested"
      expect_problems=$((expect_problems + 1))
    fi
    if grep -qx "untested kernel set: avx512 in linux-fake (this processor lacks what it needs)" "$work/summary"; then
      echo "ok: the summary names the kernel set linux-fake's suite could not run"
    else
      echo "WRONG: the summary holds '$(cat "$work/summary")', expected the kernel set avx512 of linux-fake named as untested"
      expect_problems=$((expect_problems + 1))
    fi
    expect_pass "CI=false is outside CI" env CI=false SUITE_linux_qfake=77 "${loop[@]}"
    for ci in true ""; do
      expect_fail "a failing suite, CI='$ci'" "FAIL: linux-fake: its cross suite failed" \
        env CI=$ci SUITE_linux_fake=1 "${loop[@]}"
    done
    ;;

  *) echo "cross_suite_faults.sh: no case '$case'" >&2; exit 2 ;;
esac
expect_summary
