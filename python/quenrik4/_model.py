"""The model a fit varies: the capture cross section with the barrier
parameters of a table, of quenrik4-barriers or of the command line, or the
orientation average of deformed nuclei with every orientation's B0 moved."""

import math
import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import numpy as np
except ImportError:
    np = None  # the tools' --help needs no numpy; a run asks for it first (_cli.require)

from . import _tables
from ._cli import BadInput

# The order of the program's dialogue and of the module's keyword arguments.
PARAMETERS = ("R0", "B0", "hw0", "Bcap")
UNITS = {"R0": "fm", "B0": "MeV", "hw0": "MeV", "Bcap": "MeV", "dB0": "MeV", "beta2": ""}
# The parameters of the orientation average: a shift of every orientation's B0
# and the quadrupole deformation of nucleus 2, whose orientations
# quenrik4-barriers then computes anew.
SHIFT = "dB0"
# Step of the forward difference in beta2: the generator prints B0 to 1e-4 MeV,
# and 0.01 in beta2 moves the tip's barrier by about a MeV.
BETA2_STEP = 0.01
# Step of the central difference for dmodel/dE, MeV: well above the rounding
# noise of the fold, well below the scale on which it bends (hw0 / 2 pi).
ENERGY_STEP = 0.01
DEFORMATIONS = "deformations.txt"


def find_barrier_tool(given):
    if given:
        return given
    tool = _tables.find_program("quenrik4-barriers", "generators/barriers")
    return str(tool) if tool else None


def generated_parameters(tool, reaction):
    """(R0, B0, hw0, Bcap) from quenrik4-barriers, or the reason it gave none."""
    if not tool:
        return None, ("quenrik4-barriers not found (build it with cmake --build --preset release"
                      " --target quenrik4-barriers, or give --barriers-exe)")
    try:
        done = subprocess.run([tool], input=" ".join(map(str, reaction.keys())) + "\n",
                              capture_output=True, text=True, timeout=600)
    except OSError as error:
        return None, f"{tool}: {error.strerror}"
    fields = done.stdout.split()
    if done.returncode != 0 or len(fields) != 9:
        reason = done.stderr.strip().splitlines()
        return None, reason[0] if reason else f"{tool} exited with status {done.returncode}"
    R0, B0, minus_hw0, _, V_pocket = (float(f) for f in fields[4:])
    return (R0, B0, abs(minus_hw0), B0 - V_pocket), None


def starting_parameters(args, reaction, quenrik4):
    """The four starting values and a line saying where they came from."""
    given = {name: getattr(args, name) for name in PARAMETERS if getattr(args, name) is not None}
    if len(given) == len(PARAMETERS):
        return given, "the command line"
    try:
        barrier_table = quenrik4.BarrierTable(str(args.barriers))
    except quenrik4.CaptureError as error:
        raise BadInput(str(error).strip()) from None
    try:
        values = barrier_table.lookup(*reaction.keys())
        source = f"the barrier table {args.barriers}"
    except quenrik4.CaptureError:
        tool = find_barrier_tool(args.barriers_exe)
        values, reason = generated_parameters(tool, reaction)
        if values is None:
            raise BadInput(f"no barrier parameters for {reaction}: not in {args.barriers}, and {reason}; "
                           "give --R0 --B0 --hw0 --Bcap") from None
        source = f"quenrik4-barriers ({reaction} is not in {args.barriers})"
    start = dict(zip(PARAMETERS, values))
    start.update(given)
    if given:
        source += ", " + ", ".join(f"{name} from the command line" for name in given)
    return start, source


class Model:
    """The fold at the measured energies for trial values of the free parameters."""

    parameters = PARAMETERS
    diff_step = None

    def __init__(self, quenrik4, reaction, masses, start, free):
        self.quenrik4, self.reaction, self.masses = quenrik4, reaction, masses
        self.start, self.free = dict(start), list(free)
        self.evaluations = 0

    def grid_note(self, values):
        return f"B0 = {values['B0']:.3f} MeV"

    def values(self, x):
        values = dict(self.start)
        values.update(zip(self.free, (float(v) for v in x)))
        return values

    def capture(self, values):
        self.evaluations += 1
        return self.evaluate(values)

    def evaluate(self, values):
        return self.quenrik4.capture(*self.reaction.keys(), masses=self.masses, **values)

    def residuals(self, x, points):
        try:
            result = self.capture(self.values(x))
            if points.d_E.any():
                E = points.E
                grid = result.sigma_at(np.concatenate([E, E - ENERGY_STEP, E + ENERGY_STEP]))
                model, below, above = np.split(grid, 3)
                slope = (above - below) / (2 * ENERGY_STEP)
                errors = np.sqrt(points.d_sigma ** 2 + (slope * points.d_E) ** 2)
            else:
                model = result.sigma_at(points.E)
                errors = points.d_sigma
        except self.quenrik4.CaptureError:
            # The trust-region step shrinks where the residuals are not finite.
            return np.full(len(points), np.inf)
        return (points.sigma - model) / errors


