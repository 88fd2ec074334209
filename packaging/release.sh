#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# usage: bash packaging/release.sh [--skip-tests] [--platforms "NAME..."]
#   --skip-tests   build and pack only, without each build's tests and the
#                  check of what was packed (packaging/check-release.sh)
#   --platforms    the platforms to build and pack, separated by spaces: any
#                  platforms of packaging/platforms (by default those marked
#                  for release there); for example --platforms linux-x86_64
#                  for this machine's archive and amd64 packages alone
# Environment: TESSOLAN_MAINTAINER sets the packages' Maintainer field,
# TESSOLAN_DEBIAN_REVISION their Debian revision (default 1).
#
# Builds tessolan for every platform it ships on, tests each build, and packs
# dist/: one archive per platform laid out as an install prefix, Debian
# packages for each Linux architecture (see packaging/debian/README.md), and
# SHA256SUMS. The same commit gives the same bytes wherever and whenever it
# is built: times come from the commit (SOURCE_DATE_EPOCH), build paths stay
# out of the binaries, and archive entries are sorted, owned by root and
# stamped with the commit time. The packages of every architecture share
# dist/: install those of one with apt install ./dist/*_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

# Every platform marked for release in packaging/platforms: each one's
# facts come from its row there.
. packaging/platform-facts.sh
run_tests=1
platforms=$(released_platforms | tr '\n' ' ')
# The check below is told the platforms only when they were chosen here:
# by default it reads the table itself.
check_options=()
while [ $# -gt 0 ]; do
  case $1 in
    --skip-tests) run_tests=0 ;;
    --platforms)
      [ $# -ge 2 ] || { echo "release.sh: --platforms needs a list of platforms" >&2; exit 2; }
      platforms=$2 check_options=(--platforms "$2"); shift ;;
    -h|--help) awk 'NR > 2 && /^#/ { sub(/^# ?/, ""); print; next } NR > 2 { exit }' "$0"; exit 0 ;;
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

# The build's own version rule (cmake/TessolanVersion.cmake): the release in
# include/tessolan.h, or MAJOR.MINOR.PATCH.N+gCOMMIT for a tree past it.
version=$(cmake -P cmake/TessolanVersion.cmake) || exit 1
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+(\.[0-9]+\+[0-9a-z]+)?$ ]] || {
  echo "release.sh: cannot read the version from include/tessolan.h and CHANGELOG.md (got '$version')" >&2
  exit 1
}
release=${version%%+*}; release=$(echo "$release" | cut -d. -f1-3)
maintainer=${TESSOLAN_MAINTAINER:-The tessolan authors <tessolan@example.invalid>}
deb_version=$version-${TESSOLAN_DEBIAN_REVISION:-1}

