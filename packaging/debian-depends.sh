#!/bin/sh
# SPDX-License-Identifier: MIT
# Prints the Depends field of a .deb holding the given ELF binaries: the
# Debian package of each shared library they need, with the lowest version
# that provides every symbol version they use.
# usage: debian-depends.sh BINARY...   (READELF may name the target's readelf)
set -eu
READELF=${READELF:-readelf}
[ $# -gt 0 ] || { echo "usage: debian-depends.sh BINARY..." >&2; exit 2; }

for binary in "$@"; do
  "$READELF" -hW "$binary" >/dev/null 2>&1 || { echo "debian-depends.sh: '$binary' is not an ELF file" >&2; exit 1; }
done
for binary in "$@"; do
  "$READELF" -dW "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/needed \1/p'
  "$READELF" -VW "$binary" | sed -n 's/.*Name: \([A-Z+]*_[0-9.]*\).*/version \1/p'
done | awk '
  function newer(a, b,    x, y, n, m, i) {   # is dotted version a above b?
    n = split(a, x, "."); m = split(b, y, ".")
    for (i = 1; i <= (n > m ? n : m); i++) {
      if ((x[i] + 0) != (y[i] + 0)) return (x[i] + 0) > (y[i] + 0)
    }
    return 0
  }
  function need(package, version) {
    if (!(package in wanted)) wanted[package] = ""
    if (version != "" && (wanted[package] == "" || newer(version, wanted[package]))) wanted[package] = version
  }
  BEGIN {
    # The first GCC release whose libstdc++ provides each symbol version.
    split("21:5 22:6 23:7 24:7 25:8 26:9 27:9 28:10 29:11 30:12 31:13 32:13", pairs, " ")
    for (i in pairs) { split(pairs[i], p, ":"); gcc_for_glibcxx[p[1]] = p[2] }
  }
  $1 == "needed" {
    if ($2 ~ /^lib(c|m|dl|pthread|rt)\.so\./ || $2 ~ /^ld-linux.*\.so\.[0-9]+$/) need("libc6", "")
    else if ($2 == "libstdc++.so.6") need("libstdc++6", "")
    else if ($2 == "libgcc_s.so.1") need("libgcc-s1", "")
    else { print "debian-depends.sh: no Debian package known for " $2 > "/dev/stderr"; failed = 1 }
  }
  $1 == "version" && $2 ~ /^GLIBC_[0-9]/ { v = $2; sub(/^GLIBC_/, "", v); need("libc6", v) }
  $1 == "version" && $2 ~ /^GCC_[0-9]/ { v = $2; sub(/^GCC_/, "", v); need("libgcc-s1", v) }
  $1 == "version" && $2 ~ /^GLIBCXX_3\.4\.[0-9]+$/ {
    n = $2; sub(/^GLIBCXX_3\.4\./, "", n)
    if (n in gcc_for_glibcxx) need("libstdc++6", gcc_for_glibcxx[n])
    else if (n + 0 > 32) { print "debian-depends.sh: no GCC release known for " $2 > "/dev/stderr"; failed = 1 }
  }
  END {
    if (failed) exit 1
    out = ""
    n = asort_keys()
    for (i = 1; i <= n; i++) {
      k = keys[i]
      out = out (out == "" ? "" : ", ") k (wanted[k] == "" ? "" : " (>= " wanted[k] ")")
    }
    print out
  }
  function asort_keys(    k, i, j, t, n) {
    n = 0
    for (k in wanted) keys[++n] = k
    for (i = 2; i <= n; i++) { t = keys[i]; for (j = i - 1; j >= 1 && keys[j] > t; j--) keys[j + 1] = keys[j]; keys[j + 1] = t }
    return n
  }'
