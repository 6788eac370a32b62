#!/usr/bin/env bash
# Draws the pictures of quenrik4 runs from the files they left in their folders;
# run by quenrik4.plot, which gives the tables' folder (QUENRIK4_DATA) and its
# interpreter (QUENRIK4_PYTHON) with the package on PYTHONPATH.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: tools/plot [--lab] [--talk] [--estar-range LO:HI] [--oriented] [--calibrated] [--oriented-barriers FILE] [RUN_DIR]
       tools/plot [--talk] [--estar-range LO:HI] [--output PREFIX] RUN_DIR RUN_DIR...
       tools/plot --er [--output PREFIX] [--estar-range LO:HI] REACTION

Draws the pictures of one quenrik4 run from fusion.dat, D.dat and output.dat
in RUN_DIR (default: the current folder) and writes them beside them:

  excitation-function.png/.svg   capture cross section (mb, log scale) against
                                 Ecm (MeV), with the excitation energy of the
                                 compound nucleus E* = Ecm + Q on the top axis
                                 (Q from output.dat) and the mean and the Bass
                                 barrier marked
  barrier-distribution.png/.svg  D(B) (1/MeV) against B (MeV), with the mean
                                 barrier marked

With several RUN_DIRs it draws their excitation functions on one E* axis, each
reaction in its colour with its mean barrier as a dashed line of that colour,
into PREFIX.png/.svg (default: excitation-functions in the current folder).

The logarithmic axis starts at the first cross section that fusion.dat prints
with three significant digits or more (F18.9 shows smaller values as a few
digits or as 0). Each picture is titled with its reaction; the legend sits
below the axes, clear of the curves.

  --lab                bottom axis of the excitation function in the laboratory
                       energy of the projectile (nucleus 1) on the target at
                       rest, E_lab = Ecm (A1 + A2)/A2; the markers quote E_lab
                       too (one RUN_DIR only)
  --talk               pictures for a projector: 1600x1000, larger fonts and
                       thicker lines (default: 900x600 for a logbook)
  --estar-range LO:HI  only the excitation energies E* from LO to HI MeV
  --output PREFIX      the picture of several runs (default: excitation-functions)
  --oriented           (one RUN_DIR only) also the capture cross section averaged
                       over the orientations of deformed nuclei (capture_oriented
                       of the quenrik4 Python module, its default distribution),
                       drawn beside the run's spherical one with the mean
                       barrier of the averaged distribution, and a third
                       picture, orientation-barriers.png/.svg: the weight of the
                       orientations against their barrier B0 (a histogram
                       without empty bins inside), the tip, the side and the mean
                       B0 of the orientations marked
  --calibrated         as --oriented, which it implies, with the calibrated average
                       (data/calibrated-capture.txt) and its 68 % band shaded: the
                       spread of the model's misses on measured systems alike, each
                       predicted without its own sets (data/calibrated-bands.txt);
                       not a propagated parameter error
  --oriented-barriers FILE
                       the orientation table for --oriented, which it implies
                       (default: data/oriented-barriers.txt); the masses are the
                       run folder's Mexcess.WS4, else data/Mexcess.WS4
  --er REACTION        instead of a run, the evaporation-residue cross sections
                       sigma_1n..sigma_6n of REACTION against E* with its measured
                       points (tools/plot --er --help tells more)
  -h, --help           print this text and exit

Example:
  tools/plot run-48Ca-208Pb
  tools/plot --lab --talk run-48Ca-208Pb
  tools/plot --estar-range 20:60 --output hot-fusion run-48Ca-208Pb run-48Ca-238U
  tools/plot --oriented run-48Ca-238U
  tools/plot --er 48Ca+238U

Needs gnuplot (Debian: apt-get install gnuplot-nox). Exit status 0 when the
pictures are made, 2 on a usage error, a folder without a complete run, a
run whose barrier the library refuses (B0, R0 or hw0 not above 0, Bcap below
0, a value not finite, a mass number below its charge number; checked when the
Python module is built) or, with --oriented, a reaction the orientation table
lacks, 1 when gnuplot fails; a failed run leaves the pictures of an earlier one
as they were. A run whose E* at the Bass barrier is negative gets a warning.
EOF
}

