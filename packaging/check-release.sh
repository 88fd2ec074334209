#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what packaging/release.sh made: SHA256SUMS holds, each archive
# unpacks into a fresh directory as an install prefix with exactly the files
# a user needs, the tessolan-host inside runs the block from there (Windows
# under Wine, aarch64 under qemu-user), the pkg-config file points into the
# unpacked tree; each .deb extracts with dpkg-deb -x, installs under /usr
# only, owned by root, with its control fields, and its host runs the same.
# usage: bash packaging/check-release.sh [DIST_DIR]   (default: dist)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
dist=$(cd "${1:-dist}" && pwd)
export LC_ALL=C
status=0
fail() { echo "FAIL: $*"; status=1; }

[ -s "$dist/SHA256SUMS" ] || { echo "FAIL: $dist/SHA256SUMS is missing"; exit 1; }
(cd "$dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files in $dist"
listed=$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort | tr '\n' ' ')
present=$(cd "$dist" && ls tessolan-* tessolan_* 2>/dev/null | sort | tr '\n' ' ')
[ "$listed" = "$present" ] || fail "SHA256SUMS lists '$listed' but $dist holds '$present'"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files of an install prefix, by platform kind.
expected_files() { # linux|windows
  local docs="share/doc/tessolan/CHANGELOG.md share/doc/tessolan/LICENSE share/doc/tessolan/README.md"
  local cmake_files="lib/cmake/tessolan/tessolanConfig.cmake lib/cmake/tessolan/tessolanConfigVersion.cmake"
  cmake_files="$cmake_files lib/cmake/tessolan/tessolanTargets-release.cmake lib/cmake/tessolan/tessolanTargets.cmake"
  case $1 in
    linux) echo "bin/tessolan-host include/tessolan.h lib/libtessolan.so lib/pkgconfig/tessolan.pc $cmake_files $docs" ;;
    windows) echo "bin/tessolan-host.exe bin/tessolan.dll include/tessolan.h lib/pkgconfig/tessolan.pc lib/tessolan.dll.a $cmake_files $docs" ;;
  esac | tr ' ' '\n' | sort | tr '\n' ' '
}

runner_for() { # platform -> command prefix that runs its programs here
  case $1 in
    linux-x86_64) echo "" ;;
    linux-aarch64) echo "qemu-aarch64 -L /usr/aarch64-linux-gnu" ;;
    windows-x64) echo "sh $source_dir/cmake/run-under-wine.sh" ;;
    windows-x86) echo "wine32" ;;
  esac
}

host_output() { # PLATFORM HOST ARGUMENTS...: what the host prints, run from a directory of its own
  local platform=$1 host=$2 runner output
  shift 2
  runner=$(runner_for "$platform")
  if [ "$runner" = wine32 ]; then
    output=$(cd "$work" && WINEPREFIX="${WINEPREFIX:-${TMPDIR:-/tmp}/tessolan-wine-$(id -u)}" WINEDEBUG=-all \
             /usr/lib/wine/wine "$host" "$@" 2>&1) || true
  else
    output=$(cd "$work" && $runner "$host" "$@" 2>&1) || true
  fi
  printf '%s' "$output" | tr -d '\r'
}

run_host() { # PLATFORM HOST: the host runs the block found beside or below it, and names its version
  local output
  output=$(host_output "$1" "$2" 1 3 2 10 20)
  [ "$output" = "10 10 10 20 20 20" ] || fail "$2 printed '$output', expected '10 10 10 20 20 20'"
  output=$(host_output "$1" "$2" --version)
  [ "$output" = "tessolan-host $version" ] || fail "$2 --version printed '$output', expected 'tessolan-host $version'"
}

check_version_text() { # LIBRARY VERSION NAME: the installed (stripped) library still says its version
  strings -a "$1" | grep -qx "tessolan $2" || fail "$3: no text 'tessolan $2' in $(basename "$1")"
}

