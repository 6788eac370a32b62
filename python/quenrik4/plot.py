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
lacks the reaction).
"""

import os
import subprocess
import math
import sys

from . import _cli, _tables
from ._model import tip_and_side
from ._reaction import SYMBOLS


def round_bin_width(low, high, bins=30):
    """The smallest of 1, 2 or 5 times a power of ten giving at most `bins` bins from low to high."""
    return next(w for w in (m * 10.0 ** e for e in range(-2, 4) for m in (1, 2, 5)) if high - low <= bins * w)


def oriented_figures(table, masses, out, A1, symbol1, A2, symbol2, model="reduced"):
    try:
        quenrik4 = _cli.core()
    except _cli.Failure as error:
        raise _cli.Failure(f"--oriented: {error}") from None
    try:
        Z1, Z2 = SYMBOLS.index(symbol1) + 1, SYMBOLS.index(symbol2) + 1
    except ValueError:
        raise _cli.Failure(f"the run's header names an element ({symbol1} or {symbol2}) beyond the element "
                           "table") from None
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
    width = round_bin_width(min(row[4] for row in used), max(row[4] for row in used))
    bins = {}
    for row in used:
        k = math.floor(row[4] / width + 0.5)
        bins[k] = bins.get(k, 0.0) + row[2] / weight
    with open(f"{out}/histogram", "w") as stream:
        for k in sorted(bins):
            stream.write(f"{k * width:.4f} {bins[k]:.6e}\n")
    name = "calibrated" if model == "calibrated" else r.distribution
    return f"{tip:.3f} {side:.3f} {mean:.3f} {r.mean_barrier:.3f} {width:g} {name}"


def main(argv=None):
    argv = sys.argv[1:] if argv is None else list(argv)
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
    package_parent = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.environ.get("PYTHONPATH")
    environment = dict(os.environ, QUENRIK4_DATA=str(_tables.shipped("")), QUENRIK4_PYTHON=sys.executable,
                       PYTHONPATH=package_parent + (os.pathsep + path if path else ""))
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_plot.sh")
    return subprocess.run(["bash", script, *argv], env=environment).returncode


if __name__ == "__main__":
    sys.exit(main())
