#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the manual page with man -l, without warnings, and checks that it
# names every option that tessolan-host --help lists.
# usage: check_manual_page.sh HOST PAGE
set -u
host=$1
page=$2
status=0
fail() { echo "FAIL: $*"; status=1; }

warnings_file=$(mktemp)
rendered=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>"$warnings_file")
code=$?
warnings=$(cat "$warnings_file")
rm -f "$warnings_file"
[ $code -eq 0 ] || fail "man -l $page failed ($code): $warnings"
[ -z "$warnings" ] || fail "man -l $page warns: $warnings"
printf '%s\n' "$rendered" | grep -q '^NAME' || fail "the rendered page has no NAME section"

help=$("$host" --help) || fail "$host --help failed"
# Option lines of --help: indented by two spaces, starting with '-'; each
# spelling there (--library, --library=PATH, -h, --) must be in the page.
options=$(printf '%s\n' "$help" | sed -n '/^Options:/,/^$/p' | grep '^  -' |
          sed 's/^  //; s/  .*//; s/,/ /g' | tr ' ' '\n' | grep '^-')
[ -n "$options" ] || fail "found no options in --help"
for option in $options; do
  printf '%s\n' "$rendered" | grep -q -e "$option\([ ,]\|$\)" || fail "the page does not name $option"
done
[ $status -eq 0 ] && echo "ok: the page renders and names $(echo $options | wc -w) option spellings of --help"
exit $status