check_pkg_config() { # PREFIX NAME
  command -v pkg-config >/dev/null 2>&1 || return 0
  local cflags
  cflags=$(PKG_CONFIG_LIBDIR="$1/lib/pkgconfig" pkg-config --cflags tessolan) || { fail "$2: pkg-config cannot read tessolan.pc"; return; }
  cflags=$(printf '%s' "$cflags" | sed 's/[[:space:]]*$//')
  [ -f "${cflags#-I}/tessolan.h" ] || fail "$2: pkg-config --cflags gives '$cflags', which does not hold tessolan.h"
}

shopt -s nullglob
for archive in "$dist"/tessolan-*.tar.gz "$dist"/tessolan-*.zip; do
  file=$(basename "$archive")
  name=${file%.tar.gz}; name=${name%.zip}
  platform=${name#tessolan-*-}
  kind=${platform%%-*}
  echo "== $file"
  unpacked="$work/$name-unpacked"
  mkdir "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$archive")
  top=$(cd "$unpacked" && ls -A)
  [ "$top" = "$name" ] || { fail "$file: holds '$top' at its top, expected the one directory '$name'"; continue; }
  prefix="$unpacked/$name"
  files=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$files" = "$(expected_files "$kind")" ] ||
    fail "$file: holds '$files', expected '$(expected_files "$kind")'"
  version=${name#tessolan-}; version=${version%%-*}
  case $kind in
    linux)
      run_host "$platform" "$prefix/bin/tessolan-host"
      check_version_text "$prefix/lib/libtessolan.so" "$version" "$file" ;;
    windows) run_host "$platform" "$prefix/bin/tessolan-host.exe" ;;
  esac
  check_pkg_config "$prefix" "$file"
  if [ "$file" != "${file%.tar.gz}" ]; then
    owners=$(tar -tvzf "$archive" | awk '{ print $2 }' | sort -u | tr '\n' ' ')
    [ "$owners" = "0/0 " ] || fail "$file: entries owned by '$owners', expected '0/0'"
  fi
done

for package in "$dist"/tessolan_*.deb; do
  file=$(basename "$package")
  echo "== $file"
  architecture=${file##*_}; architecture=${architecture%.deb}
  version=${file#tessolan_}; version=${version%%_*}
  case $architecture in
    amd64) platform=linux-x86_64 ;;
    arm64) platform=linux-aarch64 ;;
    *) fail "$file: unknown architecture '$architecture'"; continue ;;
  esac
  for field in Package Version Architecture Maintainer Description Installed-Size; do
    [ -n "$(dpkg-deb -f "$package" "$field")" ] || fail "$file: control field $field is missing"
  done
  [ "$(dpkg-deb -f "$package" Package)" = tessolan ] || fail "$file: Package is not 'tessolan'"
  [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "$file: Version is not '$version'"
  [ "$(dpkg-deb -f "$package" Architecture)" = "$architecture" ] || fail "$file: Architecture is not '$architecture'"
  outside=$(dpkg-deb -c "$package" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' || true)
  [ -z "$outside" ] || fail "$file: installs outside /usr: $outside"
  owners=$(dpkg-deb -c "$package" | awk '{ print $2 }' | sort -u | tr '\n' ' ')
  [ "$owners" = "root/root " ] || fail "$file: entries owned by '$owners', expected 'root/root'"
  extracted="$work/${file%.deb}"
  dpkg-deb -x "$package" "$extracted"
  files=$(cd "$extracted/usr" && find . -type f ! -name copyright | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$files" = "$(expected_files linux)" ] || fail "$file: installs '$files', expected '$(expected_files linux)'"
  [ -f "$extracted/usr/share/doc/tessolan/copyright" ] || fail "$file: no /usr/share/doc/tessolan/copyright"
  run_host "$platform" "$extracted/usr/bin/tessolan-host"
  check_version_text "$extracted/usr/lib/libtessolan.so" "$version" "$file"
  check_pkg_config "$extracted/usr" "$file"
done

[ $status -eq 0 ] && echo "ok: every archive and package unpacks, holds its files and runs its host"
exit $status
