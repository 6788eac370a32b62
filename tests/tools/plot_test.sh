#!/usr/bin/env bash
# tools/plot turns a run folder into sane PNG and SVG pictures that name their
# reaction, units and markers, leaves out the staircase of the fixed format's
# last digits, and refuses a folder without a run, keeping earlier pictures.
# Only what any gnuplot writes is checked: image sizes and the label texts.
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

png_size() {  # width x height from the IHDR chunk, or nothing for a non-PNG file
  [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || return 0
  local hex
  hex=$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')
  echo "$((16#${hex:0:8}))x$((16#${hex:8:8}))"
}

check_pictures() {  # folder, labels expected in excitation-function.svg...
  local folder=$1 picture bytes
  shift
  for picture in excitation-function barrier-distribution; do
    [ "$(png_size "$folder/$picture.png")" = 900x600 ] || fail "$picture.png is not a 900x600 PNG picture"
    bytes=$(stat -c %s "$folder/$picture.png" 2>/dev/null || echo 0)
    [ "$bytes" -gt 10000 ] && [ "$bytes" -lt 2000000 ] || fail "$picture.png has an implausible size of $bytes bytes"
    bytes=$(stat -c %s "$folder/$picture.svg" 2>/dev/null || echo 0)
    [ "$bytes" -gt 5000 ] && [ "$bytes" -lt 2000000 ] && grep -q '<svg' "$folder/$picture.svg" ||
      fail "$picture.svg is not a plausible SVG picture ($bytes bytes)"
  done
  local label
  for label in '16O + 208Pb: barrier distribution' 'B (MeV)' 'D(B) (1/MeV)' 'mean barrier, Ecm = 75.012 MeV'; do
    grep -qF "$label" "$folder/barrier-distribution.svg" || fail "barrier-distribution.svg lacks '$label'"
  done
  for label in '16O + 208Pb: capture cross section' 'cross section (mb)' 'mean barrier, Ecm = 75.012 MeV' \
    'Bass barrier, Ecm = 75.364 MeV' 'E* = Ecm + Q (MeV)' 'Q = -46.486 MeV' "$@"; do
    grep -qF -- "$label" "$folder/excitation-function.svg" || fail "excitation-function.svg lacks '$label'"
  done
}

# The fixture's foot runs down to F18.9's last digits (0.000000063 and below):
# the curve starts at 0.000000127, the first value with three digits.
run=$work/run
mkdir "$run"
cp "$fixture"/*.dat "$run/"
out=$("$tools/plot" "$run") || fail "plot exited with status $? on a complete run folder"
check_pictures "$run" 'Ecm (MeV)'
grep -qF '38 cross sections from Ecm = 61.000 MeV (lowest 0.000000127 mb' <<<"$out" ||
  fail "plot did not start the curve at the first value with three digits: $out"
grep -qF 'projectile' "$run/excitation-function.svg" && fail "laboratory axis drawn without --lab"

"$tools/plot" --lab "$run" >/dev/null || fail "plot --lab exited with status $?"
check_pictures "$run" 'Ecm (A' 'projectile 16O'

# Refusals: status 2, one line, and the pictures already there stay as they were.
cp "$run"/*.png "$run"/*.svg "$work/"
zeros=$(mktemp -d "$work/zeros.XXXX")
cp "$run"/* "$zeros/"
awk 'NR <= 4 { print; next } { printf " %12s%18s\r\n", $1, "0.000000001" }' "$run/fusion.dat" >"$zeros/fusion.dat"
empty=$(mktemp -d "$work/empty.XXXX")
while IFS='|' read -r arguments message; do
  read -ra words <<<"$arguments"
  "$tools/plot" "${words[@]}" >/dev/null 2>"$work/stderr"
  status=$?
  [ "$status" -eq 2 ] || fail "plot $arguments: status $status, not 2"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -qF "$message" "$work/stderr" ||
    fail "plot $arguments: expected one line with '$message', got: $(cat "$work/stderr")"
done <<TABLE
$empty|fusion.dat is missing
$zeros|no cross section with three significant digits
$run $zeros|more than one RUN_DIR
--logx $run|unknown option --logx
$work/no-such-folder|is not a folder
TABLE
for picture in excitation-function.png excitation-function.svg barrier-distribution.png barrier-distribution.svg; do
  cmp -s "$work/$picture" "$zeros/$picture" || fail "a refused run changed $picture"
done
[ -z "$(find "$work" -name '*.partial')" ] || fail "partial pictures left behind"

[ "$failures" -eq 0 ] || exit 1
echo "plot: pictures made, sane and labelled; foot without staircase; refusals keep earlier pictures"
