#!/usr/bin/env bash
#SBATCH --job-name=quenrik4-scan
# One share of a scan as a task of a Slurm job array: task K of N runs
# `tools/scan --part K/N` and writes OUTDIR/part-K.csv (under a temporary name
# until its last row is written). Submit from the top of the source tree:
#
#   sbatch --array=1-N tools/scan-slurm.sh REACTIONS OUTDIR [scan options...]
#   tools/scan --merge OUTDIR/part-*.csv > scan.csv     # once every task is done
#
# The scan options are tools/scan's (--estar, --generate-barriers, tables...);
# --jobs defaults to the task's CPUs (sbatch -c N). With --generate-barriers,
# task K saves the records it made to OUTDIR/barriers-K.txt. QUENRIK4_SCAN
# names the scan tool when it is not tools/scan below the submit folder.
set -euo pipefail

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
