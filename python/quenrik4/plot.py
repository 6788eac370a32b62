"""The pictures of quenrik4 runs: tools/plot, python3 -m quenrik4.plot.

main() runs the drawing script _plot.sh beside this module (bash and gnuplot;
its --help is the command's) with the shipped tables' folder. For --oriented
the script asks this module, with --oriented-figures TABLE MASSES FOLDER A1
SYMBOL1 A2 SYMBOL2, for the orientation average of the run's reaction:
FOLDER/oriented, Ecm (MeV) and the averaged cross section (mb) on the 0.1 MeV
grid (then the 68 % band's edges, with a last argument calibrated for the
calibrated average; the curve itself twice otherwise); FOLDER/histogram, the orientations' barriers B0 at the centres of round
bins with the fraction of the weight in each; on standard output tip B0, side
B0, weighted mean B0, the mean barrier of the averaged distribution (MeV), the
bin width and the distribution's name (status 1 and one line on standard
error when the core is missing, an element is beyond the table or the table
lacks the reaction). With --check-run OUTPUT A1 SYMBOL1 A2 SYMBOL2 it refuses
a run's reaction and barrier as the library does (status 2, one line) and
prints a warning when E* at the Bass barrier is negative (nothing without the
compiled core).
"""

import os
import subprocess
import math
import sys

from . import _cli, _tables
from ._model import tip_and_side


ROUND_WIDTHS = tuple(m * 10.0 ** e for e in range(-2, 4) for m in (1, 2, 5))


def histogram(barriers, weights):
    """(width, {k: fraction}) of the barriers B0 in round bins centred on k * width: at most 30
    bins, and none empty between the first and the last, for the quadrature's nodes crowd
    towards the tip and the side and leave gaps narrower bins would show as if no
    orientation had a barrier there."""
    low, high, total = min(barriers), max(barriers), sum(weights)
    for width in (w for w in ROUND_WIDTHS if high - low <= 30 * w):
        bins = {}
        for B0, weight in zip(barriers, weights):
            k = math.floor(B0 / width + 0.5)
            bins[k] = bins.get(k, 0.0) + weight / total
        if len(bins) == max(bins) - min(bins) + 1:
            return width, bins
    return width, bins


def check_run(output, A1, symbol1, A2, symbol2):
    """The run's reaction and barrier as every call of the library refuses them (Failure, one line),
    and a warning line when the Bass barrier lies below the threshold of fusion, else ""."""
    try:
        quenrik4 = _cli.core()
    except _cli.Failure:
        return ""  # the pictures need no module: unchecked without it
    try:
        reaction = quenrik4.parse_reaction(f"{A1}{symbol1}+{A2}{symbol2}")
    except quenrik4.CaptureError as error:
        raise _cli.Failure(str(error).strip()) from None
    values, estar_bass = None, None
    with open(output) as records:
        for line in records:
            label, _, rest = line.partition("=")
            if label.strip() == "B0, R0, hw, Bcap":
                values = rest.split()
            elif label.strip() == "Excitation energy at E":
                estar_bass = rest.partition(":")[2].strip()
    if values is None or len(values) != 4:
        raise _cli.Failure("output.dat has no record 'B0, R0, hw, Bcap=' with four values")
    try:
        B0, R0, hw0, Bcap = (float(v) for v in values)
    except ValueError:
        raise _cli.Failure(f"output.dat: B0, R0, hw, Bcap = {' '.join(values)}: not four numbers") from None
    refusal = quenrik4.check_barrier(*reaction, R0=R0, B0=B0, hw0=hw0, Bcap=Bcap)
    if refusal:
        raise _cli.Failure(refusal)
    try:
        negative = float(estar_bass) < 0.0
    except (TypeError, ValueError):
        negative = False
    return (f"{A1}{symbol1} + {A2}{symbol2}: E* at the Bass barrier is {estar_bass} MeV, below the threshold"
            " of fusion") if negative else ""


def oriented_figures(table, masses, out, A1, symbol1, A2, symbol2, model="reduced"):
    try:
        quenrik4 = _cli.core()
    except _cli.Failure as error:
        raise _cli.Failure(f"--oriented: {error}") from None
    Z1, Z2 = quenrik4.element_number(symbol1), quenrik4.element_number(symbol2)
    if not Z1 or not Z2:
        raise _cli.Failure(f"the run's header names an element ({symbol1} or {symbol2}) beyond the element "
                           "table")
    try:
        if model == "calibrated":
            r = quenrik4.capture_calibrated(int(A1), Z1, int(A2), Z2, barriers=table, masses=masses)
            _, low, high = quenrik4.calibrated_band(r, r.energies, masses=masses)
        else:
            r = quenrik4.capture_oriented(int(A1), Z1, int(A2), Z2, barriers=table, masses=masses)
            low = high = r.sigma
    except (quenrik4.CaptureError, _cli.BadInput) as error:
        raise _cli.Failure(f"{A1}{symbol1} + {A2}{symbol2}: {str(error).strip()} ({table})") from None
    with open(f"{out}/oriented", "w") as stream:
        for E, sigma, lo, hi in zip(r.energies, r.sigma, low, high):
            stream.write(f"{E:.3f} {sigma:.9e} {lo:.9e} {hi:.9e}\n")
    used = [row for row in r.orientations if row[4] == row[4]]
    weight = sum(row[2] for row in used)
    tip, side = tip_and_side(used)
    mean = sum(row[2] * row[4] for row in used) / weight
    width, bins = histogram([row[4] for row in used], [row[2] for row in used])
    with open(f"{out}/histogram", "w") as stream:
        for k in sorted(bins):
            stream.write(f"{k * width:.4f} {bins[k]:.6e}\n")
    name = "calibrated" if model == "calibrated" else r.distribution
    return f"{tip:.3f} {side:.3f} {mean:.3f} {r.mean_barrier:.3f} {width:g} {name}"


def main(argv=None):
    argv = sys.argv[1:] if argv is None else list(argv)
    if argv[:1] == ["--check-run"]:
        if len(argv) != 6:
            print("plot: --check-run takes OUTPUT A1 SYMBOL1 A2 SYMBOL2", file=sys.stderr)
            return 2
        try:
            print(check_run(*argv[1:]))
        except (_cli.Failure, OSError) as error:
            print(getattr(error, "strerror", None) or error, file=sys.stderr)
            return 2
        return 0
    if argv[:1] == ["--oriented-figures"]:
        if len(argv) not in (8, 9):
            print("plot: --oriented-figures takes TABLE MASSES FOLDER A1 SYMBOL1 A2 SYMBOL2 [calibrated]",
                  file=sys.stderr)
            return 2
        try:
            print(oriented_figures(*argv[1:]))
        except _cli.Failure as error:
            print(error, file=sys.stderr)
            return 1
        return 0
    if "--er" in argv:
        from . import residues
        return residues.plot(argv)
    package_parent = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.environ.get("PYTHONPATH")
    environment = dict(os.environ, QUENRIK4_DATA=str(_tables.shipped("")), QUENRIK4_PYTHON=sys.executable,
                       PYTHONPATH=package_parent + (os.pathsep + path if path else ""))
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_plot.sh")
    return subprocess.run(["bash", script, *argv], env=environment).returncode


if __name__ == "__main__":
    sys.exit(main())
