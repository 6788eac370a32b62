#!/usr/bin/env bash
# quenrik4's own command line: help and version on standard output, every
# other argument a one-line usage error with status 2, and nothing of the run
# (no table created, no result file, no prompt) in any of these cases.
#   usage: command_line_test.sh QUENRIK4 VERSION
set -u
exe=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

help=$(cd "$work" && "$exe" --help </dev/null)
for word in ETF2_SkM.txt Mexcess.WS4 fusion.dat D.dat output.dat README.md 'R0, B0, hw0, Bcap' 'echo 48 20 208 82'; do
  grep -qF -- "$word" <<<"$help" || fail "--help does not mention $word"
done

# arguments | status | standard output | first words on standard error
while IFS='|' read -r arguments status out err; do
  read -ra words <<<"$arguments"
  [ "$arguments" = "''" ] && words=("")
  (cd "$work" && "$exe" "${words[@]}" >"$work/.out" 2>"$work/.err" <<<"48 20 208 82")
  got=$?
  [ "$got" -eq "$status" ] || fail "quenrik4 $arguments: status $got, not $status"
  case $out in
    help) cmp -s "$work/.out" <(printf '%s\n' "$help") || fail "quenrik4 $arguments: not the help text" ;;
    *) [ "$(cat "$work/.out")" = "$out" ] || fail "quenrik4 $arguments: printed '$(head -c 200 "$work/.out")'" ;;
  esac
  [ "$(wc -l <"$work/.err")" -eq "$([ -n "$err" ] && echo 1 || echo 0)" ] &&
    [[ "$(cat "$work/.err")" == "$err"* ]] || fail "quenrik4 $arguments: standard error '$(cat "$work/.err")'"
  rm "$work/.out" "$work/.err"
  left=$(ls -A "$work")
  [ -z "$left" ] || { fail "quenrik4 $arguments left $(tr '\n' ' ' <<<"$left")"; rm -f "$work"/*; }
done <<TABLE
--help|0|help|
-h|0|help|
--version|0|quenrik4 $version|
--help extra|2||quenrik4: unexpected argument 'extra'
--version --help|2||quenrik4: unexpected argument '--help'
48 20 208 82|2||quenrik4: unexpected argument '48'
-|2||quenrik4: unexpected argument '-'
''|2||quenrik4: unexpected argument ''
TABLE

(cd "$work" && "$exe" --help >/dev/full 2>"$work/.err")
got=$?
[ "$got" -eq 1 ] && grep -q 'cannot write to standard output' "$work/.err" ||
  fail "--help into a full device: status $got, standard error '$(cat "$work/.err")'"

[ "$failures" -eq 0 ] || exit 1
echo "command line: help, version and usage errors checked, no file touched"
