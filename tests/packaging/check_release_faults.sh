#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# packaging/check-release.sh on small fixture dists, one check at a time:
# each passes a fixture built right and fails it, saying why, with one
# fault planted.
#   sums      a wrong checksum, a file SHA256SUMS does not list, one it
#             lists that is not there
#   contents  a platform's archive or package missing from dist/, one that
#             no platform ships, a dist of the native platform alone where
#             the table releases more
#   fields    Installed-Size in bytes rather than KiB, the host marked
#             Multi-Arch: same, Depends on a C library older than the
#             symbol versions the binary uses, Depends without the C++
#             runtime a C++ library needs (C_COMPILER and C++_COMPILER
#             build those binaries: x86-64 Linux only)
#   lintian   a package with a lintian warning and no error
# usage: check_release_faults.sh CASE WORK_DIR [C_COMPILER [C++_COMPILER]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
. "$here/expect.sh"
case=$1 work=$2 cc=${3:-} cxx=${4:-}
rm -rf "$work"; mkdir -p "$work"
check_release=("bash" "$source_dir/packaging/check-release.sh")
version=9.8.7

# A dist directory holding FILE... (with the text of their names) and their SHA256SUMS.
make_dist() { # DIR FILE...
  local dir=$1 file
  shift
  rm -rf "$dir"; mkdir -p "$dir"
  for file in "$@"; do [ -z "$file" ] || echo "$file" > "$dir/$file"; done
  (cd "$dir" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort | xargs sha256sum > SHA256SUMS)
}

# A binary package from ROOT (its files under ROOT/usr) with the control
# fields given; Installed-Size as dpkg counts it unless a field gives it.
make_deb() { # ROOT OUTPUT FIELD...
  local root=$1 output=$2
  shift 2
  mkdir -p "$root/DEBIAN"
  {
    printf '%s\n' "$@"
    if ! printf '%s\n' "$@" | grep -q '^Installed-Size:'; then
      echo "Installed-Size: $(find "$root/usr" -type f -printf '%s\n' | awk '{ k += int(($1 + 1023) / 1024) } END { print k }')"
    fi
  } > "$root/DEBIAN/control"
  (cd "$root" && find usr -type f | sort | xargs md5sum) > "$root/DEBIAN/md5sums"
  find "$root" -type d -exec chmod 755 {} +
  chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
  dpkg-deb --root-owner-group --build "$root" "$output" >/dev/null
}

common_fields() { # PACKAGE MULTI-ARCH
  printf '%s\n' "Package: $1" "Version: $version-1" "Architecture: amd64" \
    "Maintainer: The tessolan authors <tessolan@example.invalid>" "Section: libs" "Priority: optional" \
    "Multi-Arch: $2" "Description: fixture for the release check" " A package made by the release check's own test."
}

