#!/usr/bin/env bash
# tools/demo runs 48Ca + 208Pb in a folder of its own with the shipped
# tables, shows the report, and draws the pictures or says how to get gnuplot.
#   usage: demo_test.sh QUENRIK4 TOOLS_DIR
set -u
exe=$1 tools=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check_run() {  # folder, console text
  for f in ETF2_SkM.txt Mexcess.WS4 fusion.dat D.dat output.dat; do
    [ -s "$1/$f" ] || fail "$1/$f missing or empty"
  done
  grep -q '48 Ca +     208 Pb' <<<"$2" || fail "no header record in the console report"
  grep -q 'Average Barrier height:' <<<"$2" || fail "no mean barrier in the console report"
  grep -q $'\r' <<<"$2" && fail "CR left in the console report"
}

out=$("$tools/demo" "$exe" "$work/run" 2>&1) || fail "demo exited with status $? (output: $out)"
check_run "$work/run" "$out"
if command -v gnuplot >/dev/null; then
  for f in excitation-function.png barrier-distribution.svg; do
    [ -s "$work/run/$f" ] || fail "no $f although gnuplot is installed"
  done
fi

# Without gnuplot on the PATH: the run still happens, and the advice is given.
bin=$work/bin
mkdir "$bin"
for tool in bash realpath dirname mkdir cp tr; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
out=$(PATH=$bin "$tools/demo" "$exe" "$work/bare" 2>&1) ||
  fail "demo without gnuplot exited with status $? (output: $out)"
check_run "$work/bare" "$out"
grep -q 'apt-get install gnuplot-nox' <<<"$out" || fail "demo did not say how to install gnuplot"
ls "$work/bare"/*.png >/dev/null 2>&1 && fail "pictures drawn without gnuplot"

[ "$failures" -eq 0 ] || exit 1
echo "demo: run and report checked, with and without gnuplot"
