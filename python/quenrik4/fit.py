"""Fits the barrier parameters of one reaction to a measured excitation function.

usage: tools/fit [options] DATA A1 Z1 A2 Z2

DATA holds one measured point per line: E (MeV), sigma (mb), d_sigma (mb) and
optionally d_E (MeV), separated by blanks or commas; '#' starts a comment.
Energies are centre-of-mass energies unless --lab is given.

The fit varies the free parameters (B0 unless --free says otherwise) within
their bounds (--bounds) and holds the others at their starting values, which
come from the barrier table, from --R0/--B0/--hw0/--Bcap, or from
quenrik4-barriers when the table lacks the reaction. It minimises chi2 = sum
((sigma - model(E)) / err)^2, the model evaluated at each measured energy;
err = d_sigma, or sqrt(d_sigma^2 + (dmodel/dE d_E)^2) for a point with an
energy error. The report on standard output gives the best values with their
errors from the covariance at the minimum (also scaled by sqrt(chi2/ndf)), the
bounds, the correlation matrix, chi2/ndf and a barrier-table record of the
fitted parameters to append to ETF2_SkM.txt. The picture (PNG and SVG, with
gnuplot) shows the data, the starting and the fitted model, and the residuals
in units of their errors.

A fit whose best value lies on a bound, or whose covariance is singular (the
data do not determine the free parameters together), has failed: the report
says why and gives no record.

With --oriented the model is the capture cross section averaged over the
orientations of deformed nuclei (capture_oriented, from the orientation table
--oriented-barriers, else ./oriented-barriers.txt if there, else
data/oriented-barriers.txt) and the free parameter is dB0, a shift common to
every orientation's B0 (its pocket moved with it; R0, hw0 and the pocket's
depth held), starting at 0 and bounded by 25 % of the orientations' mean B0
either side unless --bounds dB0=LOW:HIGH says otherwise. --free dB0,beta2 also
fits the quadrupole deformation of nucleus 2 (from 0.02 to 0.5, starting at
data/deformations.txt's; beta4 held): every trial beta2 has its orientations
computed by quenrik4-barriers. The report gives the values with their errors
and chi2/ndf, and no barrier-table record.

example:
  tools/fit --free B0,hw0 data/examples/synthetic-48Ca-208Pb.dat 48 20 208 82
  tools/fit --oriented data/measured/48Ca_238U_E2411003.dat 48 20 238 92

Exit status: 0 the fit converged, 1 it did not (the last values are printed),
it failed (a best value on a bound, a singular covariance; no record), numpy,
scipy or the quenrik4 module is missing, or a picture could not be drawn; 2
bad arguments or bad input (one line on standard error, no file written): a
negative cross section, an error that is not positive, no cross section above
zero, a starting value outside its bounds, with --oriented a reaction the
orientation table lacks.
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from . import _cli
from ._cli import BadInput, Failure, OneLineParser, require
from ._fitting import fit_model, parameter_bounds
from ._measured import Points
from ._model import (PARAMETERS, SHIFT, UNITS, Model, OrientedModel, find_barrier_tool, nucleus_2_deformation,
                     reach_check, starting_parameters)
from ._reaction import Reaction
from ._tables import BARRIER_TABLE, MASS_TABLE, table_path

try:
    import numpy as np
except ImportError:
    np = None  # the tools' --help needs no numpy; a run asks for it first (_cli.require)

FREEABLE = ("B0", "hw0", "R0")
ORIENTED_FREEABLE = (SHIFT, "beta2")
ORIENTED_TABLE = "oriented-barriers.txt"


def die(status, message):
    print(f"fit: {message}", file=sys.stderr)
    sys.exit(status)


def numerics():
    require("numpy", "python3-numpy", "fit")
    require("scipy.optimize", "python3-scipy", "fit")


def table_record(reaction, values):
    """The nine-column barrier-table record of the fitted values; the pocket
    radius (column 8) is not read by the program and is written as zero."""
    integers = " ".join(f"{n:4d}" for n in reaction.keys())
    reals = (values["R0"], values["B0"], -values["hw0"], 0.0, values["B0"] - values["Bcap"])
    return integers + " " + " ".join(f"{x:10.4f}" for x in reals)


def figure(value, width, decimals):
    """value right-aligned in width, or "-" where a singular covariance leaves no number."""
    return f"{value:{width}.{decimals}f}" if math.isfinite(value) else f"{'-':>{width}}"


def report(fit, reaction, points, start, source, data_name, lab):
    frame = "laboratory energies converted to the centre of mass" if lab else "centre-of-mass energies"
    lines = [
        f"fit of {', '.join(fit.free)} for {reaction}: {len(points)} points from {data_name} ({frame})",
        f"starting values from {source}",
        f"{fit.model.evaluations} model evaluations: {fit.message}",
        "",
        f"{'parameter':<12}{'start':>12}{'best':>12}{'error':>12}{'scaled error':>14}   bounds",
    ]
    for name in fit.model.parameters:
        label = f"{name} ({UNITS[name]})" if UNITS[name] else name
        if name in fit.free:
            error = fit.errors[name]
            low, high = fit.bounds[name]
            side = fit.on_bound.get(name)
            lines.append(f"{label:<12}{start[name]:12.4f}{fit.best[name]:12.4f}{figure(error, 12, 4)}"
                         f"{figure(error * fit.scale, 14, 4)}   {low:.4f} to {high:.4f}"
                         + (f"   best value on the {side} bound" if side else ""))
        else:
            lines.append(f"{label:<12}{start[name]:12.4f}{fit.best[name]:12.4f}{'held':>12}")
    lines += [
        "",
        f"chi2/ndf = {fit.chi2:.3f}/{fit.ndf} = {fit.chi2 / fit.ndf:.3f}   "
        f"({len(points)} points, {len(fit.free)} free parameters; scaled error = error x sqrt(chi2/ndf))",
        "",
        "correlation matrix:",
        " " * 8 + "".join(f"{name:>9}" for name in fit.free),
    ]
    for i, name in enumerate(fit.free):
        lines.append(f"{name:<8}" + "".join(figure(c, 9, 3) for c in fit.correlation[i]))
    failures = fit.failures()
    oriented = isinstance(fit.model, OrientedModel)
    if failures:
        lines += ["", "the fit failed: " + "; ".join(failures) + ".",
                  ("No shift reported" if oriented else "No barrier-table record")
                  + ": these values are no measurement of the barrier."]
    elif oriented:
        shift, error = fit.best[SHIFT], fit.errors[SHIFT]
        before, after = (fit.model.evaluate(values).mean_barrier for values in (start, fit.best))
        lines += ["", f"every orientation's B0 moved by dB0 = {shift:+.4f} +- {error:.4f} MeV (scaled error "
                  f"{error * fit.scale:.4f} MeV); R0, hw0 and the pockets' depths held",
                  f"mean barrier of the orientation-averaged distribution: {before:.4f} MeV at the table's B0, "
                  f"{after:.4f} MeV fitted"]
        if "beta2" in fit.free:
            lines.append(f"beta2 of nucleus 2 = {fit.best['beta2']:.4f} +- {fit.errors['beta2']:.4f} (scaled error "
                         f"{fit.errors['beta2'] * fit.scale:.4f}; the deformation table's {start['beta2']:.4f}, "
                         "beta4 held)")
    else:
        lines += ["", f"barrier-table record of the fitted parameters (append it to {BARRIER_TABLE}):",
                  table_record(reaction, fit.best)]
    return "\n".join(lines) + "\n"


def draw(fit, reaction, points, start, prefix):
    """prefix.png and prefix.svg, each written under a temporary name and renamed."""
    gnuplot = shutil.which("gnuplot")
    if not gnuplot:
        print("fit: gnuplot not found; no picture drawn (Debian: apt-get install gnuplot-nox)", file=sys.stderr)
        return []
    model = fit.model
    span = points.E.max() - points.E.min()
    grid = np.linspace(points.E.min() - 0.05 * span - 1.0, points.E.max() + 0.05 * span + 1.0, 301)
    grid = grid[grid > 0]
    curves = np.column_stack([grid, model.capture(start).sigma_at(grid), model.capture(fit.best).sigma_at(grid)])
    # A lower error-bar end at or below zero has no place on a log axis: cut it at a tenth of the value.
    low = np.where(points.sigma - points.d_sigma > 0, points.sigma - points.d_sigma, 0.1 * points.sigma)
    measured = np.column_stack([points.E, points.sigma, low, points.sigma + points.d_sigma, points.d_E])
    measured = measured[points.sigma > 0]
    pulls = np.column_stack([points.E, fit.residuals])

    prefix = Path(prefix)
    prefix.parent.mkdir(parents=True, exist_ok=True)
    written = []
    with tempfile.TemporaryDirectory(prefix="fit-") as work:
        work = Path(work)
        np.savetxt(work / "curves", curves)
        np.savetxt(work / "measured", measured)
        np.savetxt(work / "pulls", pulls)
        free = ", ".join(fit.free)
        fitted = ", ".join(f"{name} {fit.best[name]:.3f} {UNITS[name]}" for name in fit.free)
        started = ", ".join(f"{name} {start[name]:.3f} {UNITS[name]}" for name in fit.free)
        bars = "xyerrorbars" if points.d_E.any() else "yerrorbars"
        columns = "1:2:($1-$5):($1+$5):3:4" if points.d_E.any() else "1:2:3:4"
        # Measured values at or below zero show only among the residuals.
        data = f', "{work}/measured" using {columns} with {bars} ls 3 title "data"' if len(measured) else ""
        # The model's tail far below the data would squeeze the measured points together.
        finite = np.abs(fit.residuals[np.isfinite(fit.residuals)])
        reach = max(2.0, math.ceil(finite.max()) if len(finite) else 0.0) + 0.5
        floor = f"set yrange [{0.2 * measured[:, 2].min():.6g}:*]" if len(measured) else ""
        try:
            for terminal, suffix in (("pngcairo size 900,750", "png"), ("svg size 900,750 dynamic", "svg")):
                final = prefix.with_name(prefix.name + "." + suffix)
                partial = final.with_name(f".{final.name}.partial")
                script = f"""
