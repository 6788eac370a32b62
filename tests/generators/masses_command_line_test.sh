#!/usr/bin/env bash
# quenrik4-masses as a user meets it: help, usage errors, bad records and
# unreadable or unwritable files each end with one line and a status, and an
# existing table is replaced only by a successful run.
#   usage: masses_command_line_test.sh QUENRIK4_MASSES
set -u
tool=$1
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
cd "$scratch"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

printf '# test\n  12    6     0.000000  0\n 208   82   -21.748059  6\n' > good.txt
printf '12 6 0.0 0\n12 6 0.0 0\n' > repeated.txt
printf '12 6 0.0 0\n300 141 0.0 5\n' > high-z.txt
printf '12 6 0.0 0\n12 six 0.0 0\n' > malformed.txt
printf '# nothing but a comment\n' > empty.txt
printf 'old table\n' > old.WS4
mkdir locked && chmod a-w locked
# Root writes into locked/ anyway; a file is no folder for anyone.
unwritable=locked/Mexcess.WS4
[ "$(id -u)" = 0 ] && unwritable=good.txt/Mexcess.WS4

# expected status | expected first words of standard error ('-' none) | arguments
cases=(
  "0|-|--help"
  "2|quenrik4-masses: expected EVALUATED and TABLE|"
  "2|quenrik4-masses: unexpected arguments|good.txt"
  "2|quenrik4-masses: unexpected arguments|--check good.txt old.WS4"
  "2|quenrik4-masses: unexpected arguments|--held-out"
  "2|quenrik4-masses: repeated.txt, line 2: nuclide already given on line 1|repeated.txt old.WS4"
  "2|quenrik4-masses: high-z.txt, line 2: Z outside 1 to 140|high-z.txt old.WS4"
  "2|quenrik4-masses: malformed.txt, line 2: expected A Z Delta decimals|malformed.txt old.WS4"
  "2|quenrik4-masses: empty.txt holds no records|empty.txt old.WS4"
  "1|quenrik4-masses: cannot read missing.txt|missing.txt old.WS4"
  "1|quenrik4-masses: cannot read locked: Is a directory|locked old.WS4"
  "1|quenrik4-masses: cannot create a temporary file in ${unwritable%/*}|good.txt $unwritable"
)
for case in "${cases[@]}"; do
  IFS='|' read -r status message args <<< "$case"
  # shellcheck disable=SC2086
  "$tool" $args > out.txt 2> err.txt
  got=$?
  [ "$got" = "$status" ] || fail "$args: status $got, expected $status"
  if [ "$message" = - ]; then
    [ ! -s err.txt ] || fail "$args: unexpected standard error: $(cat err.txt)"
  else
    [ "$(wc -l < err.txt)" = 1 ] || fail "$args: expected one line on standard error, got: $(cat err.txt)"
    case "$(cat err.txt)" in "$message"*) ;; *) fail "$args: standard error: $(cat err.txt)" ;; esac
  fi
  [ "$(cat old.WS4)" = "old table" ] || fail "$args: old.WS4 was changed"
  [ -z "$(ls -A locked)" ] || fail "$args: something was left in locked/"
done
"$tool" --help | grep -q 'quenrik4-masses data/evaluated-masses.txt data/Mexcess.WS4' || fail "--help shows no example"
[ "$(LC_ALL=C ls -A | tr '\n' ' ')" = "empty.txt err.txt good.txt high-z.txt locked malformed.txt old.WS4 out.txt repeated.txt " ] ||
  fail "unexpected files: $(ls -A)"

# A successful run replaces the table as a whole.
"$tool" good.txt old.WS4 2> err.txt || fail "good run: status $?: $(cat err.txt)"
grep -q '^ 208   82 .*   -21.748059$' old.WS4 || fail "good run: no 208Pb record"
[ "$(ls -A | grep -c '^\.')" = 0 ] || fail "good run left a temporary file: $(ls -A)"

[ "$failures" = 0 ] && echo "quenrik4-masses command line: ${#cases[@]} cases and a full run as expected"
exit $((failures > 0))
