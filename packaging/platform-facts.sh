# SPDX-License-Identifier: MIT
# The facts of each platform, read from the columns of packaging/platforms
# so that each is written once. Sourced, from the source root, by sh or
# bash: .ci/run, .ci/run-cross-suite, packaging/release.sh and
# packaging/check-release.sh.

platform_table=packaging/platforms

# Their own variables begin with _pf_, so as to leave the callers' alone.

# platform_field PLATFORM COLUMN: one column of the platform's row, by the
# column's name in the table's header line; nothing for a platform that is
# not listed.
platform_field() {
  awk -v platform="$1" -v name="$2" '
    /^# platform[ \t]/ { sub(/^# /, ""); for (i = 1; i <= NF; i++) column[$i] = i; next }
    { sub(/#.*/, "") }
    NF && $1 == platform {
      if (!(name in column)) { print "platform_field: " FILENAME " has no column \047" name "\047" > "/dev/stderr"; exit 2 }
      print $column[name]
    }' "$platform_table"
}

# platforms_where COLUMN VALUE: the platforms whose COLUMN holds VALUE, in
# the table's order; platforms_where with no arguments: every platform.
platforms_where() {
  awk -v name="${1:-platform}" -v value="${2:-}" '
    /^# platform[ \t]/ { sub(/^# /, ""); for (i = 1; i <= NF; i++) column[$i] = i; next }
    { sub(/#.*/, "") }
    NF && (value == "" || $column[name] == value) { print $1 }' "$platform_table"
}

# The platforms release.sh builds unless told others.
released_platforms() { platforms_where release yes; }

# The platforms .ci/run builds and tests through .ci/run-cross-suite.
cross_suite_platforms() { platforms_where suite cross; }

preset_of() { platform_field "$1" preset; }

# tool_prefix_of PLATFORM: what goes before objcopy, readelf, nm and
# objdump to name the platform's binutils (nothing for the machine's own).
# objdump (LLVM's, llvm-objdump, for the platforms built with LLVM).
tool_prefix_of() {
  _pf_triplet=$(platform_field "$1" triplet)
  case $_pf_triplet in
    -|'') ;;
    *-pc-windows-msvc|*-apple-macos) echo llvm- ;;
    *) echo "$_pf_triplet-" ;;
  esac
}

# compiler_of PLATFORM: its C++ compiler (MinGW-w64's with the posix thread
# model, which the tests' std::thread needs; Debian's clang-cl and clang for
# the MSVC ABI and macOS).
compiler_of() {
  case $(platform_field "$1" triplet) in
    *-mingw32) echo "$(tool_prefix_of "$1")g++-posix" ;;
    *-pc-windows-msvc) echo clang-cl-14 ;;
    *-apple-macos) echo clang++-14 ;;
    *) echo "$(tool_prefix_of "$1")g++" ;;
  esac
}

# loaded_by_of PLATFORM: the platform whose test programs load its library;
# nothing where its own preset builds its tests.
loaded_by_of() { platform_field "$1" loaded_by | sed -e 's/^-$//'; }

# runner_files_of PLATFORM: the programs and files its programs need to run
# here, one per line.
runner_files_of() {
  _pf_runner=$(platform_field "$1" runner)
  case $_pf_runner in
    native) ;;
    # The 64-bit kernel runs 32-bit programs once Debian's i386 loader and
    # C++ runtime are installed.
    i386) printf '%s\n' /lib/ld-linux.so.2 /usr/lib/i386-linux-gnu/libstdc++.so.6 ;;
    wine64) echo /usr/lib/wine/wine64 ;;
    wine32) echo /usr/lib/wine/wine ;;
    qemu-*) echo "$_pf_runner" ;;
    *) echo "runner_files_of: $1: unknown runner '$_pf_runner' in $platform_table" >&2; return 2 ;;
  esac
}

# runner_command_of PLATFORM: the words put before one of its programs to
# run it here (nothing where it runs as it is).
runner_command_of() {
  _pf_runner=$(platform_field "$1" runner)
  case $_pf_runner in
    native|i386) ;;
    wine64|wine32) echo "sh $PWD/cmake/run-under-wine.sh" ;;
    qemu-*) echo "$_pf_runner -cpu max -L /usr/$(platform_field "$1" triplet)" ;;
    *) echo "runner_command_of: $1: unknown runner '$_pf_runner' in $platform_table" >&2; return 2 ;;
  esac
}

# debian_architecture_of PLATFORM: its packages' Debian architecture;
# nothing for a platform without packages.
debian_architecture_of() { platform_field "$1" debian | sed -e 's/^-$//'; }

# platform_of_debian_architecture ARCHITECTURE: the platform whose packages
# have it; nothing for none.
platform_of_debian_architecture() { platforms_where debian "$1"; }

# multiarch_directory_of ARCHITECTURE: the directory under /usr/lib that
# Debian gives its libraries (x86_64-linux-gnu for amd64).
multiarch_directory_of() { dpkg-architecture -a"$1" -qDEB_HOST_MULTIARCH 2>/dev/null; }

# The Debian packages made for each architecture whose platform ships deb.
debian_packages="libtessolan libtessolan-dev tessolan-host"

# dist_files_of PLATFORM VERSION DEBIAN_VERSION: the files a release of the
# platform puts in dist/, one per line.
dist_files_of() {
  for _pf_kind in $(platform_field "$1" ships | tr ',' ' '); do
    case $_pf_kind in
      tar.gz|zip) echo "tessolan-$2-$1.$_pf_kind" ;;
      universal.tar.gz) echo "tessolan-$2-macos.tar.gz" ;;
      -) ;;
      deb) for _pf_package in $debian_packages; do echo "${_pf_package}_$3_$(debian_architecture_of "$1").deb"; done ;;
      *) echo "dist_files_of: $1: unknown kind '$_pf_kind' in the ships column of $platform_table" >&2; return 2 ;;
    esac
  done
}

# installed_files_of PLATFORM-OR-SYSTEM [CONFIG]: the files an install for
# it holds, from packaging/installed-files, sorted, one per line (CONFIG:
# the build type, by default release). A platform's system is the first
# word of its name (linux for linux-x86_64), but msvc for one built with
# clang-cl and macos for every macOS one (macos alone: the universal file).
installed_files_of() {
  case $1 in
    macos*) _pf_system=macos ;;
    *) case $(platform_field "$1" triplet) in
         *-pc-windows-msvc) _pf_system=msvc ;;
         *) _pf_system=${1%%-*} ;;
       esac ;;
  esac
  sed -e 's/#.*//' packaging/installed-files | awk -v wanted="$_pf_system" '
    NF { n = split($2, systems, ","); for (i = 1; i <= n; i++) if (systems[i] == wanted || systems[i] == "all") { print $1; break } }' |
    sed -e "s/-CONFIG\.cmake\$/-${2:-release}.cmake/" | LC_ALL=C sort
}

# first_missing_tool PROGRAM-OR-/PATH...: prints the first that is not
# installed and fails; succeeds, printing nothing, when all are.
first_missing_tool() {
  for _pf_tool in "$@"; do
    case $_pf_tool in
      */*) [ -e "$_pf_tool" ] && continue ;;
      *) command -v "$_pf_tool" >/dev/null 2>&1 && continue ;;
    esac
    echo "$_pf_tool"
    return 1
  done
}
