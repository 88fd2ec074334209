#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds tessolan for every platform it ships on, tests each build, and packs
# dist/: one archive per platform laid out as an install prefix, a .deb for
# each Linux architecture, and SHA256SUMS. The same commit gives the same
# bytes wherever and whenever it is built: times come from the commit
# (SOURCE_DATE_EPOCH), build paths stay out of the binaries, and archive
# entries are sorted, owned by root and stamped with the commit time.
#
# usage: bash packaging/release.sh [--skip-tests] [--platforms "NAME..."]
#   --skip-tests   build and pack only (for a second, comparison build)
#   --platforms    a subset of: linux-x86_64 linux-aarch64 windows-x64 windows-x86
# Environment: TESSOLAN_MAINTAINER sets the .deb Maintainer field.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

run_tests=1
platforms="linux-x86_64 linux-aarch64 windows-x64 windows-x86"
while [ $# -gt 0 ]; do
  case $1 in
    --skip-tests) run_tests=0 ;;
    --platforms)
      [ $# -ge 2 ] || { echo "release.sh: --platforms needs a list of platforms" >&2; exit 2; }
      platforms=$2; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "release.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done

# Everything below depends on the commit only, not on who builds it, where or when.
export LC_ALL=C TZ=UTC
umask 022
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) || {
    echo "release.sh: $source_dir is not a git checkout; set SOURCE_DATE_EPOCH to the release time" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH

# The build's own reading of the version from include/tessolan.h.
version=$(cmake -P cmake/TessolanVersion.cmake) || exit 1
case $version in
  *[0-9].*[0-9].*[0-9]) ;;
  *) echo "release.sh: cannot read the version from include/tessolan.h (got '$version')" >&2; exit 1 ;;
esac
maintainer=${TESSOLAN_MAINTAINER:-The tessolan authors <tessolan@example.invalid>}

dist=$source_dir/dist
stage_root=$source_dir/build/package
mkdir -p "$dist"
rm -f "$dist"/tessolan-"$version"-* "$dist"/tessolan_"$version"_* "$dist/SHA256SUMS"

# platform -> preset, archive format, Debian architecture, tool prefix
preset_of() { case $1 in linux-x86_64) echo release ;; *) echo "$1" ;; esac; }
tool_prefix_of() {
  case $1 in
    linux-x86_64) echo "" ;; linux-aarch64) echo aarch64-linux-gnu- ;;
    windows-x64) echo x86_64-w64-mingw32- ;; windows-x86) echo i686-w64-mingw32- ;;
  esac
}
deb_architecture_of() { case $1 in linux-x86_64) echo amd64 ;; linux-aarch64) echo arm64 ;; *) echo "" ;; esac; }

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || [ -x "$tool" ] || {
      echo "release.sh: '$tool' is not installed (bash .ci/install-packages installs it)" >&2
      exit 1
    }
  done
}
need cmake ninja tar gzip zip sha256sum dpkg-deb git
for platform in $platforms; do
  case $platform in
    linux-x86_64) need g++ ;;
    linux-aarch64) need aarch64-linux-gnu-g++ ;;
    windows-x64) need x86_64-w64-mingw32-g++-posix ;;
    windows-x86) need i686-w64-mingw32-g++-posix ;;
    *) echo "release.sh: unknown platform '$platform' (linux-x86_64 linux-aarch64 windows-x64 windows-x86)" >&2; exit 2 ;;
  esac
done
if [ $run_tests = 1 ]; then
  for platform in $platforms; do
    case $platform in
      linux-aarch64) need qemu-aarch64 ;;
      windows-x64) need /usr/lib/wine/wine64 ;;
      windows-x86) need /usr/lib/wine/wine ;;
    esac
  done
fi

# Every file and directory stamped with the commit time.
stamp() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

pack_tar() { # DIRECTORY NAME -> dist/NAME.tar.gz
  tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
      --mtime="@$SOURCE_DATE_EPOCH" --mode=go-w -C "$1" -cf - "$2" | gzip -9n > "$dist/$2.tar.gz"
}