set terminal {terminal} font ",11"
set output "{partial}"
set style line 1 lc rgb "#1f4e9c" lw 2
set style line 2 lc rgb "#c0392b" lw 1.5 dt 2
set style line 3 lc rgb "#000000" pt 7 ps 0.8
set multiplot
set lmargin 12
set size 1, 0.7
set origin 0, 0.3
set bmargin 0
set title "{reaction}: fit of {free} (chi2/ndf = {fit.chi2 / fit.ndf:.2f}, {len(points)} points)"
set grid
set key bottom right
set logscale y
set format y "10^{{%L}}"
set format x ""
set ylabel "cross section (mb)"
{floor}
set xrange [{grid[0]}:{grid[-1]}]
plot "{work / 'curves'}" using 1:2 with lines ls 2 title "starting model ({started})", \\
     "{work / 'curves'}" using 1:3 with lines ls 1 title "fitted model ({fitted})"{data}
unset title
unset logscale y
set format y "%g"
set format x "%g"
set size 1, 0.3
set origin 0, 0
set tmargin 1.5
set bmargin 3.5
set xlabel "Ecm (MeV)"
set ylabel "(data - fit) / error"
set yrange [-{reach}:{reach}]
set key off
plot 0 with lines lc rgb "#808080", 1 with lines lc rgb "#808080" dt 3, -1 with lines lc rgb "#808080" dt 3, \\
     "{work / 'pulls'}" using 1:2 with points ls 3 title "residuals"
