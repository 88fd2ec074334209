# SPDX-License-Identifier: MIT
# The facts of the cross targets, read from the columns of .ci/cross-targets
# (sourced, from the source root, by .ci/run, .ci/run-cross-suite,
# packaging/release.sh and packaging/check-release.sh, so that each fact is
# written once).

# The targets' names, in the list's order.
cross_targets() {
  sed -e 's/#.*//' .ci/cross-targets | awk 'NF { print $1 }'
}

# cross_target_field TARGET COLUMN: one column of the target's row (runner,
# triplet, release or debian); nothing for a target that is not listed.
cross_target_field() {
  case $2 in
    runner) column=2 ;; triplet) column=3 ;; release) column=4 ;; debian) column=5 ;;
    *) echo "cross_target_field: no column '$2'" >&2; return 2 ;;
  esac
  sed -e 's/#.*//' .ci/cross-targets | awk -v t="$1" -v c="$column" '$1 == t { print $c }'
}

# cross_target_compiler TARGET: its C++ compiler (MinGW-w64's with the posix
# thread model, which the tests' std::thread needs).
cross_target_compiler() {
  case $1 in
    windows-*) echo "$(cross_target_field "$1" triplet)-g++-posix" ;;
    *) echo "$(cross_target_field "$1" triplet)-g++" ;;
  esac
}

# cross_target_runner_files TARGET: the programs and files its tests need
# to run, one per line.
cross_target_runner_files() {
  runner=$(cross_target_field "$1" runner)
  case $runner in
    wine64) echo /usr/lib/wine/wine64 ;;
    wine32) echo /usr/lib/wine/wine ;;
    qemu-*) echo "$runner" ;;
    # The 64-bit kernel runs 32-bit programs once Debian's i386 loader and
    # C++ runtime are installed.
    native) printf '%s\n' /lib/ld-linux.so.2 /usr/lib/i386-linux-gnu/libstdc++.so.6 ;;
    *) echo "cross_target_runner_files: $1: unknown runner '$runner' in .ci/cross-targets" >&2; return 2 ;;
  esac
}
