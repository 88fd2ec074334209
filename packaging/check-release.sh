#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what packaging/release.sh made: SHA256SUMS holds, dist/ holds
# exactly the archives and packages that packaging/platforms says the
# platforms ship, each archive
# unpacks into a fresh directory as an install prefix with exactly the files
# a user needs, the tessolan-host inside runs the block from there (under
# the runner packaging/platforms names for its platform), the pkg-config
# file points into the unpacked tree, and the library in it has the shape that
# tests/block/check_library_shape.sh or check_dll_shape.sh checks (no
# runtime, hardened, two exports); the Debian packages of each
# architecture extract with dpkg-deb -x, install under /usr only, owned by
# root, with their control fields and files (Installed-Size what their files
# take, Depends at least the C library version their binaries' symbols use
# and, for this machine's architecture, what dpkg-shlibdeps finds), their library has that shape
# too and their host runs the same; lintian finds no error or
# warning in any; and the packages of every architecture install together,
# then purge, in a throw-away dpkg root, leaving nothing behind; where they
# run natively, tests/package/consumer builds and runs against their CMake package.
#
# usage: bash packaging/check-release.sh [--platforms "NAME..."] [--version VERSION]
#                                        [--only "CHECK..."] [DIST_DIR]   (default: dist)
#   --platforms  the platforms the dist should hold (default: those marked
#                for release in packaging/platforms)
#   --version    the version it should hold (default: this tree's)
#   --only       some of the checks: sums contents archives fields packages
#                lintian together (default: all)
# Environment: TESSOLAN_DEBIAN_REVISION, as for release.sh (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
. packaging/platform-facts.sh
platforms=$(released_platforms | tr '\n' ' ')
version=""
checks="sums contents archives fields packages lintian together"
while [ $# -gt 0 ]; do
  case $1 in
    --platforms|--version|--only)
      [ $# -ge 2 ] || { echo "check-release.sh: $1 needs a value" >&2; exit 2; }
      case $1 in --platforms) platforms=$2 ;; --version) version=$2 ;; --only) checks=$2 ;; esac
      shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "check-release.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    *) break ;;
  esac
  shift
done
dist=$(cd "${1:-dist}" && pwd)
export LC_ALL=C
status=0
fail() { echo "FAIL: $*"; status=1; }
checking() { case " $checks " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
for check in $checks; do
  case " sums contents archives fields packages lintian together " in
    *" $check "*) ;;
    *) echo "check-release.sh: no check '$check' (see --help)" >&2; exit 2 ;;
  esac
done

if checking sums; then
  [ -s "$dist/SHA256SUMS" ] || { echo "FAIL: $dist/SHA256SUMS is missing"; exit 1; }
  (cd "$dist" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files in $dist"
  listed=$(awk '{ print $2 }' "$dist/SHA256SUMS" | sort | tr '\n' ' ')
  present=$(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$listed" = "$present" ] || fail "SHA256SUMS lists '$listed' but $dist holds '$present'"
fi

# What the platforms ship, from their rows of packaging/platforms, and
# nothing else.
if checking contents; then
  if [ -z "$version" ]; then
    version=$(cmake -P cmake/TessolanVersion.cmake) || { echo "FAIL: cannot read this tree's version"; exit 1; }
  fi
  expected=""
  for platform in $platforms; do
    [ -n "$(preset_of "$platform")" ] || { fail "'$platform' is not a platform of packaging/platforms"; continue; }
    expected="$expected $(dist_files_of "$platform" "$version" "$version-${TESSOLAN_DEBIAN_REVISION:-1}")"
  done
  expected=$(printf '%s\n' $expected SHA256SUMS | sort)
  present=$(cd "$dist" && find . -maxdepth 1 ! -name . | sed 's|^\./||' | sort)
  missing=$(comm -23 <(printf '%s\n' "$expected") <(printf '%s\n' "$present") | tr '\n' ' ')
  extra=$(comm -13 <(printf '%s\n' "$expected") <(printf '%s\n' "$present") | tr '\n' ' ')
  [ -z "$missing" ] || fail "$dist lacks what the platforms '$platforms' ship: $missing"
  [ -z "$extra" ] || fail "$dist holds what none of the platforms '$platforms' ships: $extra"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The README for the installed layout, the documents and the examples, under
# DIRECTORY: those of packaging/installed-files under share/doc/tessolan but
# the changelog and the license, which Debian packages hold in their own way.
installed_documents() { # DIRECTORY
  installed_files_of linux | sed -n 's|^share/doc/tessolan/||p' | grep -v -x -e CHANGELOG.md -e LICENSE | sed "s|^|$1/|"
}

# The files of an install prefix, from packaging/installed-files.
expected_files() { # PLATFORM
  installed_files_of "$1" | tr '\n' ' '
}

host_output() { # PLATFORM HOST ARGUMENTS...: what the host prints, run from a directory of its own
  local platform=$1 host=$2 runner output
  shift 2
  runner=$(runner_command_of "$platform") || runner=false
  output=$(cd "$work" && $runner "$host" "$@" 2>&1) || true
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

check_shape() { # PLATFORM LIBRARY VERSION|HOST_EXE NAME: the shipped library's shape, with the target's binutils
  local tools
  tools=$(tool_prefix_of "$1")
  case $1 in
    linux-*) NM=${tools}nm READELF=${tools}readelf OBJDUMP=${tools}objdump \
               sh "$source_dir/tests/block/check_library_shape.sh" "$2" "$3" ;;
    windows-*) OBJDUMP=${tools}objdump sh "$source_dir/tests/block/check_dll_shape.sh" "$2" ${3:+"$3"} ;;
    macos) UNIVERSAL=yes sh "$source_dir/tests/block/check_macho_shape.sh" "$2" "$3" ;;
    macos-*) sh "$source_dir/tests/block/check_macho_shape.sh" "$2" "$3" ;;
  esac || fail "$4: the shape of $(basename "$2") (above)"
}

