#!/usr/bin/env bash
# tools/plot turns a run folder into non-empty PNG and SVG pictures with the
# mean and the Bass barrier marked, and refuses a folder without a run.
#   usage: plot_test.sh TOOLS_DIR FIXTURE_RUN_DIR
# Exit status 77 (skipped) when gnuplot is not installed.
set -u
tools=$1 fixture=$2
if ! command -v gnuplot >/dev/null; then
  echo "SKIP: gnuplot is not installed (Debian: apt-get install gnuplot-nox)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cp "$fixture"/*.dat "$work/"
"$tools/plot" "$work" || fail "plot exited with status $? on a complete run folder"

for picture in excitation-function barrier-distribution; do
  png=$work/$picture.png svg=$work/$picture.svg
  [ -s "$png" ] || { fail "$picture.png missing or empty"; continue; }
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "$picture.png is not a PNG file"
  [ -s "$svg" ] && grep -q '<svg' "$svg" || fail "$picture.svg missing or not SVG"
  grep -q 'mean barrier 75.012 MeV' "$svg" || fail "$picture.svg does not mark the mean barrier"
done
# The curves in the colour of line style 1: one segment per record after the
# first (the zero cross section left out), plus the key's sample.
curve_points() {
  tr -d '\n' < "$1" | grep -o "stroke='rgb( 31,  78, 156)'  d='[^']*'" | grep -o L | wc -l
}
[ "$(curve_points "$work/excitation-function.svg")" -eq 24 ] ||
  fail "excitation-function.svg: curve has not the 24 positive cross sections"
[ "$(curve_points "$work/barrier-distribution.svg")" -eq 21 ] ||
  fail "barrier-distribution.svg: curve has not the 21 records of D.dat"
grep -q 'Bass barrier 75.364 MeV' "$work/excitation-function.svg" ||
  fail "excitation-function.svg does not mark the Bass barrier"
grep -q '16 O + 208 Pb' "$work/excitation-function.svg" ||
  fail "excitation-function.svg is not titled with the reaction"

empty=$(mktemp -d "$work/empty.XXXX")
if "$tools/plot" "$empty" 2>"$work/stderr"; then
  fail "plot succeeded on a folder without a run"
elif ! grep -q 'fusion.dat is missing' "$work/stderr"; then
  fail "plot did not say what is missing: $(cat "$work/stderr")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "plot: pictures made and marked"
