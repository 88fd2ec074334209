#!/bin/sh
# SPDX-License-Identifier: MIT
# Renders the manual page with man -l, without warnings, and checks that it
# names every option and every number form that tessolan-host --help lists
# (its options are printed from the host's one option table, so a new
# option missing from the page fails here).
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
options=$(printf '%s\n' "$help" | sed -n '/^Options/,/^$/p' | grep '^  -' |
          sed 's/^  //; s/  .*//; s/,/ /g' | tr ' ' '\n' | grep '^-')
[ -n "$options" ] || fail "found no options in --help"
for option in $options; do
  printf '%s\n' "$rendered" | grep -q -e "$option\([ ,]\|$\)" || fail "the page does not name $option"
done
# The number forms of --help's Numbers paragraph (its examples: the words
# with a digit, and inf, nan, infinity with their signs), each in the page.
forms=$(printf '%s\n' "$help" | sed -n '/^Numbers/,/^$/p' | sed '1d' | tr ' ' '\n' |
        sed 's/[,.:;]*$//; s/^(\(.*\))$/\1/' | grep -i -E '^[-+]?(s?nan|inf|infinity)(\(|$)|[0-9]' | sort -u)
for form in inf -inf nan -nan infinity 'snan(0x1)' '-snan(0x1)' 'nan(0x123)'; do
  printf '%s\n' "$forms" | grep -q -x -F -e "$form" || fail "--help shows no number form $form"
done
for form in $forms; do
  printf '%s\n' "$rendered" | grep -q -F -e "$form" || fail "the page does not show the number form $form"
done
[ $status -eq 0 ] && echo "ok: the page renders and names $(echo $options | wc -w) option spellings and" \
  "$(echo $forms | wc -w) number forms of --help"
exit $status