die() { echo "plot: $*" >&2; exit 2; }

lab=0 talk=0 range= output= oriented=0 oriented_table= model=reduced dirs=()
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --lab) lab=1 ;;
    --talk) talk=1 ;;
    --oriented) oriented=1 ;;
    --calibrated) oriented=1 model=calibrated ;;
    --estar-range | --output | --oriented-barriers)
      [ $# -ge 2 ] || die "$1 needs a value (see tools/plot --help)"
      case $1 in --output) output=$2 ;; --estar-range) range=$2 ;; *) oriented_table=$2 oriented=1 ;; esac
      shift ;;
    --estar-range=*) range=${1#*=} ;;
    --output=*) output=${1#*=} ;;
    --oriented-barriers=*) oriented_table=${1#*=} oriented=1 ;;
    --) shift; dirs+=("$@"); break ;;
    -*) die "unknown option $1 (see tools/plot --help)" ;;
    *) dirs+=("$1") ;;
  esac
  shift
done
[ ${#dirs[@]} -gt 0 ] || dirs=(.)
several=$(( ${#dirs[@]} > 1 ))
if [ "$several" = 1 ]; then
  [ "$lab" = 0 ] || die "--lab takes one RUN_DIR: several runs share the E* axis (see tools/plot --help)"
  [ "$oriented" = 0 ] || die "--oriented takes one RUN_DIR (see tools/plot --help)"
else
  [ -z "$output" ] || die "--output is for several RUN_DIRs; one run's pictures go beside it (see tools/plot --help)"
fi
output=${output:-excitation-functions}
estar_low= estar_high=
if [ -n "$range" ]; then
  number='-?([0-9]+\.?[0-9]*|\.[0-9]+)'
  [[ "$range" =~ ^($number):($number)$ ]] || die "--estar-range $range: expected LO:HI in MeV, e.g. 20:60"
  estar_low=${BASH_REMATCH[1]} estar_high=${BASH_REMATCH[3]}
  awk -v lo="$estar_low" -v hi="$estar_high" 'BEGIN { exit !(lo + 0 < hi + 0) }' ||
    die "--estar-range $range: LO must be below HI"
fi
command -v gnuplot >/dev/null || die "gnuplot not found; install it, e.g. apt-get install gnuplot-nox"
data=${QUENRIK4_DATA:?is not set: run tools/plot} python=${QUENRIK4_PYTHON:-/usr/bin/python3}
if [ "$oriented" = 1 ]; then
  oriented_table=${oriented_table:-$data/oriented-barriers.txt}
  [ -f "$oriented_table" ] || die "$oriented_table is not a file"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run's files into $work/N: sigma (Ecm, sigma; within --estar-range) and
# distribution, and its figures into the arrays below, index N.
reaction=() A1=() A2=() projectile=() target=() mean=() bass=() Q=()
read_run() {  # index, folder
  local i=$1 dir=$2 f at=$work/$1
  [ -d "$dir" ] || die "$dir is not a folder"
  for f in fusion.dat D.dat output.dat; do
    [ -s "$dir/$f" ] || die "$dir/$f is missing or empty: run quenrik4 in $dir first"
  done
  mkdir "$at"
  # The records end in CR LF; gnuplot and awk want plain LF.
  tr -d '\r' < "$dir/fusion.dat" > "$at/fusion"
  tr -d '\r' < "$dir/D.dat" > "$at/D"
  tr -d '\r' < "$dir/output.dat" > "$at/output"

  # Line 1 is the header ("     48 Ca +     208 Pb   Quenrik-4").
  local a1 symbol1 plus a2 symbol2
  read -r a1 symbol1 plus a2 symbol2 _ < "$at/fusion" || true
  [[ "$a1" =~ ^[0-9]+$ && "$a2" =~ ^[0-9]+$ && "$plus" = + ]] || die "$dir/fusion.dat does not begin with a reaction header"
  A1[i]=$a1 A2[i]=$a2 projectile[i]=$a1$symbol1 target[i]=$a2$symbol2
  reaction[i]="$a1$symbol1 + $a2$symbol2"
  # The library's refusals of the run's reaction and barrier, and its word on
  # an E* below zero at the Bass barrier (nothing without the Python module).
  local checked
  checked=$("$python" -m quenrik4.plot --check-run "$at/output" "$a1" "$symbol1" "$a2" "$symbol2" 2>&1) ||
    die "$dir: $checked"
  [ -z "$checked" ] || echo "plot: warning: $checked" >&2

  # The value after a label of output.dat, when it is a number (not NaN,
  # Infinity or the asterisks of an overflowing field).
  value_after() {
    awk -v label="$1" 'index($0, label) { v = substr($0, index($0, label) + length(label));
      gsub(/ /, "", v); if (v ~ /^-?[0-9]+\.[0-9]+$/) print v; exit }' "$at/output"
  }
  mean[i]=$(value_after "Average Barrier height:")
  bass[i]=$(value_after "Bass Barrier (1974)  = ")
  Q[i]=$(value_after "Q-value=")
  if [ -z "${Q[i]}" ] && { [ "$several" = 1 ] || [ -n "$range" ]; }; then
    die "$dir/output.dat has no Q value, so no E* for it"
  fi

  # Lines 2-4 are column titles. A value that F18.9 prints with fewer than
  # three significant digits is a step of its last digit, not a curve: those
  # would draw a staircase at the foot of the log axis. NaN, Infinity and
  # asterisks are no value to draw.
  awk -v lo="$estar_low" -v hi="$estar_high" -v q="${Q[i]:-0}" 'NR > 4 && NF == 2 && $2 ~ /^[0-9]*\.[0-9]+$/ {
       if (lo != "" && ($1 + q < lo - 1e-9 || $1 + q > hi + 1e-9)) next
       digits = $2; sub(/\./, "", digits); sub(/^0+/, "", digits);
       if (length(digits) >= 3) print }' "$at/fusion" > "$at/sigma"
  awk 'NF == 2' "$at/D" > "$at/distribution"
  if [ ! -s "$at/sigma" ]; then
    [ -z "$range" ] || die "$dir/fusion.dat holds no cross section with three significant digits at E* from $estar_low to $estar_high MeV"
    die "$dir/fusion.dat holds no cross section with three significant digits"
  fi
  [ -s "$at/distribution" ] || die "$dir/D.dat holds no record"
}

for i in "${!dirs[@]}"; do
  read_run "$i" "${dirs[i]}"
done

# --oriented: the orientation average of the run's reaction into $work/0,
# oriented (Ecm, sigma on its 0.1 MeV grid) and histogram (B0 at the centre of
# a bin, the fraction of the orientations' weight in it), and its figures.
if [ "$oriented" = 1 ]; then
  masses=$data/Mexcess.WS4
  [ ! -f "${dirs[0]}/Mexcess.WS4" ] || masses=${dirs[0]}/Mexcess.WS4
  read -r _ symbol1 _ _ symbol2 _ < "$work/0/fusion"
  figures=$("$python" -m quenrik4.plot --oriented-figures "$oriented_table" "$masses" "$work/0" \
    "${A1[0]}" "$symbol1" "${A2[0]}" "$symbol2" "$model" 2>"$work/oriented-error") || die "$(tail -n 1 "$work/oriented-error")"
  read -r tip_B0 side_B0 mean_B0 oriented_mean bin_width distribution <<<"$figures"
fi

if [ "$talk" = 1 ]; then
  size=1600,1000 font=",24" thick=2.5
else
  size=900,600 font=",11" thick=1
fi
if gnuplot -e 'set terminal pngcairo' 2>/dev/null; then png=pngcairo; else png=png; fi
# Curves of several reactions: one colour each, the mean barrier dashed in it.
colours=("#1f4e9c" "#c0392b" "#27813b" "#8e44ad" "#d35400" "#16a085" "#7f8c8d" "#000000")

# Every picture: the terminal, the styles, the legend below the axes.
draw() {  # file prefix in $work, gnuplot commands ending with the plot
  local name=$1 commands=$2
  local terminal out
  for terminal in "$png size $size" "svg size $size dynamic"; do
    case $terminal in svg*) out="$work/$name.svg" ;; *) out="$work/$name.png" ;; esac
    gnuplot <<GP || { echo "plot: gnuplot failed on $name" >&2; exit 1; }
set terminal $terminal font "$font"
set output "$out"
set style line 1 lc rgb "#1f4e9c" lw 2 * $thick
set style line 2 lc rgb "#c0392b" lw 1.5 * $thick dt 2
set style line 3 lc rgb "#27813b" lw 1.5 * $thick dt 4
set style line 4 lc rgb "#d35400" lw 2 * $thick
set style line 5 lc rgb "#d35400" lw 1.5 * $thick dt 3
set style line 6 lc rgb "#7f8c8d" lw 1.5 * $thick dt 5
set grid
set key below center Left reverse width 2 height 1 maxrows 2
extra = ""
$commands
GP
    [ -s "$out" ] || { echo "plot: gnuplot wrote no $name picture" >&2; exit 1; }
  done
}

# A round step of at most ten tics over the E* range of the curve: gnuplot's
# automatic tics on a linked axis keep the bottom axis's places.
estar_step() {  # lowest and highest E*
  awk -v low="$1" -v high="$2" 'BEGIN { range = high - low; step = 0.5;
    while (range / step > 10) step *= (step ~ /^2/ ? 2.5 : 2); print step }'
}

