#!/usr/bin/env bash
# The committed barrier tables are what quenrik4-barriers makes of the
# committed reaction list: the proximity table byte for byte, the Skyrme
# table within 1e-4 in every column (its last digit may depend on the libm),
# with the same reactions left out.
#   usage: barrier_table_regenerates.sh QUENRIK4_BARRIERS DATA_DIR
set -u
tool=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

"$tool" --model proximity-1977 < "$data/reactions.txt" > "$work/proximity.txt" ||
  { echo "proximity-1977 skipped a reaction"; failures=$((failures + 1)); }
if ! cmp -s "$work/proximity.txt" "$data/proximity-1977.txt"; then
  echo "data/proximity-1977.txt differs from what $tool makes of data/reactions.txt:"
  diff "$data/proximity-1977.txt" "$work/proximity.txt"
  failures=$((failures + 1))
fi

"$tool" < "$data/reactions.txt" > "$work/skyrme.txt" 2> "$work/skyrme.err"
status=$?
# Every reaction left out is one that reactions.txt marks "no record".
left_out=$(sed -n 's/.*line \([0-9]*\): .*/\1/p' "$work/skyrme.err" | tr '\n' ' ')
marked=$(grep -n 'no record' "$data/reactions.txt" | cut -d: -f1 | tr '\n' ' ')
if [ "$left_out" != "$marked" ] || { [ -n "$marked" ] && [ "$status" -ne 1 ]; }; then
  echo "skyrme-etf left out lines '$left_out' (status $status); reactions.txt marks '$marked':"
  cat "$work/skyrme.err"
  failures=$((failures + 1))
fi
if ! awk 'NR == FNR { made[FNR] = $0; n = FNR; next }
          { m = split(made[FNR], a, " "); k = split($0, b, " ")
            if (m != k) { print "record " FNR ": field count"; bad = 1; next }
            for (i = 1; i <= k; ++i) {
              d = a[i] - b[i]; if (d < 0) d = -d
              if (d > 1.0001e-4) { print "record " FNR " column " i ": " b[i] " committed, " a[i] " made"; bad = 1 }
            } }
          END { if (FNR != n) { print FNR " records committed, " n " made"; bad = 1 }; exit bad }' \
     "$work/skyrme.txt" "$data/ETF2_SkM.txt"; then
  echo "data/ETF2_SkM.txt differs from what $tool makes of data/reactions.txt"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1
echo "data/proximity-1977.txt: $(wc -l < "$work/proximity.txt") records identical;" \
     "data/ETF2_SkM.txt: $(wc -l < "$work/skyrme.txt") records within 1e-4"
