#!/usr/bin/env bash
# The committed orientation table is what data/make-oriented-barriers makes
# with this quenrik4-barriers, within 1e-4 in every column (nan where nan).
#   usage: oriented_table_regenerates.sh QUENRIK4_BARRIERS DATA_DIR
set -u
tool=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$data/make-oriented-barriers" "$tool" "$work/oriented.txt" 2> "$work/err" ||
  { echo "make-oriented-barriers failed:"; cat "$work/err"; exit 1; }
awk 'NR == FNR { made[FNR] = $0; n = FNR; next }
     /^#/ { if (made[FNR] != $0) { print "heading differs"; bad = 1 }; next }
     { m = split(made[FNR], a, " "); k = split($0, b, " ")
       if (m != k) { print "record " FNR ": field count"; bad = 1; next }
       for (i = 1; i <= k; ++i) {
         if ((a[i] == "nan") != (b[i] == "nan")) { print "record " FNR " column " i ": " b[i] " committed, " a[i] " made"; bad = 1; continue }
         if (a[i] == "nan") continue
         d = a[i] - b[i]; if (d < 0) d = -d
         if (d > 1.0001e-4) { print "record " FNR " column " i ": " b[i] " committed, " a[i] " made"; bad = 1 }
       } }
     END { if (FNR != n) { print FNR " lines committed, " n " made"; bad = 1 }; exit bad }' \
  "$work/oriented.txt" "$data/oriented-barriers.txt" || { echo "data/oriented-barriers.txt differs from what $tool makes"; exit 1; }
echo "data/oriented-barriers.txt: $(grep -vc '^#' "$work/oriented.txt") orientation records within 1e-4"
