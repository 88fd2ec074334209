#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the shape of a macOS dylib as users get it (built, or installed and
# stripped), each architecture of a universal file on its own: a dylib
# found through the host's run paths (install name
# @rpath/libtessolan.dylib), with the Mach-O versions of the project's
# (compatible with MAJOR.0.0, current MAJOR.MINOR.PATCH) and the stated
# oldest macOS; exactly the two exports in its export trie; no dependent
# library (not even libSystem), no undefined symbol, no initialiser or
# terminator, no thread-local variable and no init routine, so that dyld
# runs none of its code at load or unload; no segment both writable and
# executable, the stack not executable; an ad-hoc code signature whose
# SHA-256 page hashes match the file (tests/block/check_macho_signature.py);
# no floating-point instruction in its code; and, given VERSION, the text
# "tessolan VERSION" in its data. UNIVERSAL=yes also requires both arm64
# and x86_64.
# usage: check_macho_shape.sh DYLIB [VERSION]
#   (OTOOL, NM, OBJDUMP, LIPO may name llvm-otool, llvm-nm, llvm-objdump, llvm-lipo)
set -u
dylib=$1
version=${2:-}
OTOOL=${OTOOL:-llvm-otool-14}
NM=${NM:-llvm-nm-14}
OBJDUMP=${OBJDUMP:-llvm-objdump-14}
LIPO=${LIPO:-llvm-lipo-14}
here=$(dirname "$0")
status=0
fail() { echo "FAIL: $dylib${architecture:+ ($architecture)}: $*"; status=1; }

# The oldest macOS, as the build states it (the compiler takes 11.0 for
# arm64, its first release).
stated_minimum=$(sed -n 's/^set(CMAKE_OSX_DEPLOYMENT_TARGET "\([0-9.]*\)".*/\1/p' "$here/../../CMakeLists.txt")
[ -n "$stated_minimum" ] || { echo "FAIL: cannot read CMAKE_OSX_DEPLOYMENT_TARGET from CMakeLists.txt"; exit 1; }