check_host_hardening() { # PLATFORM HOST NAME: the shipped ELF host's hardening, with the target's binutils
  local tools
  tools=$(tool_prefix_of "$1")
  NM=${tools}nm READELF=${tools}readelf sh "$source_dir/tests/block/check_host_hardening.sh" "$2" ||
    fail "$3: the hardening of $(basename "$2") (above)"
}

check_document_links() { # DOC_DIR NAME: every relative link of the installed documents resolves there
  cmake "-DDIRECTORY=$1" -P "$source_dir/tests/package/walk_links.cmake" > "$work/links.log" 2>&1 ||
    { cat "$work/links.log"; fail "$2: links in $1 that lead nowhere"; }
}

check_pkg_config() { # PKGCONFIG_DIR NAME
  command -v pkg-config >/dev/null 2>&1 || return 0
  local cflags
  cflags=$(PKG_CONFIG_LIBDIR="$1" pkg-config --cflags tessolan) || { fail "$2: pkg-config cannot read tessolan.pc"; return; }
  cflags=$(printf '%s' "$cflags" | sed 's/[[:space:]]*$//')
  [ -f "${cflags#-I}/tessolan.h" ] || fail "$2: pkg-config --cflags gives '$cflags', which does not hold tessolan.h"
}

shopt -s nullglob
archives=()
if checking archives; then archives=("$dist"/tessolan-*.tar.gz "$dist"/tessolan-*.zip); fi
for archive in "${archives[@]}"; do
  file=$(basename "$archive")
  name=${file%.tar.gz}; name=${name%.zip}
  platform=${name#tessolan-*-}
  kind=${platform%%-*}
  # Where only the library is built (packaging/platforms, loaded_by), the
  # archive holds no host; the macOS archive is the universal file.
  if [ "$kind" = windows ] && [ -n "$(loaded_by_of "$platform")" ]; then kind=windows-library; fi
  echo "== $file"
  unpacked="$work/$name-unpacked"
  mkdir "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$archive")
  top=$(cd "$unpacked" && ls -A)
  [ "$top" = "$name" ] || { fail "$file: holds '$top' at its top, expected the one directory '$name'"; continue; }
  prefix="$unpacked/$name"
  files=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$files" = "$(expected_files "$platform")" ] ||
    fail "$file: holds '$files', expected '$(expected_files "$platform")'"
  version=${name#tessolan-}; version=${version%%-*}
  case $kind in
    linux)
      run_host "$platform" "$prefix/bin/tessolan-host"
      check_version_text "$prefix/lib/libtessolan.so" "$version" "$file"
      check_shape "$platform" "$prefix/lib/libtessolan.so" "$version" "$file"
      check_host_hardening "$platform" "$prefix/bin/tessolan-host" "$file" ;;
    windows)
      run_host "$platform" "$prefix/bin/tessolan-host.exe"
      check_shape "$platform" "$prefix/bin/tessolan.dll" "$prefix/bin/tessolan-host.exe" "$file" ;;
    windows-library)
      check_version_text "$prefix/bin/tessolan.dll" "$version" "$file"
      check_shape "$platform" "$prefix/bin/tessolan.dll" "" "$file" ;;
    macos)
      check_shape "$platform" "$prefix/lib/libtessolan.dylib" "$version" "$file" ;;
  esac
  check_pkg_config "$prefix/lib/pkgconfig" "$file"
  check_document_links "$prefix/share/doc/tessolan" "$file"
  if [ "$file" != "${file%.tar.gz}" ]; then
    owners=$(tar -tvzf "$archive" | awk '{ print $2 }' | sort -u | tr '\n' ' ')
    [ "$owners" = "0/0 " ] || fail "$file: entries owned by '$owners', expected '0/0'"
  fi
