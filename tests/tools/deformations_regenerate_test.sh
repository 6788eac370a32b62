#!/usr/bin/env bash
# data/deformations.txt is what tools/make-deformations makes of the shipped
# source table, byte for byte; a source line out of layout is refused with its
# line number, and the table it was to replace stays as it was.
#   usage: deformations_regenerate_test.sh TOOLS_DIR DATA_DIR
set -u
tools=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$tools/make-deformations" "$data/frdm1995-deformations.dat" "$work/deformations.txt" ||
  fail "make-deformations exited with status $?"
if ! cmp -s "$work/deformations.txt" "$data/deformations.txt"; then
  fail "data/deformations.txt differs from what tools/make-deformations makes of data/frdm1995-deformations.dat:"
  diff "$data/deformations.txt" "$work/deformations.txt" | head -20
fi

# The copy's line of 238U gets a letter in its beta4 field (columns 60-67).
line=$(grep -n '^  92 238 U ' "$data/frdm1995-deformations.dat" | cut -d: -f1)
sed "${line}s/^\(.\{63\}\)./\1x/" "$data/frdm1995-deformations.dat" > "$work/bad.dat"
echo "kept" > "$work/kept.txt"
"$tools/make-deformations" "$work/bad.dat" "$work/kept.txt" 2> "$work/err"
status=$?
[ "$status" -eq 2 ] || fail "a malformed source gave status $status, not 2"
grep -q "line $line: beta4" "$work/err" || fail "the refusal does not name line $line and beta4: $(cat "$work/err")"
[ "$(wc -l < "$work/err")" -eq 1 ] || fail "the refusal is not one line: $(cat "$work/err")"
[ "$(cat "$work/kept.txt")" = kept ] || fail "the refused run touched its output file"
[ -z "$(ls -A "$work" | grep make-deformations)" ] || fail "a temporary file was left behind"

[ "$failures" -eq 0 ] || exit 1
echo "data/deformations.txt: $(grep -vc '^#' "$data/deformations.txt") nuclei regenerated identically; a malformed line refused"
