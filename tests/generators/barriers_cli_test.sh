#!/usr/bin/env bash
# quenrik4-barriers as a command: --help, usage errors, and bad reactions
# that are reported one line each while the others are still written.
#   usage: barriers_cli_test.sh QUENRIK4_BARRIERS
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

help=$("$tool" --help) || fail "--help exited with $?"
for word in skyrme-etf proximity-1977 'A1 Z1 A2 Z2 R0 B0 -hw0 R_pocket V_pocket' --verbose Example; do
  grep -q -- "$word" <<<"$help" || fail "--help does not mention $word"
done
[ -z "$(ls -A)" ] || fail "--help left files behind: $(ls -A)"

for args in "--model" "--model nonsense" "--jobs 0" "--jobs=two" "--frobnicate" "extra"; do
  # shellcheck disable=SC2086
  "$tool" $args < /dev/null > out.txt 2> err.txt
  status=$?
  [ "$status" -eq 2 ] || fail "'$args' exited with $status, not 2"
  [ "$(wc -l < err.txt)" -eq 1 ] || fail "'$args' gave not one line: $(cat err.txt)"
  [ -s out.txt ] && fail "'$args' wrote to standard output"
done
rm -f out.txt err.txt

# Lines are read as the program reads them: blanks or commas, integral reals,
# anything after the fourth number ignored. Each bad line is named with its
# number and reason; the good ones are written, in order. Bad input makes the
# status 2, a reaction the model cannot do 1.
cat > reactions.txt <<'LIST'
# a comment, then a blank line

16 8 208 82
16 8 two hundred
0 0 208 82
8 9 208 82
48,20 , 208,82 then anything
48 20 208 82 5
4 2 208 82
16 8 208 130
16. 8 2.08e2 82
48 20.5 208 82
48,,20,208,82
LIST
"$tool" < reactions.txt > out.txt 2> err.txt
status=$?
[ "$status" -eq 2 ] || fail "bad lines gave status $status, not 2"
[ "$(grep -c '^  16    8  208   82 ' out.txt)" -eq 2 ] || fail "16O + 208Pb not written twice: $(cat out.txt)"
[ "$(grep -c '^  48   20  208   82 ' out.txt)" -eq 2 ] || fail "48Ca + 208Pb not written twice: $(cat out.txt)"
[ "$(wc -l < out.txt)" -eq 4 ] || fail "expected the four good records: $(cat out.txt)"
expect_line() {  # line number, text of the reason
  grep -q "^quenrik4-barriers: line $1: .*$2" err.txt || fail "no message for line $1 ($2): $(cat err.txt)"
}
expect_line 4 'expected four integers A1 Z1 A2 Z2; A2 is "two"'
expect_line 5 'Z1 = 0 is outside the element table (1 to 110)'
expect_line 6 'Z1 = 9 exceeds A1 = 8'
expect_line 9 'cannot bind.*A=4 Z=2'
expect_line 10 'Z2 = 130 is outside the element table (1 to 110)'
expect_line 12 'Z1 is "20.5"'
expect_line 13 'Z1 is ""'
[ "$(wc -l < err.txt)" -eq 7 ] || fail "expected seven messages: $(cat err.txt)"
# A reaction the model cannot do, alone, is status 1.
echo "4 2 208 82" | "$tool" > /dev/null 2>&1
status=$?
[ "$status" -eq 1 ] || fail "an unbound nucleus gave status $status, not 1"
# The same records and messages, in the same order, from any number of jobs.
"$tool" --jobs 1 < reactions.txt > out1.txt 2> err1.txt
"$tool" --jobs=3 < reactions.txt > out3.txt 2> err3.txt
cmp -s out1.txt out.txt && cmp -s out3.txt out.txt || fail "records depend on --jobs"
cmp -s err1.txt err.txt && cmp -s err3.txt err.txt || fail "messages depend on --jobs"

# The proximity model writes its contact-point pocket note but no failure.
echo "16 8 208 82" | "$tool" --model=proximity-1977 > out.txt 2> err.txt || fail "proximity-1977 failed"
[ -s err.txt ] && fail "proximity-1977 complained: $(cat err.txt)"

# --verbose: the ground states and V(R) go to standard error, the record
# alone to standard output.
echo "48 20 208 82" | "$tool" --verbose > out.txt 2> err.txt || fail "--verbose failed"
[ "$(wc -l < out.txt)" -eq 1 ] || fail "--verbose changed standard output"
grep -q '^# ground state A=208 Z=82: E = ' err.txt || fail "--verbose gave no ground state"
[ "$(grep -c '^ *[0-9.]* *-\?[0-9.]*$' err.txt)" -gt 50 ] || fail "--verbose gave no V(R) grid"

[ "$failures" -eq 0 ] || exit 1
echo "barriers CLI: help, usage errors, bad lines and --verbose checked"