case $case in
  sums)
    files=(tessolan-$version-linux-x86_64.tar.gz libtessolan_$version-1_amd64.deb)
    make_dist "$work/good" "${files[@]}"
    expect_pass "checksums that hold" "${check_release[@]}" --only sums "$work/good"
    make_dist "$work/wrong" "${files[@]}"
    echo changed > "$work/wrong/${files[1]}"
    expect_fail "a wrong checksum" "FAIL: SHA256SUMS does not match" "${check_release[@]}" --only sums "$work/wrong"
    make_dist "$work/unlisted" "${files[@]}"
    echo extra > "$work/unlisted/tessolan-$version-windows-x64.zip"
    expect_fail "a file SHA256SUMS does not list" "FAIL: SHA256SUMS lists .* but .* holds" \
      "${check_release[@]}" --only sums "$work/unlisted"
    make_dist "$work/absent" "${files[@]}"
    rm "$work/absent/${files[0]}"
    expect_fail "a listed file that is not there" "FAIL: SHA256SUMS" "${check_release[@]}" --only sums "$work/absent"
    ;;

  contents)
    . "$source_dir/packaging/platform-facts.sh"
    cd "$source_dir"
    dist_of() { # PLATFORM...: the files a release of them holds
      local platform
      for platform in "$@"; do dist_files_of "$platform" "$version" "$version-1"; done
    }
    two=(linux-x86_64 windows-x64)
    mapfile -t files < <(dist_of "${two[@]}")
    make_dist "$work/good" "${files[@]}"
    expect_pass "the files of linux-x86_64 and windows-x64" \
      "${check_release[@]}" --only contents --version $version --platforms "${two[*]}" "$work/good"
    make_dist "$work/missing" "${files[@]/tessolan-$version-windows-x64.zip}"
    expect_fail "a platform's archive missing" "FAIL: .* lacks .*tessolan-$version-windows-x64\.zip" \
      "${check_release[@]}" --only contents --version $version --platforms "${two[*]}" "$work/missing"
    make_dist "$work/missing-deb" "${files[@]/tessolan-host_$version-1_amd64.deb}"
    expect_fail "a platform's package missing" "FAIL: .* lacks .*tessolan-host_$version-1_amd64\.deb" \
      "${check_release[@]}" --only contents --version $version --platforms "${two[*]}" "$work/missing-deb"
    make_dist "$work/extra" "${files[@]}" "tessolan-$version-linux-aarch64.tar.gz"
    expect_fail "an archive no platform ships" "FAIL: .* holds what none .*linux-aarch64" \
      "${check_release[@]}" --only contents --version $version --platforms "${two[*]}" "$work/extra"
    mapfile -t released < <(released_platforms)
    if [ "${#released[@]}" -gt 1 ]; then
      mapfile -t native < <(dist_of "${released[0]}")
      make_dist "$work/native-only" "${native[@]}"
      expect_fail "only ${released[0]} where the table releases ${released[*]}" "FAIL: .* lacks " \
        "${check_release[@]}" --only contents --version $version "$work/native-only"
    fi
    mapfile -t all < <(dist_of "${released[@]}")
    make_dist "$work/released" "${all[@]}"
    expect_pass "every platform the table releases" "${check_release[@]}" --only contents --version $version "$work/released"
    ;;

  fields)
    skip_unless dpkg-deb dpkg readelf
    # Files of known sizes: 5000 bytes take 5 KiB, 1 byte 1 KiB.
    root=$work/dev
    mkdir -p "$root/usr/share/doc/libtessolan-dev"
    head -c 5000 /dev/zero > "$root/usr/share/doc/libtessolan-dev/five-kib"
    echo > "$root/usr/share/doc/libtessolan-dev/one-kib"
    mkdir -p "$work/good"
    make_deb "$root" "$work/good/libtessolan-dev_$version-1_amd64.deb" "$(common_fields libtessolan-dev same)" "Installed-Size: 6"
    expect_pass "Installed-Size 6 for 5000 and 1 bytes" "${check_release[@]}" --only fields "$work/good"
    mkdir -p "$work/bytes"
    make_deb "$root" "$work/bytes/libtessolan-dev_$version-1_amd64.deb" "$(common_fields libtessolan-dev same)" "Installed-Size: 6144"
    expect_fail "Installed-Size 1024 times too large" "FAIL: .*Installed-Size is '6144', its files take 6 KiB" \
      "${check_release[@]}" --only fields "$work/bytes"
    mkdir -p "$work/host"
    make_deb "$root" "$work/host/tessolan-host_$version-1_amd64.deb" "$(common_fields tessolan-host same)"
    expect_fail "the host Multi-Arch: same" "FAIL: .*Multi-Arch is not 'foreign'" "${check_release[@]}" --only fields "$work/host"

    # A library whose symbol versions are known: memcpy is GLIBC_2.14 on
    # x86-64 (puts and __cxa_finalize older, GLIBC_2.2.5).
    if [ -n "$cc" ] && [ "$(uname -m)" = x86_64 ] && [ -e /lib/x86_64-linux-gnu/libc.so.6 ]; then
      cat > "$work/needs.c" <<'CODE'
