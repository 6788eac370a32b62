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

sane_picture() {  # prefix, width x height
  local bytes
  [ "$(png_size "$1.png")" = "$2" ] || fail "$1.png is not a $2 PNG picture"
  bytes=$(stat -c %s "$1.png" 2>/dev/null || echo 0)
  [ "$bytes" -gt 10000 ] && [ "$bytes" -lt 2000000 ] || fail "$1.png has an implausible size of $bytes bytes"
  bytes=$(stat -c %s "$1.svg" 2>/dev/null || echo 0)
  [ "$bytes" -gt 5000 ] && [ "$bytes" -lt 2000000 ] && grep -q '<svg' "$1.svg" ||
    fail "$1.svg is not a plausible SVG picture ($bytes bytes)"
}

check_pictures() {  # folder, size, labels expected in excitation-function.svg...
  local folder=$1 size=$2 picture
  shift 2
  for picture in excitation-function barrier-distribution; do
    sane_picture "$folder/$picture" "$size"
  done
  local label
  for label in '16O + 208Pb: barrier distribution' 'B (MeV)' 'D(B) (1/MeV)' 'mean barrier, Ecm = 75.012 MeV'; do
    grep -qF "$label" "$folder/barrier-distribution.svg" || fail "barrier-distribution.svg lacks '$label'"
  done
  for label in '16O + 208Pb: capture cross section' 'cross section (mb)' 'Q = -46.486 MeV' "$@"; do
    grep -qF -- "$label" "$folder/excitation-function.svg" || fail "excitation-function.svg lacks '$label'"
  done
}
# The fixture's foot runs down to F18.9's last digits (0.000000063 and below):
# the curve starts at 0.000000127, the first value with three digits.
run=$work/run
mkdir "$run"
cp "$fixture"/*.dat "$run/"
out=$("$tools/plot" "$run") || fail "plot exited with status $? on a complete run folder"
check_pictures "$run" 900x600 'Ecm (MeV)' 'E* = Ecm + Q (MeV)' 'mean barrier, Ecm = 75.012 MeV' \
  'Bass barrier, Ecm = 75.364 MeV'
grep -qF '38 cross sections from Ecm = 61.000 MeV (lowest 0.000000127 mb' <<<"$out" ||
  fail "plot did not start the curve at the first value with three digits: $out"
grep -qF 'projectile' "$run/excitation-function.svg" && fail "laboratory axis drawn without --lab"

# --lab: the axis and the markers in E_lab = Ecm 224/208, and no Ecm quoted anywhere.
"$tools/plot" --lab "$run" >/dev/null || fail "plot --lab exited with status $?"
check_pictures "$run" 900x600 '(MeV), projectile 16O on 208Pb at rest' ' = 80.782 MeV' ' = 81.161 MeV'
grep -qF 'Ecm' "$run/excitation-function.svg" && fail "plot --lab still quotes Ecm in the excitation function"

# --talk: a bigger picture with the same labels.
"$tools/plot" --talk "$run" >/dev/null || fail "plot --talk exited with status $?"
check_pictures "$run" 1600x1000 'mean barrier, Ecm = 75.012 MeV'

# --estar-range: only the grid points with E* in the range (Q = -46.486 MeV),
# and no marker for a barrier outside it (the mean barrier is at E* = 28.5 MeV).
out=$("$tools/plot" --estar-range 15:25 "$run") || fail "plot --estar-range exited with status $?"
grep -qF '20 cross sections at E* from 15 to 25 MeV from Ecm = 61.500 MeV' <<<"$out" ||
  fail "plot --estar-range 15:25 took other points: $out"
check_pictures "$run" 900x600 'E* = Ecm + Q (MeV)'
grep -qF 'mean barrier' "$run/excitation-function.svg" && fail "a barrier outside --estar-range is marked"

# --oriented: the orientation average beside the run's curve, and a third
# picture of the barriers over the orientations (16O is deformed, beta4 < 0, so
# its tip lies above its side). Skipped without the quenrik4 module.
with_module=1
if out=$("$tools/plot" --oriented --talk "$run" 2>"$work/stderr"); then
  check_pictures "$run" 1600x1000 'capture cross section, spherical nuclei (the run)' \
    'averaged over orientations (reduced)' 'mean barrier of the averaged distribution, Ecm = 75.997 MeV'
  sane_picture "$run/orientation-barriers" 1600x1000
  for label in '16O + 208Pb: barriers over the orientations of the axes' 'B0 (MeV)' 'fraction of the orientations per' \
    'tip, B0 = 81.245 MeV' 'side, B0 = 80.251 MeV' 'spherical nuclei (the run), B0 = 79.379 MeV'; do
    grep -qF -- "$label" "$run/orientation-barriers.svg" || fail "orientation-barriers.svg lacks '$label'"
  done
  grep -qF 'tip B0 = 81.245 MeV, side B0 = 80.251 MeV' <<<"$out" || fail "plot --oriented did not report the barriers: $out"
  # --calibrated: the calibrated average, named, with its band shaded.
  "$tools/plot" --calibrated "$run" >/dev/null 2>"$work/stderr" || fail "plot --calibrated failed: $(cat "$work/stderr")"
  check_pictures "$run" 900x600 'averaged over orientations (calibrated)' '68 % band: misses on measured systems alike'
elif grep -qF 'Python module was not found' "$work/stderr"; then
  with_module=0
  echo "note: the quenrik4 Python module is not built; --oriented not tested"
else
  fail "plot --oriented exited with status $?: $(cat "$work/stderr")"
fi

# The histogram of 48Ca + 238U's 32 orientations: the quadrature's nodes crowd
# towards the tip and the side; no bin between the first and the last is empty.
if [ "$with_module" = 1 ]; then
  data=$(cd "$tools/../data" && pwd)
  mkdir "$work/histogram"
  figures=$(/usr/bin/python3 "$tools/launch.py" quenrik4.plot --oriented-figures "$data/oriented-barriers.txt" \
    "$data/Mexcess.WS4" "$work/histogram" 48 Ca 238 U 2>"$work/stderr") ||
    fail "--oriented-figures: $(cat "$work/stderr")"
  read -r _ _ _ _ width _ <<<"$figures"
  awk -v w="$width" 'NR > 1 && $1 - last > 1.5 * w { gap = 1 } { last = $1; n++ } END { exit !(n >= 2 && !gap) }' \
    "$work/histogram/histogram" || fail "the orientation histogram of 48Ca + 238U has empty bins (width $width MeV)"
fi

# Several runs on one E* axis: a second reaction made from the fixture by
# another header and Q value.
other=$work/other
mkdir "$other"
cp "$run"/*.dat "$other/"
sed -i '1s/16 O/18 O/' "$other/fusion.dat"
sed -i 's/-46\.486/-40.000/' "$other/output.dat"
(cd "$work" && "$tools/plot" "$run" "$other" >"$work/out") || fail "plot of two runs exited with status $?"
sane_picture "$work/excitation-functions" 900x600
for label in 'E* (MeV), excitation energy of the compound nucleus' \
  '16O + 208Pb, mean barrier at E* = 28.526 MeV' '18O + 208Pb, mean barrier at E* = 35.012 MeV'; do
  grep -qF -- "$label" "$work/excitation-functions.svg" || fail "excitation-functions.svg lacks '$label'"
done
"$tools/plot" --talk --estar-range 20:30 --output "$work/pictures/both" "$run" "$other" >/dev/null ||
  fail "plot --output of two runs exited with status $?"
sane_picture "$work/pictures/both" 1600x1000
grep -qF '18O + 208Pb, mean barrier' "$work/pictures/both.svg" && fail "a barrier outside --estar-range is marked"

# Refusals: status 2, one line, and the pictures already there stay as they were.
cp "$run"/*.png "$run"/*.svg "$work/"
zeros=$(mktemp -d "$work/zeros.XXXX")
cp "$run"/* "$zeros/"
awk 'NR <= 4 { print; next } { printf " %12s%18s\r\n", $1, "0.000000001" }' "$run/fusion.dat" >"$zeros/fusion.dat"
empty=$(mktemp -d "$work/empty.XXXX")
echo '  16    8  207   82 1 1 1 11.1 80.2 4.93 8.59 63.58' >"$work/other-orientations.txt"
# Runs whose barrier or reaction the library refuses (checked with the module).
refused() {  # name, sed script for output.dat, sed script for fusion.dat
  local folder=$work/refused-$1
  mkdir -p "$folder"
  cp "$run"/*.dat "$folder/"
  sed -i "$2" "$folder/output.dat"
  sed -i "$3" "$folder/fusion.dat"
  echo "$folder"
}
barrier_rows=
if [ "$with_module" = 1 ]; then
  barrier_rows="$(refused hw0 's/4\.989/0.000/' '')|hw0 = 0 MeV: a barrier curvature must be above 0 MeV
$(refused Bcap 's/21\.489/-1.000/' '')|Bcap = -1 MeV: the depth of a capture pocket cannot be negative
$(refused B0 's/79\.379/-79.379/' '')|B0 = -79.379 MeV: a barrier height must be above 0 MeV
$(refused nan 's/11\.096    4/NaN    4/' '')|R0 = nan fm is not a finite number
$(refused A '' '1s/ 16 O/  5 O/')|A1 = 5, Z1 = 8: not a nucleus"
fi
while IFS='|' read -r arguments message; do
  [ -n "$arguments" ] || continue
  read -ra words <<<"$arguments"
  "$tools/plot" "${words[@]}" >/dev/null 2>"$work/stderr"
  status=$?
  [ "$status" -eq 2 ] || fail "plot $arguments: status $status, not 2"
  [ "$(wc -l <"$work/stderr")" -eq 1 ] && grep -qF -- "$message" "$work/stderr" ||
    fail "plot $arguments: expected one line with '$message', got: $(cat "$work/stderr")"
done <<TABLE
$empty|fusion.dat is missing
$zeros|no cross section with three significant digits
$run $zeros|no cross section with three significant digits
--logx $run|unknown option --logx
--lab $run $other|--lab takes one RUN_DIR
--output x $run|--output is for several RUN_DIRs
--estar-range 30:20 $run|LO must be below HI
--estar-range 20 $run|expected LO:HI in MeV
--estar-range 200:300 $run|no cross section with three significant digits at E* from 200 to 300 MeV
--estar-range|--estar-range needs a value
$work/no-such-folder|is not a folder
--oriented $run $other|--oriented takes one RUN_DIR
--oriented-barriers $work/none.txt $run|none.txt is not a file
$( [ "$with_module" = 0 ] || echo "--oriented-barriers $work/other-orientations.txt $run|16O + 208Pb: The orientation table lacks this reaction" )
$barrier_rows
TABLE
for picture in excitation-function.png excitation-function.svg barrier-distribution.png barrier-distribution.svg; do
  cmp -s "$work/$picture" "$zeros/$picture" || fail "a refused run changed $picture"
done
[ -z "$(find "$work" -name '*.partial')" ] || fail "partial pictures left behind"

# A Bass barrier below the threshold of fusion: drawn, with one warning.
if [ "$with_module" = 1 ]; then
  below=$(refused bass 's/28\.878/-2.745/' '')
  "$tools/plot" "$below" >/dev/null 2>"$work/stderr" || fail "plot of a run with E* < 0 at VBass: status $?"
  [ "$(cat "$work/stderr")" = "plot: warning: 16O + 208Pb: E* at the Bass barrier is -2.745 MeV, below the threshold of fusion" ] ||
    fail "plot of a run with E* < 0 at VBass: standard error $(cat "$work/stderr")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "plot: pictures made, sane and labelled (--lab, --talk, --estar-range, several runs, --oriented); foot without staircase; refusals keep earlier pictures"