done

# The Debian packages (see packaging/debian/README.md): per architecture,
# the library, its development files and the host, each with its share of
# an install's files (packaging/installed-files) where Debian puts them.
deb_files() { # PACKAGE MULTIARCH: the files it installs, sorted
  local docs="changelog.Debian.gz changelog.gz copyright"
  case $1 in
    libtessolan) echo "usr/lib/$2/libtessolan.so" ; installed_documents "usr/share/doc/$1" ;;
    libtessolan-dev) installed_files_of linux | sed -n -e 's|^include/|usr/include/|p' \
                       -e "s#^lib/\(pkgconfig\|cmake\)/#usr/lib/$2/\1/#p" ;;
    tessolan-host) installed_files_of linux | sed -n -e 's|^bin/|usr/bin/|p' -e 's|^share/man/\(.*\)|usr/share/man/\1.gz|p' ;;
  esac
  for f in $docs; do echo "usr/share/doc/$1/$f"; done
  echo "usr/share/lintian/overrides/$1"
}
multi_arch_field_of() { case $1 in tessolan-host) echo foreign ;; *) echo same ;; esac; }

debs=("$dist"/*.deb)

# The control fields of every package, Installed-Size and Depends against
# what its files need.
installed_kib() { # PACKAGE: the KiB its files take, each rounded up, as dpkg-deb lists them
  dpkg-deb -c "$1" | awk '$1 ~ /^-/ { kib += int(($3 + 1023) / 1024) } END { print kib + 0 }'
}
highest_glibc_version() { # DIRECTORY: the highest GLIBC_ symbol version its ELF files use
  local binary
  find "$1" -type f | sort | while read -r binary; do
    if readelf -hW "$binary" >/dev/null 2>&1; then readelf -VW "$binary"; fi
  done | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n 1
}
depends_bound() { # DEPENDS PACKAGE: '>= VERSION' where DEPENDS asks for the package so, '-' where with no version, nothing where not at all
  printf '%s\n' "$1" | tr ',' '\n' | awk -v p="$2" '
    { sub(/^ +/, ""); sub(/ +$/, "") }
    $1 == p { if (match($0, /\(>= *[^)]+\)/)) { v = substr($0, RSTART + 1, RLENGTH - 2); sub(/>= */, "", v); print ">= " v } else print "-"; exit }'
}
shlibs_depends() { # DIRECTORY: what dpkg-shlibdeps says its ELF files need, one 'package' or 'package (>= version)' a line
  local binaries=() binary scratch
  while read -r binary; do
    if readelf -hW "$binary" >/dev/null 2>&1; then binaries+=("$binary"); fi
  done < <(find "$1" -type f | sort)
  [ ${#binaries[@]} -gt 0 ] || return 0
  scratch=$(mktemp -d "$work/shlibdeps.XXXXXX")
  mkdir "$scratch/debian"
  printf 'Source: tessolan\n\nPackage: tessolan\nArchitecture: any\n' > "$scratch/debian/control"
  (cd "$scratch" && dpkg-shlibdeps -O -e "${binaries[@]}" 2>/dev/null) | sed -n 's/^shlibs:Depends=//p' | tr ',' '\n' |
    sed 's/^ *//; s/ *$//' | grep -v '^$' || true
}
if checking fields; then
  for package in "${debs[@]}"; do
    file=$(basename "$package")
    echo "== $file: control fields"
    for field in Package Version Architecture Maintainer Description Installed-Size Multi-Arch Section; do
      [ -n "$(dpkg-deb -f "$package" "$field")" ] || fail "$file: control field $field is missing"
    done
    name=${file%%_*} deb_version=${file#*_}; deb_version=${deb_version%%_*}
    architecture=${file##*_}; architecture=${architecture%.deb}
    for pair in "Package=$name" "Version=$deb_version" "Architecture=$architecture" "Multi-Arch=$(multi_arch_field_of "$name")"; do
      [ "$(dpkg-deb -f "$package" "${pair%%=*}")" = "${pair#*=}" ] || fail "$file: ${pair%%=*} is not '${pair#*=}'"
    done
    size=$(dpkg-deb -f "$package" Installed-Size) kib=$(installed_kib "$package")
    [ "$size" = "$kib" ] || fail "$file: Installed-Size is '$size', its files take $kib KiB"
    one="$work/fields-${file%.deb}"
    dpkg-deb -x "$package" "$one"
    depends=$(dpkg-deb -f "$package" Depends)
    glibc=$(highest_glibc_version "$one")
    if [ -n "$glibc" ]; then
      bound=$(depends_bound "$depends" libc6)
      [ -n "$bound" ] && dpkg --compare-versions "${bound#>= }" ge "$glibc" ||
        fail "$file: Depends is '$depends'; its binaries use GLIBC_$glibc, so it must ask for libc6 (>= $glibc)"
    fi
    # Where the package is of this machine's architecture, Debian's own
    # reckoning from the installed libraries' symbols files too.
    if [ "$architecture" = "$(dpkg --print-architecture)" ] && command -v dpkg-shlibdeps >/dev/null 2>&1; then
      for need in $(shlibs_depends "$one" | sed 's/ (>= /@/; s/)$//'); do
        package_name=${need%%@*} least=${need#*@}
        bound=$(depends_bound "$depends" "$package_name")
        if [ -z "$bound" ]; then
          fail "$file: Depends is '$depends'; dpkg-shlibdeps says its binaries need $package_name"
        elif [ "$least" != "$need" ] && ! dpkg --compare-versions "${bound#>= }" ge "$least"; then
          fail "$file: Depends is '$depends'; dpkg-shlibdeps says its binaries need $package_name (>= $least)"
        fi
      done
    fi
  done
fi

library_packages=()
if checking packages; then library_packages=("$dist"/libtessolan_*.deb); fi
for library_package in "${library_packages[@]}"; do
  file=$(basename "$library_package")
  architecture=${file##*_}; architecture=${architecture%.deb}
  deb_version=${file#libtessolan_}; deb_version=${deb_version%%_*}
  version=${deb_version%-*}
  platform=$(platform_of_debian_architecture "$architecture")
  multiarch=$(multiarch_directory_of "$architecture" || true)
  [ -n "$platform" ] && [ -n "$multiarch" ] || { fail "$file: unknown architecture '$architecture'"; continue; }
  extracted="$work/deb-$architecture"
  for name in $debian_packages; do
    file=${name}_${deb_version}_$architecture.deb
    package=$dist/$file
    echo "== $file"
    [ -f "$package" ] || { fail "$file is missing"; continue; }
    outside=$(dpkg-deb -c "$package" | awk '{ print $6 }' | grep -v -e '^\./$' -e '^\./usr/' || true)
    [ -z "$outside" ] || fail "$file: installs outside /usr: $outside"
    owners=$(dpkg-deb -c "$package" | awk '{ print $2 }' | sort -u | tr '\n' ' ')
    [ "$owners" = "root/root " ] || fail "$file: entries owned by '$owners', expected 'root/root'"
    one="$work/${file%.deb}"
    dpkg-deb -x "$package" "$one"
    dpkg-deb -x "$package" "$extracted"
    files=$(cd "$one" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
    expected=$(deb_files "$name" "$multiarch" | tr ' ' '\n' | sort | tr '\n' ' ')
    [ "$files" = "$expected" ] || fail "$file: installs '$files', expected '$expected'"
  done
  echo "== the $architecture packages together"
  run_host "$platform" "$extracted/usr/bin/tessolan-host"
  check_version_text "$extracted/usr/lib/$multiarch/libtessolan.so" "$version" "libtessolan ($architecture)"
  check_shape "$platform" "$extracted/usr/lib/$multiarch/libtessolan.so" "$version" "libtessolan ($architecture)"
  check_host_hardening "$platform" "$extracted/usr/bin/tessolan-host" "tessolan-host ($architecture)"
  check_pkg_config "$extracted/usr/lib/$multiarch/pkgconfig" "libtessolan-dev ($architecture)"
  check_document_links "$extracted/usr/share/doc/libtessolan" "libtessolan ($architecture)"
  # The CMake package from the multiarch directory, used by tests/package/consumer,
  # where that architecture's programs run natively.
  if [ "$architecture" = "$(dpkg --print-architecture)" ] && command -v cmake >/dev/null 2>&1 && command -v c++ >/dev/null 2>&1; then
    consumer="$work/consumer-$architecture"
    if ! { cmake -S "$source_dir/tests/package/consumer" -B "$consumer" "-DCMAKE_PREFIX_PATH=$extracted/usr" &&
           cmake --build "$consumer" &&
           LD_LIBRARY_PATH="$extracted/usr/lib/$multiarch" ctest --test-dir "$consumer" --output-on-failure; } \
         > "$work/consumer-$architecture.log" 2>&1; then
      cat "$work/consumer-$architecture.log"
      fail "libtessolan-dev ($architecture): a project using its CMake package does not build or run"
    fi
  fi
done

if [ ${#debs[@]} -gt 0 ] && checking lintian; then
  echo "== lintian"
  if ! command -v lintian >/dev/null 2>&1; then
    fail "lintian is not installed (bash .ci/install-packages installs it)"
  elif ! lintian --fail-on error,warning "${debs[@]}" 2> >(grep -v 'running with root privileges' >&2); then
    fail "lintian finds errors or warnings (above) in the packages"
  fi
fi

if [ ${#debs[@]} -gt 0 ] && checking together; then
  # Every architecture's library and development files side by side, with
  # one host, in a dpkg root of their own; then purged, leaving nothing.
  echo "== installed together and purged in a throw-away dpkg root"
  root=$work/dpkg-root
  admin=$root/var/lib/dpkg
  mkdir -p "$admin/updates" "$admin/info"
  : > "$admin/status"
  dpkg_here=(dpkg "--root=$root" --force-depends)
  [ "$(id -u)" = 0 ] || dpkg_here+=(--force-not-root)
  native=$(dpkg --print-architecture)
  install=() remove=() host_package=""
  for package in "${debs[@]}"; do
    name=$(dpkg-deb -f "$package" Package)
    architecture=$(dpkg-deb -f "$package" Architecture)
    [ "$architecture" = "$native" ] || "${dpkg_here[@]}" --add-architecture "$architecture"
    if [ "$name" = tessolan-host ]; then
      # One host at a time: each is /usr/bin/tessolan-host.
      if [ -z "$host_package" ] || [ "$architecture" = "$native" ]; then host_package=$package; fi
    else
      install+=("$package") remove+=("$name:$architecture")
    fi
  done
  install+=("$host_package") remove+=(tessolan-host)
  if ! "${dpkg_here[@]}" -i "${install[@]}" > "$work/dpkg.log" 2>&1; then
    cat "$work/dpkg.log"; fail "the packages do not install together"
  fi
  installed=$("${dpkg_here[@]}" -l | awk '$1 == "ii" { print $2 }' | sort | tr '\n' ' ')
  wanted=$(printf '%s\n' "${remove[@]}" | sort | tr '\n' ' ')
  [ "$installed" = "$wanted" ] || fail "in the dpkg root, installed: '$installed', expected '$wanted'"
  host_architecture=$(dpkg-deb -f "$host_package" Architecture)
  run_host "$(platform_of_debian_architecture "$host_architecture")" "$root/usr/bin/tessolan-host"
  if ! "${dpkg_here[@]}" --purge "${remove[@]}" > "$work/dpkg.log" 2>&1; then
    cat "$work/dpkg.log"; fail "the packages do not purge"
  fi
  left=$(cd "$root" && find . -mindepth 1 | grep -v -x -e ./var -e ./var/lib -e './var/lib/dpkg' -e './var/lib/dpkg/.*' || true)
  [ -z "$left" ] || fail "purged, the packages leave: $left"
  left=$(cd "$admin" && find info -type f | grep -v -x -e 'info/format' || true)
  [ -z "$left" ] || fail "purged, the packages leave in dpkg's database: $left"
fi

[ $status -eq 0 ] && echo "ok: $dist passes the checks: $checks"
exit $status