#include <stdio.h>
#include <string.h>
void copy(char *to, const char *from, size_t n) { memcpy(to, from, n); puts(to); }
CODE
      root=$work/lib
      mkdir -p "$root/usr/lib/x86_64-linux-gnu"
      "$cc" -shared -fPIC -O1 -fno-builtin -o "$root/usr/lib/x86_64-linux-gnu/libtessolan.so" "$work/needs.c"
      for depends in "libc6 (>= 2.14)" "libc6 (>= 2.36)"; do
        rm -rf "$work/depends-ok"; mkdir -p "$work/depends-ok"
        make_deb "$root" "$work/depends-ok/libtessolan_$version-1_amd64.deb" "$(common_fields libtessolan same)" "Depends: $depends"
        expect_pass "Depends: $depends for a library using GLIBC_2.14" "${check_release[@]}" --only fields "$work/depends-ok"
      done
      for depends in "libc6 (>= 2.2.5)" "libgcc-s1 (>= 3.0)"; do
        rm -rf "$work/depends-low"; mkdir -p "$work/depends-low"
        make_deb "$root" "$work/depends-low/libtessolan_$version-1_amd64.deb" "$(common_fields libtessolan same)" "Depends: $depends"
        expect_fail "Depends: $depends for a library using GLIBC_2.14" "FAIL: .*must ask for libc6 \(>= 2\.14\)" \
          "${check_release[@]}" --only fields "$work/depends-low"
      done
      # A C++ library needs the C++ runtime, which only dpkg-shlibdeps sees
      # here; the C library's bound is left high enough for any.
      if [ -n "$cxx" ] && command -v dpkg-shlibdeps >/dev/null 2>&1 && [ "$(dpkg --print-architecture)" = amd64 ]; then
        printf '%s\n' '#include <string>' 'std::string twice(const std::string &s) { return s + s; }' > "$work/needs.cpp"
        root=$work/cxx
        mkdir -p "$root/usr/lib/x86_64-linux-gnu"
        "$cxx" -shared -fPIC -O1 -o "$root/usr/lib/x86_64-linux-gnu/libtessolan.so" "$work/needs.cpp"
        rm -rf "$work/cxx-ok" "$work/cxx-low"; mkdir -p "$work/cxx-ok" "$work/cxx-low"
        make_deb "$root" "$work/cxx-ok/libtessolan_$version-1_amd64.deb" "$(common_fields libtessolan same)" \
          "Depends: libc6 (>= 99), libgcc-s1 (>= 99), libstdc++6 (>= 99)"
        expect_pass "a C++ library with Depends on its runtimes" "${check_release[@]}" --only fields "$work/cxx-ok"
        make_deb "$root" "$work/cxx-low/libtessolan_$version-1_amd64.deb" "$(common_fields libtessolan same)" \
          "Depends: libc6 (>= 99), libgcc-s1 (>= 99)"
        expect_fail "a C++ library whose Depends lacks libstdc++6" "FAIL: .*dpkg-shlibdeps says its binaries need libstdc\+\+6" \
          "${check_release[@]}" --only fields "$work/cxx-low"
      fi
    else
      echo "note: the Depends cases need a C compiler for x86-64 Linux; not run here"
    fi
    ;;

  lintian)
    skip_unless dpkg-deb lintian
    # A package lintian finds nothing in: its documents, one data file, and
    # the override every package of a project's own release needs.
    root=$work/clean
    mkdir -p "$root/usr/share/doc/tessolan-fixture" "$root/usr/share/tessolan-fixture" "$root/usr/share/lintian/overrides"
    cp "$source_dir/LICENSE" "$root/usr/share/doc/tessolan-fixture/copyright"
    printf '%s\n' "tessolan-fixture ($version-1) unstable; urgency=medium" "" "  * The release check's fixture." "" \
      " -- The tessolan authors <tessolan@example.invalid>  Mon, 21 Dec 2026 11:00:00 +0000" |
      gzip -9n > "$root/usr/share/doc/tessolan-fixture/changelog.Debian.gz"
    echo data > "$root/usr/share/tessolan-fixture/data"
    echo "tessolan-fixture: initial-upload-closes-no-bugs" > "$root/usr/share/lintian/overrides/tessolan-fixture"
    fields=("Package: tessolan-fixture" "Version: $version-1" "Architecture: all" "Section: misc" "Priority: optional"
            "Maintainer: The tessolan authors <tessolan@example.invalid>"
            "Description: fixture for the release check" " A package made by the release check's own test.")
    mkdir -p "$work/good"
    make_deb "$root" "$work/good/tessolan-fixture_$version-1_all.deb" "${fields[@]}"
    expect_pass "a package lintian finds nothing in" "${check_release[@]}" --only lintian "$work/good"
    # The same with its data file executable: a warning, no error.
    chmod 755 "$root/usr/share/tessolan-fixture/data"
    mkdir -p "$work/warning"
    make_deb "$root" "$work/warning/tessolan-fixture_$version-1_all.deb" "${fields[@]}"
    expect_fail "a package with a lintian warning" "FAIL: lintian finds errors or warnings" \
      "${check_release[@]}" --only lintian "$work/warning"
    ;;

  *) echo "check_release_faults.sh: no case '$case'" >&2; exit 2 ;;
esac
expect_summary