dist=$source_dir/dist
stage_root=$source_dir/build/package
mkdir -p "$dist"
# dist/ holds one release: what an earlier one left goes, whatever its version.
rm -f "$dist"/tessolan-*.tar.gz "$dist"/tessolan-*.zip "$dist"/*.deb "$dist/SHA256SUMS"

require() { # PROGRAM or /PATH/TO/FILE ...
  local missing
  missing=$(first_missing_tool "$@") || {
    echo "release.sh: '$missing' is not installed (bash .ci/install-packages installs it)" >&2
    exit 1
  }
}
require cmake ninja tar gzip zip sha256sum dpkg-deb dpkg-architecture git
for platform in $platforms; do
  if [ -z "$(preset_of "$platform")" ]; then
    echo "release.sh: '$platform' is not a platform of packaging/platforms:" $(platforms_where) >&2
    exit 2
  fi
  require "$(compiler_of "$platform")" "$(tool_prefix_of "$platform")objcopy"
  if [ $run_tests = 1 ]; then
    require $(runner_files_of "$platform")
  fi
done

# Every file and directory stamped with the commit time.
stamp() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

pack_tar() { # DIRECTORY NAME -> dist/NAME.tar.gz
  tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner \
      --mtime="@$SOURCE_DATE_EPOCH" --mode=go-w -C "$1" -cf - "$2" | gzip -9n > "$dist/$2.tar.gz"
}

pack_zip() { # DIRECTORY NAME -> dist/NAME.zip
  (cd "$1" && find "$2" -print | sort | zip -X -9 -q -@ "$dist/$2.zip")
}

# Text common to the Debian packages: the copyright file, the Debian
# changelog and the upstream one, compressed as Debian compresses them.
debian_documents() { # DIRECTORY
  mkdir -p "$1"
  cp LICENSE "$1/copyright"
  {
    echo "tessolan ($deb_version) unstable; urgency=medium"
    echo
    if [ "$version" = "$release" ]; then
      echo "  * Release $version, packaged by packaging/release.sh; changelog.gz"
      echo "    lists what it brings."
    else
      echo "  * Build $version of a tree past release $release, not a release;"
      echo "    packaged by packaging/release.sh. changelog.gz lists the changes"
      echo "    recorded since under [Unreleased]."
    fi
    echo
    echo " -- $maintainer  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
  } | gzip -9n > "$1/changelog.Debian.gz"
  gzip -9n < CHANGELOG.md > "$1/changelog.gz"
}

# One binary package from the files under ROOT/usr: md5sums, the control
# file from the fields given (one per argument), then the .deb.
build_deb() { # ROOT NAME ARCHITECTURE FIELD...
  local root=$1 name=$2 architecture=$3
  shift 3
  local installed_size
  mkdir -p "$root/usr/share/lintian/overrides"
  cp packaging/debian/"$name".lintian-overrides "$root/usr/share/lintian/overrides/$name"
  installed_size=$(find "$root/usr" -type f -printf '%s\n' | awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
  mkdir -p "$root/DEBIAN"
  {
    echo "Package: $name"
    echo "Source: tessolan"
    echo "Version: $deb_version"
    echo "Architecture: $architecture"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $installed_size"
    printf '%s\n' "$@"
    echo "Priority: optional"
  } > "$root/DEBIAN/control"
  (cd "$root" && find usr -type f | sort | xargs md5sum) > "$root/DEBIAN/md5sums"
  find "$root" -type d -exec chmod 755 {} +
  find "$root/DEBIAN" -type f -exec chmod 644 {} +
  stamp "$root"
  dpkg-deb --root-owner-group -Zxz --build "$root" "$dist/${name}_${deb_version}_$architecture.deb" >/dev/null
}

pack_deb() { # BUILD_DIR PLATFORM ARCHITECTURE
  local build=$1 platform=$2 architecture=$3
  local multiarch tools stage lib dev host depends binary
  multiarch=$(multiarch_directory_of "$architecture")
  [ -n "$multiarch" ] || { echo "release.sh: dpkg-architecture knows no multiarch directory for '$architecture'" >&2; exit 1; }
  tools=$(tool_prefix_of "$platform")
  # Debian's layout: the library in the multiarch directory, so that the
  # packages of several architectures install side by side. The build tree
  # is configured for it; only the host, which holds the library directory,
  # is built again.
  cmake "$build" -DCMAKE_INSTALL_PREFIX=/usr "-DCMAKE_INSTALL_LIBDIR=lib/$multiarch" >/dev/null
  cmake --build "$build" >/dev/null
  stage=$stage_root/deb-$architecture
  rm -rf "$stage"
  DESTDIR="$stage/install" cmake --install "$build" --strip >/dev/null
  # As Debian strips: the compiler's identification goes too.
  for binary in "$stage/install/usr/bin/tessolan-host" "$stage/install/usr/lib/$multiarch/libtessolan.so"; do
    "${tools}objcopy" --remove-section=.comment --remove-section=.note "$binary"
  done
  local from=$stage/install/usr

  # libtessolan: the block, by its fixed file name.
  lib=$stage/libtessolan
  mkdir -p "$lib/usr/lib/$multiarch"
  cp -p "$from/lib/$multiarch/libtessolan.so" "$lib/usr/lib/$multiarch/"
  debian_documents "$lib/usr/share/doc/libtessolan"
  # The README for the installed layout, the documents and the examples, as
  # installed and uncompressed, so that the README's links resolve.
  cp -pR "$from/share/doc/tessolan/README.md" "$from/share/doc/tessolan/docs" "$from/share/doc/tessolan/examples" \
    "$lib/usr/share/doc/libtessolan/"
  mkdir -p "$lib/DEBIAN"
  echo "activate-noawait ldconfig" > "$lib/DEBIAN/triggers"
  {
    echo "libtessolan.so libtessolan #MINVER#"
    echo "* Build-Depends-Package: libtessolan-dev"
    echo " initialize@Base 1.0.0"
    echo " update@Base 1.0.0"
  } > "$lib/DEBIAN/symbols"
  depends=$(READELF="${tools}readelf" sh packaging/debian-depends.sh "$lib/usr/lib/$multiarch/libtessolan.so")
  build_deb "$lib" libtessolan "$architecture" \
    ${depends:+"Depends: $depends"} "Multi-Arch: same" "Section: libs" \
    "Description: processing block in a dynamic library" \
    " tessolan is a small dynamic library that host programs load by file name" \
    " (libtessolan.so) and drive through two C functions: initialize fixes three" \
    " settings and update maps an array of input values to an array of output" \
    " values by block fill, broadcast or one-to-one copy." \
    " ." \
    " This package holds the library."

  # libtessolan-dev: what a project that builds against it needs.
  dev=$stage/libtessolan-dev
  mkdir -p "$dev/usr/include" "$dev/usr/lib/$multiarch"
  cp -p "$from/include/tessolan.h" "$dev/usr/include/"
  cp -pR "$from/lib/$multiarch/pkgconfig" "$from/lib/$multiarch/cmake" "$dev/usr/lib/$multiarch/"
  debian_documents "$dev/usr/share/doc/libtessolan-dev"
  build_deb "$dev" libtessolan-dev "$architecture" \
    "Depends: libtessolan (= $deb_version)" "Multi-Arch: same" "Section: libdevel" \
    "Description: processing block in a dynamic library (development files)" \
    " tessolan is a small dynamic library that host programs load by file name" \
    " and drive through two C functions, initialize and update." \
    " ." \
    " This package holds its C header, the CMake package (find_package(tessolan)" \
    " gives the target tessolan::tessolan) and the pkg-config file."

  # tessolan-host: the reference host and its manual page.
  host=$stage/tessolan-host
  mkdir -p "$host/usr/bin" "$host/usr/share/man/man1"
  cp -p "$from/bin/tessolan-host" "$host/usr/bin/"
  gzip -9n < "$from/share/man/man1/tessolan-host.1" > "$host/usr/share/man/man1/tessolan-host.1.gz"
  debian_documents "$host/usr/share/doc/tessolan-host"
  depends=$(READELF="${tools}readelf" sh packaging/debian-depends.sh "$host/usr/bin/tessolan-host")
  build_deb "$host" tessolan-host "$architecture" \
    "Depends: libtessolan (= $deb_version)${depends:+, $depends}" "Multi-Arch: foreign" "Section: utils" \
    "Description: reference host of the tessolan processing block" \
    " tessolan-host loads the tessolan library, configures it with three" \
    " parameters and runs update on input vectors given on the command line or" \
    " read from standard input, one per line, printing every output bit for bit."
}

for platform in $platforms; do
  preset=$(preset_of "$platform")
  build=$stage_root/build-$platform
  name=tessolan-$version-$platform
  echo "== $platform: build (preset $preset)"
  rm -rf "$build"
  testing=$([ $run_tests = 1 ] && echo ON || echo OFF)
  # A platform whose preset builds the library alone is tested by the
  # programs of the platform that loads it (.ci/run-cross-suite), and its
  # shipped file by the checks below.
  loaded_by=$(loaded_by_of "$platform")
  [ -z "$loaded_by" ] || testing=OFF
  cmake --preset "$preset" -B "$build" -DBUILD_TESTING="$testing" -DTESSOLAN_BUILD_BENCHMARKS=OFF \
        -DTESSOLAN_REPRODUCIBLE=ON -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_INSTALL_INCLUDEDIR=include \
        -DCMAKE_INSTALL_BINDIR=bin >/dev/null
  cmake --build "$build"

  if [ $run_tests = 1 ] && [ -z "$loaded_by" ]; then
    echo "== $platform: tests"
    ctest --test-dir "$build" --output-on-failure --no-tests=error -j 8
  fi

  echo "== $platform: pack"
  rm -rf "${stage_root:?}/$name"
  cmake --install "$build" --prefix "$stage_root/$name" --strip >/dev/null
  stamp "$stage_root/$name"
  for kind in $(platform_field "$platform" ships | tr ',' ' '); do
    case $kind in
      tar.gz) pack_tar "$stage_root" "$name" ;;
      zip) pack_zip "$stage_root" "$name" ;;
      universal.tar.gz)
        # This platform's install prefix, its dylib joined with macos-arm64's
        # (built before it) into the one universal file.
        universal=tessolan-$version-macos
        arm64_prefix=$stage_root/tessolan-$version-macos-arm64
        [ -f "$arm64_prefix/lib/libtessolan.dylib" ] || {
          echo "release.sh: $platform ships the universal macOS archive, which needs macos-arm64 built before it (--platforms \"... macos-arm64 $platform\")" >&2
          exit 2
        }
        rm -rf "${stage_root:?}/$universal"
        cp -pR "$stage_root/$name" "$stage_root/$universal"
        sh packaging/join-macos-slices.sh "$stage_root/$universal/lib/libtessolan.dylib" \
          "$arm64_prefix/lib/libtessolan.dylib" "$stage_root/$name/lib/libtessolan.dylib"
        stamp "$stage_root/$universal"
        pack_tar "$stage_root" "$universal" ;;
      -) ;;
      deb) pack_deb "$build" "$platform" "$(debian_architecture_of "$platform")" ;;
      *) echo "release.sh: $platform ships '$kind', which it cannot make" >&2; exit 1 ;;
    esac
  done
done

(cd "$dist" && shopt -s nullglob && sha256sum tessolan-"$version"-* *_"$deb_version"_*.deb > SHA256SUMS)
echo "== dist/"
cat "$dist/SHA256SUMS"

if [ $run_tests = 1 ]; then
  echo "== archives and packages: unpacked and run"
  bash packaging/check-release.sh ${check_options[@]+"${check_options[@]}"} "$dist"
fi