class OrientedModel(Model):
    """The orientation average with every orientation's B0 moved by dB0; with
    beta2 free, the orientations of each trial beta2 of nucleus 2 from
    quenrik4-barriers (deformations: the table's, that one replaced)."""

    def __init__(self, quenrik4, reaction, masses, table, distribution, free=(SHIFT,), deformations=None,
                 barriers_exe=None):
        start = {SHIFT: 0.0}
        if "beta2" in free:
            start["beta2"] = deformations["beta2"]
        super().__init__(quenrik4, reaction, masses, start, free)
        self.parameters = tuple(start)
        self.table, self.distribution = table, distribution
        self.deformations, self.barriers_exe = deformations, barriers_exe
        self.tables = {}

    @property
    def diff_step(self):
        return None if "beta2" not in self.free else np.array([BETA2_STEP if name == "beta2" else 1.5e-8
                                                              for name in self.free])

    def table_of(self, values):
        if "beta2" not in values:
            return self.table
        beta2 = round(values["beta2"], 10)
        if beta2 not in self.tables:
            self.tables[beta2] = self.generate(beta2)
        return self.tables[beta2]

    def generate(self, beta2):
        d = self.deformations
        A2, Z2 = self.reaction.A2, self.reaction.Z2
        with tempfile.TemporaryDirectory(prefix="fit-") as work:
            table = Path(work) / "deformations.txt"
            table.write_text(d["others"] + f"{A2:4d} {Z2:4d} {beta2:9.6f} {d['beta4']:9.6f}\n")
            done = subprocess.run([self.barriers_exe, "--orientations", "--jobs", "1", "--deformations", str(table)],
                                  input=" ".join(map(str, self.reaction.keys())) + "\n", capture_output=True,
                                  text=True)
            if done.returncode != 0:
                reason = done.stderr.strip().splitlines()
                raise self.quenrik4.CaptureError(f"quenrik4-barriers at beta2 = {beta2:.4f}: "
                                                 + (reason[0] if reason else f"status {done.returncode}"))
            oriented = Path(work) / "oriented.txt"
            oriented.write_text(done.stdout)
            return self.quenrik4.OrientedBarrierTable(str(oriented))

    def evaluate(self, values):
        return self.quenrik4.capture_oriented(*self.reaction.keys(), barriers=self.table_of(values),
                                              masses=self.masses, distribution=self.distribution,
                                              B0_shift=values[SHIFT])

    def grid_note(self, values):
        return f"every orientation's B0 moved by {values[SHIFT]:.3f} MeV"


def reach_check(model, points, where=""):
    """The starting model must give a finite cross section at every measured
    energy and a positive one at some energy within its grid; returns its result."""
    start = model.start
    try:
        result = model.evaluate(start)
    except model.quenrik4.CaptureError as error:
        raise BadInput(str(error).strip() + where) from None
    lowest = float(result.energies[0]) if len(result.energies) else math.inf
    values = np.atleast_1d(result.sigma_at(points.E))
    below = points.E < lowest
    quoted = ", ".join(f"{name} = {start[name]:.4f} {UNITS[name]}" for name in model.parameters)
    if below.all():
        raise BadInput(f"all {len(points)} energies (highest {points.E.max():.3f} MeV, centre of mass) lie below "
                       f"the model's reach: for {model.grid_note(start)} its grid starts at {lowest:.3f} MeV")
    if not np.isfinite(values).all():
        raise BadInput(f"the starting model's cross section is not finite at {np.count_nonzero(~np.isfinite(values))} "
                       f"of the {len(points)} energies: check the starting values ({quoted})")
    if not (values[~below] > 0).any():
        raise BadInput(f"the starting model gives no cross section at any measured energy: check the starting "
                       f"values ({quoted})")
    for (A, Z), role in zip(result.missing, result.missing_roles):
        print(f"fit: warning: no mass excess for A={A} Z={Z} ({role}) in the mass table; 0.0 used", file=sys.stderr)
    if below.any():
        print(f"fit: note: {np.count_nonzero(below)} of {len(points)} energies lie below the model's energy grid "
              f"(starting at {lowest:.3f} MeV)", file=sys.stderr)
    return result


def nucleus_2_deformation(reaction):
    """beta2 and beta4 of nucleus 2 from the deformation table, and the table's other lines."""
    others, found = [], None
    for line in _tables.shipped(DEFORMATIONS).read_text().splitlines(keepends=True):
        fields = line.split()
        if fields and not line.startswith("#") and fields[:2] == [str(reaction.A2), str(reaction.Z2)]:
            found = {"beta2": float(fields[2]), "beta4": float(fields[3])}
        else:
            others.append(line)
    if found is None:
        raise BadInput(f"nucleus 2 (A={reaction.A2} Z={reaction.Z2}) is not in {_tables.shipped(DEFORMATIONS)}: no beta2 to start from")
    found["others"] = "".join(others)
    return found


def tip_and_side(rows):
    """B0 (MeV) of the tip, the orientation nearest c1 = c2 = 1, and of the side,
    nearest c1 = c2 = 0, among orientation rows (c1, c2, weight, R0, B0, ...) that have a barrier."""
    return max(rows, key=lambda row: row[0] + row[1])[4], min(rows, key=lambda row: row[0] + row[1])[4]