pack_zip() { # DIRECTORY NAME -> dist/NAME.zip
  (cd "$1" && find "$2" -print | sort | zip -X -9 -q -@ "$dist/$2.zip")
}

pack_deb() { # BUILD_DIR PLATFORM ARCHITECTURE
  local build=$1 platform=$2 architecture=$3
  local root=$stage_root/deb-$architecture
  rm -rf "$root"
  cmake --install "$build" --prefix "$root/usr" --strip >/dev/null
  cp LICENSE "$root/usr/share/doc/tessolan/copyright"
  local depends installed_size
  depends=$(READELF="$(tool_prefix_of "$platform")readelf" sh packaging/debian-depends.sh \
            "$root/usr/bin/tessolan-host" "$root/usr/lib/libtessolan.so")
  installed_size=$(find "$root/usr" -type f -printf '%s\n' | awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
  mkdir -p "$root/DEBIAN"
  {
    echo "Package: tessolan"
    echo "Version: $version"
    echo "Architecture: $architecture"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $installed_size"
    [ -z "$depends" ] || echo "Depends: $depends"
    echo "Section: libs"
    echo "Priority: optional"
    echo "Description: processing block in a dynamic library, with a reference host"
    echo " tessolan is a small dynamic library that host programs load by file name"
    echo " and drive through two C functions: initialize fixes three settings and"
    echo " update maps an array of input values to an array of output values by"
    echo " block fill, broadcast or one-to-one copy."
    echo " ."
    echo " This package holds the library, its C header, the CMake and pkg-config"
    echo " files for projects that link it, and tessolan-host, the reference host."
  } > "$root/DEBIAN/control"
  (cd "$root" && find usr -type f | sort | xargs md5sum) > "$root/DEBIAN/md5sums"
  chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  stamp "$root"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$dist/tessolan_${version}_$architecture.deb" >/dev/null
}

for platform in $platforms; do
  preset=$(preset_of "$platform")
  build=$stage_root/build-$platform
  name=tessolan-$version-$platform
  echo "== $platform: build (preset $preset)"
  rm -rf "$build"
  testing=$([ $run_tests = 1 ] && echo ON || echo OFF)
  cmake --preset "$preset" -B "$build" -DBUILD_TESTING="$testing" -DTESSOLAN_BUILD_BENCHMARKS=OFF \
        -DTESSOLAN_REPRODUCIBLE=ON -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include \
        -DCMAKE_INSTALL_BINDIR=bin >/dev/null
  cmake --build "$build"

  if [ $run_tests = 1 ]; then
    if [ "$platform" = windows-x86 ] && ! cmake --list-presets=test | grep -q '"windows-x86"'; then
      echo "== $platform: no test suite runs here yet; checking the DLL's tables"
      OBJDUMP=i686-w64-mingw32-objdump sh tests/check_dll_shape.sh "$build/bin/tessolan.dll" \
        "$build/bin/tessolan_test_empty_library.dll"
    else
      echo "== $platform: tests"
      ctest --test-dir "$build" --output-on-failure --no-tests=error -j 8
    fi
  fi

  echo "== $platform: pack"
  rm -rf "${stage_root:?}/$name"
  cmake --install "$build" --prefix "$stage_root/$name" --strip >/dev/null
  stamp "$stage_root/$name"
  case $platform in
    linux-*) pack_tar "$stage_root" "$name" ;;
    windows-*) pack_zip "$stage_root" "$name" ;;
  esac
  architecture=$(deb_architecture_of "$platform")
  [ -z "$architecture" ] || pack_deb "$build" "$platform" "$architecture"
done

(cd "$dist" && shopt -s nullglob && sha256sum tessolan-"$version"-* tessolan_"$version"_* > SHA256SUMS)
echo "== dist/"
cat "$dist/SHA256SUMS"

if [ $run_tests = 1 ]; then
  echo "== archives and packages: unpacked and run"
  bash packaging/check-release.sh "$dist"
fi