unset multiplot
"""
                done = subprocess.run([gnuplot], input=script, capture_output=True, text=True)
                if done.returncode != 0 or not partial.is_file() or partial.stat().st_size == 0:
                    message = done.stderr.strip().splitlines()
                    raise Failure(f"gnuplot could not draw {final}" + (f": {message[-1]}" if message else ""))
                written.append((partial, final))
        except BaseException:
            for partial, _ in written:
                partial.unlink(missing_ok=True)
            prefix.with_name(f".{prefix.name}.png.partial").unlink(missing_ok=True)
            prefix.with_name(f".{prefix.name}.svg.partial").unlink(missing_ok=True)
            raise
    for partial, final in written:
        os.replace(partial, final)
    return [final for _, final in written]


def oriented_model(args, reaction, quenrik4, masses, points):
    """The model of --oriented, where its start comes from, and the weighted mean B0 of the orientations."""
    table = Path(args.oriented_barriers) if args.oriented_barriers else table_path(None, ORIENTED_TABLE)
    try:
        barriers = quenrik4.OrientedBarrierTable(str(table))
    except quenrik4.CaptureError as error:
        raise BadInput(str(error).strip()) from None
    distribution = args.distribution or "reduced"
    deformations = tool = None
    if "beta2" in args.free:
        deformations = nucleus_2_deformation(reaction)
        tool = find_barrier_tool(args.barriers_exe)
        if not tool:
            raise BadInput("beta2 free needs quenrik4-barriers: build it (cmake --build --preset release --target "
                           "quenrik4-barriers) or give --barriers-exe")
    model = OrientedModel(quenrik4, reaction, masses, barriers, distribution, args.free, deformations, tool)
    result = reach_check(model, points, f" ({reaction}, {table})")
    rows = result.orientations
    used = rows[~np.isnan(rows[:, 4])]
    mean_B0 = float(np.sum(used[:, 2] * used[:, 4]) / np.sum(used[:, 2]))
    source = (f"the orientation table {table} ({len(rows)} orientations, their mean B0 {mean_B0:.4f} MeV; "
              f"{distribution} distribution)")
    return model, source, mean_B0


def bounds_option(text, names=FREEABLE):
    """{name: (low or None, high or None)} from 'hw0=1:8,B0=150:'; the shift dB0 may be negative."""
    bounds = {}
    for item in filter(None, (part.strip() for part in text.split(","))):
        name, equals, ends = item.partition("=")
        name = name.strip()
        if name not in names or not equals or ends.count(":") != 1:
            raise ValueError(f"expected NAME=LOW:HIGH with NAME among {', '.join(names)}, found {item!r}")
        if name in bounds:
            raise ValueError(f"{name} is bounded twice")
        values = []
        for end in ends.split(":"):
            try:
                value = float(end) if end.strip() else None
            except ValueError:
                raise ValueError(f"{end!r} in {item!r} is not a number") from None
            if value is not None and not (math.isfinite(value) and (value > 0 or name == SHIFT)):
                raise ValueError(f"the bounds of {name} must be {'finite' if name == SHIFT else 'positive'} "
                                 f"numbers, found {end!r}")
            values.append(value)
        if None not in values and not values[0] < values[1]:
            raise ValueError(f"the lower bound of {name} must be below the upper one, found {item!r}")
        bounds[name] = tuple(values)
    return bounds


def parse_arguments(argv):
    sections = __doc__.split("\n\n")
    parser = OneLineParser(
        prog="tools/fit", usage="tools/fit [options] DATA A1 Z1 A2 Z2",
        description="\n\n".join(section for section in sections if not section.startswith("usage:")),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("data", metavar="DATA", help="the measured points: E sigma d_sigma [d_E] per line")
    for name, what in (("A1", "mass number of nucleus 1 (the beam with --lab)"), ("Z1", "its charge number"),
                       ("A2", "mass number of nucleus 2 (the target)"), ("Z2", "its charge number")):
        parser.add_argument(name, help=what)
    parser.add_argument("--free", metavar="NAMES",
                        help="comma-separated free parameters among B0, hw0, R0 (default: B0); the others and Bcap "
                        "are held. With --oriented: dB0, or dB0,beta2")
    parser.add_argument("--lab", action="store_true",
                        help="energies are laboratory energies of nucleus 1: E_cm = E_lab A2 / (A1 + A2)")
    parser.add_argument("--barriers", metavar="FILE", help=f"barrier table (default: ./{BARRIER_TABLE} if there, "
                        f"else data/{BARRIER_TABLE})")
    parser.add_argument("--masses", metavar="FILE", help=f"mass-excess table (default: ./{MASS_TABLE} if there, "
                        f"else data/{MASS_TABLE})")
    parser.add_argument("--barriers-exe", metavar="PATH", help="quenrik4-barriers, for a reaction the table lacks or --oriented with beta2 free "
                        "(default: the build folder, then PATH)")
    for name in PARAMETERS:
        parser.add_argument(f"--{name}", type=float, metavar=UNITS[name].upper(),
                            help=f"starting (or held) {name} in {UNITS[name]}")
    parser.add_argument("--bounds", default="", metavar="NAME=LOW:HIGH,...",
                        help="bounds of free parameters in their units, either end may be left out, e.g. "
                        "hw0=1:10,B0=150:200,R0=:14 (default: hw0 1 to 8 MeV, R0 0.8 to 1.4 times "
                        "1.2 (A1^1/3 + A2^1/3) fm, B0 25 %% either side of its start)")
    parser.add_argument("--oriented", action="store_true",
                        help="fit dB0, a shift of every orientation's B0, with the orientation average of deformed "
                        "nuclei")
    parser.add_argument("--oriented-barriers", metavar="FILE",
                        help="the orientation table of --oriented, which it implies (default: "
                        "data/oriented-barriers.txt)")
    parser.add_argument("--distribution", choices=("single", "empirical", "reduced"),
                        help="with --oriented, the cross section of one orientation (default: reduced)")
    parser.add_argument("--pictures", metavar="PREFIX",
                        help="write PREFIX.png and PREFIX.svg (default: DATA's name without suffix, plus -fit, "
                        "in the current folder)")
    parser.add_argument("--no-pictures", action="store_true", help="draw no picture")
    parser.add_argument("--max-evaluations", type=int, default=100, metavar="N",
                        help="give up after N evaluations of chi2, not counting the derivatives (default: 100)")
    args = parser.parse_args(argv)
    if args.oriented_barriers is not None:
        args.oriented = True
    if args.oriented:
        spherical = [f"--{name}" for name in (*PARAMETERS, "barriers") if getattr(args, name) is not None]
        if spherical:
            parser.error(f"{', '.join(spherical)}: the spherical fit's, not --oriented's (it fits "
                         f"{' and '.join(ORIENTED_FREEABLE)})")
    elif args.distribution is not None:
        parser.error("--distribution goes with --oriented")
    freeable, default = (ORIENTED_FREEABLE, SHIFT) if args.oriented else (FREEABLE, "B0")
    free = [name.strip() for name in (args.free or default).split(",") if name.strip()]
    unknown = [name for name in free if name not in freeable]
    if unknown or not free or len(set(free)) != len(free):
        parser.error(f"--free {args.free}: give distinct names among {', '.join(freeable)}"
                     + ("" if args.oriented else " (dB0 and beta2 with --oriented)"))
    if args.oriented and SHIFT not in free:
        parser.error(f"--free {args.free}: --oriented fits {SHIFT}, alone or with beta2")
    args.free = free
    try:
        args.bounds = bounds_option(args.bounds, freeable)
    except ValueError as error:
        parser.error(f"--bounds {args.bounds}: {error}")
    if args.max_evaluations < 1:
        parser.error("--max-evaluations must be at least 1")
    return args


def main(argv=None):
    args = parse_arguments(argv)
    numerics()
    try:
        quenrik4 = _cli.core()
        reaction = Reaction.parse(quenrik4, [args.A1, args.Z1, args.A2, args.Z2])
        to_cm = reaction.A2 / (reaction.A1 + reaction.A2) if args.lab else 1.0
        try:
            with open(args.data) as stream:
                points = Points.read(stream, args.data, to_cm)
        except (OSError, UnicodeDecodeError) as error:
            raise BadInput(f"{args.data}: {getattr(error, 'strerror', None) or error}") from None
        if len(points) < len(args.free) + 1:
            count = len(args.free)
            raise BadInput(f"{args.data}: {len(points)} points are too few for {count} free "
                           f"parameter{'s' if count > 1 else ''}: at least {count + 1} are needed")
        # Zeros alone only say the barrier is higher than every energy: any
        # barrier far enough up fits them, so there is no best value to report.
        if not (points.sigma > 0).any():
            raise BadInput(f"{args.data}: every cross section is zero: the data set no barrier to fit")

        args.masses = table_path(args.masses, MASS_TABLE)
        try:
            masses = quenrik4.MassTable(str(args.masses))
        except quenrik4.CaptureError as error:
            raise BadInput(str(error).strip()) from None
        if args.oriented:
            model, source, mean_B0 = oriented_model(args, reaction, quenrik4, masses, points)
            start = model.start
        else:
            args.barriers = table_path(args.barriers, BARRIER_TABLE)
            start, source = starting_parameters(args, reaction, quenrik4)
            model, mean_B0 = Model(quenrik4, reaction, masses, start, args.free), None
            reach_check(model, points)
            if not (np.array([start[name] for name in args.free]) > 0).all():
                raise BadInput("the starting values of " + ", ".join(args.free) + " must be positive")
        bounds = parameter_bounds(args.bounds, args.free, start, reaction, mean_B0)
        result = fit_model(model, points, bounds, args.max_evaluations)
        if not result.converged:
            last = ", ".join(f"{name} = {result.best[name]:.4f} {UNITS[name]}" for name in result.free)
            raise Failure(f"the fit did not converge after {result.model.evaluations} model evaluations "
                          f"({result.message}); last values: {last}, chi2/ndf = {result.chi2 / result.ndf:.3f}")
        sys.stdout.write(report(result, reaction, points, start, source, args.data, args.lab))
        sys.stdout.flush()
        if not args.no_pictures:
            prefix = args.pictures or Path(args.data).stem + "-fit"
            drawn = draw(result, reaction, points, start, prefix)
            if drawn:
                print("fit: wrote " + ", ".join(map(str, drawn)), file=sys.stderr)
        failures = result.failures()
        if failures:
            raise Failure("the fit failed: " + "; ".join(failures)
                          + ("" if args.oriented else "; no barrier-table record written"))
    except BadInput as error:
        die(2, error)
    except Failure as error:
        die(1, error)
    return 0


if __name__ == "__main__":
    sys.exit(main())