# Only a complete set replaces the pictures of an earlier run.
install_pictures() {  # work name, final path without extension, ...
  local pairs=("$@") k ext
  for ((k = 0; k < ${#pairs[@]}; k += 2)); do
    for ext in png svg; do mv -f "$work/${pairs[k]}.$ext" "${pairs[k + 1]}.$ext.partial"; done
  done
  for ((k = 0; k < ${#pairs[@]}; k += 2)); do
    for ext in png svg; do mv -f "${pairs[k + 1]}.$ext.partial" "${pairs[k + 1]}.$ext"; done
  done
}

if [ "$several" = 1 ]; then
  plots="" markers="" summary=""
  for i in "${!dirs[@]}"; do
    colour=${colours[i % ${#colours[@]}]}
    title="${reaction[i]}"
    if [ -n "${mean[i]}" ] && { [ -z "$range" ] || awk -v e="${mean[i]}" -v q="${Q[i]}" -v lo="$estar_low" \
      -v hi="$estar_high" 'BEGIN { exit !(e + q >= lo && e + q <= hi) }'; }; then
      markers+="set arrow from first ${mean[i]} + (${Q[i]}), graph 0 to first ${mean[i]} + (${Q[i]}), graph 1 nohead lc rgb \"$colour\" lw 1.5 * $thick dt 2"$'\n'
      title+=$(awk -v m="${mean[i]}" -v q="${Q[i]}" 'BEGIN { printf ", mean barrier at E* = %.3f MeV (dashed)", m + q }')
    fi
    plots+="${plots:+, }\"$work/$i/sigma\" using (\$1 + (${Q[i]})):2 with lines lc rgb \"$colour\" lw 2 * $thick title \"$title\""
    summary+="${summary:+; }${reaction[i]}"
  done
  lowest=$(cat "$work"/*/sigma | awk 'NR == 1 || $2 < low { low = $2 } END { print low }')
  xrange="[*:*]"
  [ -z "$range" ] || xrange="[$estar_low:$estar_high]"
  draw combined "
set title \"capture cross sections\"
set xlabel \"E* (MeV), excitation energy of the compound nucleus\"
set ylabel \"cross section (mb)\"
set logscale y
set format y \"10^{%L}\"
set yrange [10**floor(log10($lowest)):*]
set xrange $xrange
$markers
plot $plots
"
  mkdir -p "$(dirname "$output")"
  install_pictures combined "$output"
  echo "plot: ${#dirs[@]} reactions on one E* axis: $summary"
  echo "plot: wrote $output.png, .svg"
  exit 0
fi

dir=${dirs[0]} Q=${Q[0]} mean=${mean[0]} bass=${bass[0]} A1=${A1[0]} A2=${A2[0]}
# The excitation function is drawn against the bottom axis's energy: Ecm, or
# E_lab for a projectile A1 on a target A2 at rest; the markers and the E*
# axis say the same energy.
if [ "$lab" = 1 ]; then
  to_axis="($A1 + $A2.0)/$A2"
  energy="E_{lab}"
  xlabel="E_{lab} (MeV), projectile ${projectile[0]} on ${target[0]} at rest"
  x2label="E* (MeV), excitation energy of the compound nucleus, Q = $Q MeV"
else
  to_axis=1.0
  energy="Ecm"
  xlabel="Ecm (MeV)"
  x2label="E* = Ecm + Q (MeV), excitation energy of the compound nucleus, Q = $Q MeV"
fi
read -r points first_energy last_energy lowest < <(awk 'NR == 1 { e = $1; low = $2 } $2 < low { low = $2 }
  { last = $1 } END { print NR, e, last, low }' "$work/0/sigma")
# The bottom axis spans the curve, or the E* range asked for (as Ecm).
if [ -n "$range" ]; then
  ecm_low=$(awk -v e="$estar_low" -v q="$Q" 'BEGIN { print e - q }')
  ecm_high=$(awk -v e="$estar_high" -v q="$Q" 'BEGIN { print e - q }')
else
  ecm_low=$first_energy ecm_high=$last_energy
fi
# The orientation average where it is at least the lowest value of the run's
# curve, within the E* range; without one the axis reaches down to where it
# starts, the tip's barriers lying below the spherical one.
range_note=
[ -z "$range" ] || range_note=" at E* from $estar_low to $estar_high MeV"
curve_title="capture cross section" oriented_curve=
if [ "$oriented" = 1 ]; then
  curve_title+=", spherical nuclei (the run)"
  awk -v low="$lowest" -v lo="${range:+$ecm_low}" -v hi="$ecm_high" '$2 >= low && $1 <= hi + 1e-9 &&
    (lo == "" || $1 >= lo - 1e-9)' "$work/0/oriented" > "$work/0/oriented-shown"
  if [ -s "$work/0/oriented-shown" ]; then
    [ -n "$range" ] || ecm_low=$(awk -v e="$ecm_low" 'NR == 1 { print ($1 < e ? $1 : e) }' "$work/0/oriented-shown")
    oriented_curve=", \"$work/0/oriented-shown\" using (\$1 * to_axis):2 with lines ls 4 title \"averaged over orientations ($distribution)\""
    [ "$model" != calibrated ] || oriented_curve=", \"$work/0/oriented-shown\" using (\$1 * to_axis):3:4 with filledcurves fs transparent solid 0.25 noborder ls 4 title \"68 % band: misses on measured systems alike\"$oriented_curve"
  else
    echo "plot: the orientation average lies below the run's curve everywhere$range_note; not drawn" >&2
  fi
fi

marker() {  # energy (Ecm), line style, name, axis factor, energy's name[, lowest, highest Ecm]
  [ -n "$1" ] || return 0
  if [ $# -gt 5 ]; then
    awk -v e="$1" -v lo="$6" -v hi="$7" 'BEGIN { exit !(e >= lo && e <= hi) }' || return 0
  fi
  echo "set arrow from first $1 * $4, graph 0 to first $1 * $4, graph 1 nohead ls $2"
  echo "extra = extra . sprintf(', NaN ls $2 title \"$3, $5 = %.3f MeV\"', $1 * $4)"
}

if [ -n "$Q" ]; then
  estar_axis="
set x2label \"$x2label\"
set link x2 via x / to_axis + ($Q) inverse (x - ($Q)) * to_axis
set x2tics 0, $(estar_step "$(awk -v e="$ecm_low" -v q="$Q" 'BEGIN { print e + q }')" \
                            "$(awk -v e="$ecm_high" -v q="$Q" 'BEGIN { print e + q }')")
set xtics nomirror"
else
  estar_axis=""
  echo "plot: no Q value in $dir/output.dat, so no E* axis" >&2
fi

draw excitation-function "
to_axis = $to_axis
set title \"${reaction[0]}: capture cross section\"
set xlabel \"$xlabel\"
set ylabel \"cross section (mb)\"
set logscale y
set format y \"10^{%L}\"
set yrange [10**floor(log10($lowest)):*]
set xrange [$ecm_low * to_axis:$ecm_high * to_axis]
$estar_axis
$(marker "$mean" 2 "mean barrier" to_axis "$energy" "$ecm_low" "$ecm_high")
$(marker "$bass" 3 "Bass barrier" to_axis "$energy" "$ecm_low" "$ecm_high")
$([ "$oriented" = 0 ] || marker "$oriented_mean" 5 "mean barrier of the averaged distribution" to_axis "$energy" "$ecm_low" "$ecm_high")
eval('plot \"$work/0/sigma\" using (\$1 * to_axis):2 with lines ls 1 title \"$curve_title\"$oriented_curve' . extra)
"

draw barrier-distribution "
set title \"${reaction[0]}: barrier distribution\"
set xlabel \"B (MeV)\"
set ylabel \"D(B) (1/MeV)\"
$(marker "$mean" 2 "mean barrier" 1.0 Ecm)
eval('plot \"$work/0/distribution\" using 1:2 with lines ls 1 title \"D(B)\"' . extra)
"

pictures=(excitation-function "$dir/excitation-function" barrier-distribution "$dir/barrier-distribution")
if [ "$oriented" = 1 ]; then
  spherical_B0=$(awk 'NR == 2 && sub(/.*=/, "") { print $1 + 0 }' "$work/0/output")
  # The histogram's bars, the markers and the run's spherical B0 all in view.
  read -r b0_low b0_high < <(awk -v w="$bin_width" -v more="$tip_B0 $side_B0 $spherical_B0" '
    { low = NR == 1 || $1 < low ? $1 : low; high = NR == 1 || $1 > high ? $1 : high }
    END { n = split(more, m, " "); for (k = 1; k <= n; k++) { if (m[k] < low) low = m[k]; if (m[k] > high) high = m[k] }
          print low - w, high + w }' "$work/0/histogram")
  draw orientation-barriers "
set title \"${reaction[0]}: barriers over the orientations of the axes\"
set xlabel \"B0 (MeV), the barrier of one orientation\"
set ylabel \"fraction of the orientations per $bin_width MeV\"
set style fill solid 0.5 noborder
set boxwidth $bin_width
set xrange [$b0_low:$b0_high]
set yrange [0:*]
$(marker "$tip_B0" 2 "tip" 1.0 B0)
$(marker "$side_B0" 3 "side" 1.0 B0)
$(marker "$mean_B0" 5 "mean B0 of the orientations" 1.0 B0)
$(marker "$spherical_B0" 6 "spherical nuclei (the run)" 1.0 B0)
eval('plot \"$work/0/histogram\" using 1:2 with boxes ls 1 title \"orientations\"' . extra)
"
  pictures+=(orientation-barriers "$dir/orientation-barriers")
fi
install_pictures "${pictures[@]}"

echo "plot: ${reaction[0]}, $points cross sections$range_note from Ecm = $first_energy MeV (lowest $lowest mb, three significant digits or more)"
if [ "$oriented" = 1 ]; then
  echo "plot: $distribution orientation average from $oriented_table: tip B0 = $tip_B0 MeV, side B0 = $side_B0 MeV, mean B0 of the orientations $mean_B0 MeV, mean barrier of the averaged distribution $oriented_mean MeV"
  echo "plot: wrote $dir/excitation-function.png, .svg, $dir/barrier-distribution.png, .svg and $dir/orientation-barriers.png, .svg"
else
  echo "plot: wrote $dir/excitation-function.png, .svg and $dir/barrier-distribution.png, .svg"
fi