architectures=$("$LIPO" -archs "$dylib" 2>/dev/null) || { echo "FAIL: cannot read $dylib"; exit 1; }
architectures=$(echo $architectures)
if [ "${UNIVERSAL:-no}" = yes ]; then
  for wanted in arm64 x86_64; do
    case " $architectures " in
      *" $wanted "*) ;;
      *) fail "holds '$architectures', expected arm64 and x86_64" ;;
    esac
  done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for architecture in $architectures; do
  slice=$work/$architecture/$(basename "$dylib")
  mkdir -p "$work/$architecture"
  if [ "$(echo $architectures | wc -w)" -gt 1 ]; then
    "$LIPO" "$dylib" -thin "$architecture" -output "$slice" || { fail "cannot extract its slice"; continue; }
  else
    cp "$dylib" "$slice"
  fi
  header=$("$OTOOL" -hv "$slice" | tail -n 1)
  commands=$("$OTOOL" -l "$slice")

  case " $header " in *" DYLIB "*) ;; *) fail "not a dylib: '$header'" ;; esac
  for flag in NOUNDEFS TWOLEVEL; do
    case " $header " in *" $flag "*) ;; *) fail "its header is not marked $flag: '$header'" ;; esac
  done
  case " $header " in *" ALLOW_STACK_EXECUTION "*) fail "it makes the stack executable (MH_ALLOW_STACK_EXECUTION)" ;; esac

  # Load commands as "cmd" lines, and the fields that follow them.
  for command in LC_LOAD_DYLIB LC_LOAD_WEAK_DYLIB LC_REEXPORT_DYLIB LC_LAZY_LOAD_DYLIB LC_LOAD_UPWARD_DYLIB \
                 LC_ROUTINES LC_ROUTINES_64; do
    printf '%s\n' "$commands" | grep -Eq "^ *cmd $command\$" &&
      fail "has $command: $(printf '%s\n' "$commands" | grep -A2 -E "^ *cmd $command\$" | sed -n 's/^ *name //p' | tr '\n' ' ')"
  done
  install_name=$(printf '%s\n' "$commands" | awk '$1 == "cmd" && $2 == "LC_ID_DYLIB" { id = 1; next } id && $1 == "name" { print $2; exit }')
  [ "$install_name" = "@rpath/libtessolan.dylib" ] ||
    fail "its install name is '$install_name', expected '@rpath/libtessolan.dylib'"
  current=$(printf '%s\n' "$commands" | awk '$1 == "current" && $2 == "version" { print $3; exit }')
  compatibility=$(printf '%s\n' "$commands" | awk '$1 == "compatibility" && $2 == "version" { print $3; exit }')
  if [ -n "$version" ]; then
    release=$(echo "$version" | cut -d. -f1-3 | sed 's/+.*//')
    [ "$current" = "$release" ] || fail "current version '$current', expected '$release'"
    [ "$compatibility" = "${release%%.*}.0.0" ] ||
      fail "compatibility version '$compatibility', expected '${release%%.*}.0.0'"
  fi
  build_version=$(printf '%s\n' "$commands" | awk '
    $1 == "cmd" { in_build = ($2 == "LC_BUILD_VERSION") }
    in_build && ($1 == "platform" || $1 == "minos") { printf "%s ", $2 }')
  case $architecture in arm64) wanted_minimum=11.0 ;; *) wanted_minimum=$stated_minimum ;; esac
  [ "$build_version" = "macos $wanted_minimum " ] ||
    fail "LC_BUILD_VERSION gives '$build_version', expected platform macos, minos $wanted_minimum"

  # Sections that dyld or the C runtime act on at load, unload or thread start.
  sections=$(printf '%s\n' "$commands" | awk '$1 == "sectname" { print $2 }' | tr '\n' ' ')
  for section in __mod_init_func __mod_term_func __init_offsets __thread_vars __thread_data __thread_bss \
                 __thread_ptrs __la_symbol_ptr __stubs; do
    case " $sections " in *" $section "*) fail "has a $section section" ;; esac
  done
  # No segment whose protections, now or at most, allow both writing and
  # executing (VM_PROT_WRITE 2, VM_PROT_EXECUTE 4).
  both=$(printf '%s\n' "$commands" | awk '
    function value(hex,   i, n) { n = 0; hex = tolower(hex); sub(/^0x/, "", hex)
      for (i = 1; i <= length(hex); i++) n = n * 16 + index("0123456789abcdef", substr(hex, i, 1)) - 1; return n }
    $1 == "Section" { in_section = 1 } $1 == "cmd" { in_section = 0 }
    $1 == "segname" && !in_section { segment = $2 }
    ($1 == "maxprot" || $1 == "initprot") { p = value($2) % 8; if (p >= 6) print segment " " $1 " " $2 }')
  [ -z "$both" ] || fail "segments both writable and executable: $(echo $both)"

  exports=$("$OBJDUMP" --macho --exports-trie "$slice" | awk '$1 ~ /^0x/ { print $2 }' | sort | tr '\n' ' ')
  [ "$exports" = "_initialize _update " ] || fail "its export trie holds '$exports', expected '_initialize _update'"
  undefined=$("$NM" -u "$slice" | tr '\n' ' ')
  [ -z "$(echo $undefined)" ] || fail "leaves undefined symbols for dyld: $undefined"

  python3 "$here/check_macho_signature.py" "$slice" >/dev/null || {
    python3 "$here/check_macho_signature.py" "$slice" | sed "s|^FAIL: [^:]*:|FAIL: $dylib ($architecture):|"
    status=1
  }
  OBJDUMP=$OBJDUMP sh "$here/check_no_float_instructions.sh" "$slice" >"$work/float.log" ||
    { sed "s|$slice|$dylib ($architecture)|" "$work/float.log"; status=1; }
  if [ -n "$version" ]; then
    strings -a "$slice" | grep -qx "tessolan $version" || fail "no text 'tessolan $version' in its data"
  fi
done

if [ $status -eq 0 ]; then
  echo "ok: $dylib ($architectures): install name @rpath/libtessolan.dylib, exports '_initialize _update', needs nothing, no load-time code, no writable code, signed ad hoc, no floating-point instruction${version:+, version text 'tessolan $version'}"
fi
exit $status
