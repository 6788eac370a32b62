#!/usr/bin/env bash
# The committed barrier table is what quenrik4-barriers makes of the
# committed reaction list, byte for byte.
#   usage: barrier_table_regenerates.sh QUENRIK4_BARRIERS DATA_DIR
set -eu
tool=$1 data=$2
made=$(mktemp)
trap 'rm -f "$made"' EXIT
"$tool" < "$data/reactions.txt" > "$made"
if ! cmp -s "$made" "$data/ETF2_SkM.txt"; then
  echo "data/ETF2_SkM.txt differs from what $tool makes of data/reactions.txt:"
  diff "$data/ETF2_SkM.txt" "$made" || true
  exit 1
fi
echo "data/ETF2_SkM.txt: $(wc -l < "$made") records regenerated identically"
