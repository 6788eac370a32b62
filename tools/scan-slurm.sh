#!/usr/bin/env bash
#SBATCH --job-name=quenrik4-scan
# One share of a scan as a task of a Slurm job array (usage: --help).
set -euo pipefail

case ${1-} in
  -h | --help)
    cat <<'EOF_USAGE'
usage: sbatch --array=1-N tools/scan-slurm.sh REACTIONS OUTDIR [scan options...]

One share of a scan as a task of a Slurm job array: task K of N runs
tools/scan --part K/N with the given scan options (--jobs: the task's CPUs,
sbatch -c) and writes OUTDIR/part-K.csv, under a temporary name until its last
row is written; with --generate-barriers it saves the records it made to
OUTDIR/barriers-K.txt. Submit from the top of the source tree, or set
QUENRIK4_SCAN to the scan tool.

Example:
  sbatch --array=1-20 -c 8 tools/scan-slurm.sh data/reactions.txt parts --estar 35 --generate-barriers
  tools/scan --merge parts/part-*.csv > scan.csv      # when the 20 tasks are done

Exit status: tools/scan's; 2 when run outside a job array or without
REACTIONS and OUTDIR.
EOF_USAGE
    exit 0 ;;
esac

if (($# < 2)) || [[ -z ${SLURM_ARRAY_TASK_ID:-} ]]; then
  echo "usage: sbatch --array=1-N $(basename "$0") REACTIONS OUTDIR [scan options...]" >&2
  exit 2
fi
if [[ ${SLURM_ARRAY_TASK_MIN:-1} != 1 || ${SLURM_ARRAY_TASK_MAX:-} != "${SLURM_ARRAY_TASK_COUNT:-}" ]]; then
  echo "scan-slurm: the array must be 1-N (this one is ${SLURM_ARRAY_TASK_MIN:-?}-${SLURM_ARRAY_TASK_MAX:-?}" \
    "with ${SLURM_ARRAY_TASK_COUNT:-?} tasks)" >&2
  exit 2
fi

# sbatch runs a copy of this script from its spool folder, so look below the
# submit folder before beside the script.
scan=${QUENRIK4_SCAN:-}
for candidate in "${SLURM_SUBMIT_DIR:-.}/tools/scan" "$(dirname "$0")/scan"; do
  [[ -z $scan && -x $candidate ]] && scan=$candidate
done
if [[ -z $scan ]]; then
  echo "scan-slurm: no tools/scan below ${SLURM_SUBMIT_DIR:-.}; submit from the source tree or set QUENRIK4_SCAN" >&2
  exit 2
fi

reactions=$1 outdir=$2
shift 2
mkdir -p "$outdir"
part="$outdir/part-$SLURM_ARRAY_TASK_ID.csv"
partial="$outdir/.part-$SLURM_ARRAY_TASK_ID.csv.partial"
trap 'rm -f "$partial"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

extra=()
[[ -n ${SLURM_CPUS_PER_TASK:-} ]] && extra=(--jobs "$SLURM_CPUS_PER_TASK")
for option in "$@"; do
  case $option in
    --save-barriers*)
      echo "scan-slurm: every task would write the same file; the records are saved to $outdir/barriers-K.txt" >&2
      exit 2 ;;
    --generate-barriers) extra+=(--save-barriers "$outdir/barriers-$SLURM_ARRAY_TASK_ID.txt") ;;
  esac
done
"$scan" --part "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" "${extra[@]}" "$@" "$reactions" >"$partial"
mv "$partial" "$part"
