#!/usr/bin/env bash
# The committed mass table is what quenrik4-masses makes of the committed
# evaluated masses, byte for byte.
#   usage: mass_table_regenerates.sh QUENRIK4_MASSES DATA_DIR
set -eu
tool=$1 data=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$tool" "$data/evaluated-masses.txt" "$scratch/Mexcess.WS4"
if ! cmp -s "$scratch/Mexcess.WS4" "$data/Mexcess.WS4"; then
  echo "data/Mexcess.WS4 differs from what $tool makes of data/evaluated-masses.txt:"
  diff "$data/Mexcess.WS4" "$scratch/Mexcess.WS4" | head -20 || true
  exit 1
fi
echo "data/Mexcess.WS4: $(wc -l < "$scratch/Mexcess.WS4") records regenerated identically"
