"""Runs quenrik4 once per reaction, on every core, and writes one CSV row per reaction.

usage: tools/scan [options] REACTIONS > scan.csv
       tools/scan [options] --projectiles FILE --targets FILE > scan.csv
       tools/scan --merge PART.csv... > scan.csv

REACTIONS holds one reaction "A1 Z1 A2 Z2" per line, numbers separated by blanks
or commas as the program reads them; anything after the fourth number is
ignored, '#' starts a comment, blank lines are skipped, '-' reads standard
input. --projectiles and --targets hold "A Z" per line and give every
projectile on every target, projectile by projectile.

Each reaction runs in a scratch folder of its own, with the scan's copy of the
two tables and the reaction as the program's only input: where the program
would ask for barrier parameters it meets the end of its input and stops, and
the row says why instead of waiting at a prompt. Rows come out in input order
whatever --jobs is; progress (done/total, rate, time left) goes to standard
error, as a one-line bar on a terminal and as one line per reaction otherwise.

--oriented adds the orientation average of deformed nuclei (capture_oriented
of the quenrik4 Python module, from data/oriented-barriers.txt): the barriers
at the tip and the side with their E*, the orientations' mean B0, the mean
barrier of the averaged distribution, and the averaged cross section at every
grid point beside the program's.
"""

import argparse
import bisect
import csv
import io
import math
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from decimal import Decimal, InvalidOperation
from pathlib import Path

from . import _cli, _tables
from ._cli import BadInput, OneLineParser
from ._model import DEFORMATIONS, tip_and_side
from ._tables import BARRIER_TABLE, MASS_TABLE


EXIT_OK, EXIT_FAILED, EXIT_USAGE = 0, 1, 2

# (name, meaning) of the columns before the ones that depend on --estar.
FIXED_COLUMNS = [
    ("no", "the reaction's number in the whole list (grids: projectile by projectile)"),
    ("reaction", "e.g. 48Ca+208Pb, from the program's header; the numbers as given when it wrote none"),
    ("A1", "projectile mass number, as given"),
    ("Z1", "projectile charge number, as given"),
    ("A2", "target mass number, as given"),
    ("Z2", "target charge number, as given"),
    ("status", "ok | ok, warnings | shallow pocket | missing | not generated | refused | failed"),
    ("barriers", "table | generated: where the barrier record came from (empty when none was found)"),
    ("warnings", "the run's warnings, '; ' between them"),
    ("message", "why a row has no results: the program's or the generator's message"),
    ("B0_MeV", "barrier height B0 (MeV)"),
    ("R0_fm", "barrier radius R0 (fm)"),
    ("hw0_MeV", "barrier curvature hbar*omega0 (MeV)"),
    ("Bcap_MeV", "capture-pocket depth Bcap (MeV)"),
    ("Rm_fm", "average barrier radius Rm (fm)"),
    ("Q_MeV", "Q value of the reaction (MeV)"),
    ("Q0_MeV", "Q value of the reference system, when one is used (MeV)"),
    ("g", "width factor g of the barrier distribution (dimensionless)"),
    ("VBass_MeV", "Bass barrier (1974) (MeV)"),
    ("Estar_VBass_MeV", "excitation energy E* = VBass + Q of the compound nucleus (MeV)"),
    ("mean_barrier_MeV", "average barrier height (MeV)"),
]
# With --oriented, after FIXED_COLUMNS.
ORIENTED_COLUMNS = [
    ("tip_B0_MeV", "oriented: B0 with the axes along the line of centres, the node nearest c1 = c2 = 1 (MeV)"),
    ("side_B0_MeV", "oriented: B0 with the axes across it, the node nearest c1 = c2 = 0 (MeV)"),
    ("Estar_tip_MeV", "oriented: excitation energy E* = tip B0 + Q (MeV)"),
    ("Estar_side_MeV", "oriented: excitation energy E* = side B0 + Q (MeV)"),
    ("orientations_mean_B0_MeV", "oriented: the orientations' B0 averaged with their weights (MeV)"),
    ("averaged_mean_barrier_MeV", "oriented: mean barrier of the orientation-averaged distribution D(B) (MeV)"),
]
ORIENTED_POINT_COLUMN = ("sigma_oriented_{}_mb", "oriented: averaged cross section at that Ecm (mb; below "
                         "1e-9 mb in %.3e)")
# With --distribution calibrated, after ORIENTED_POINT_COLUMN.
BAND_COLUMNS = (
    ("sigma_lo_{}_mb", "calibrated: lower edge of the 68 % band (data/calibrated-bands.txt: the spread of the "
                       "model's left-out misses on measured systems alike, not a parameter error) (mb)"),
    ("sigma_hi_{}_mb", "calibrated: its upper edge (mb)"),
)
B0_OFFSETS = (("B0_minus_5", Decimal(-5)), ("B0", Decimal(0)), ("B0_plus_5", Decimal(5)))
# The columns of each grid point X, in this order: (name pattern, meaning).
POINT_COLUMNS = (
    ("Ecm_{}_MeV", "centre-of-mass energy of that grid point (MeV)"),
    ("Elab_{}_MeV", "its laboratory energy, beam = nucleus 1: Ecm (A1 + A2)/A2 (MeV)"),
    ("Estar_{}_MeV", "its excitation energy E* = Ecm + Q (MeV)"),
    ("sigma_{}_mb", "capture cross section there (mb)"),
)
BARRIER_MODELS = ("skyrme-etf", "proximity-1977")
ORIENTATION_NODES = 32  # per deformed nucleus, as data/oriented-barriers.txt was made

# Labelled records of output.dat: label -> columns of the fields after it.
LABELS = {
    "B0, R0, hw, Bcap=": ["B0_MeV", "R0_fm", "hw0_MeV", "Bcap_MeV"],
    "Average Barrier Radius Rm=": ["Rm_fm"],
    "Q-value=": ["Q_MeV"],
    "Q0=": ["Q0_MeV"],
    "g factor=": ["g"],
    "Average Barrier height:": ["mean_barrier_MeV"],
    "Bass Barrier (1974)  = ": ["VBass_MeV"],
    "Excitation energy at E=VBass :": ["Estar_VBass_MeV"],
}

MISSING = "The barrier parameters for this system are not available!"
SHALLOW = "Capture pocket too shallow!"
FUSION_HEADER_LINES = 4
NUMBER = re.compile(r"[+-]?(?:\d+\.?\d*|\.\d+)(?:[eEdDqQ][+-]?\d+)?")
FIELD_SEPARATOR = re.compile(r"\s*,\s*|\s+")

EPILOG = """\
columns (units in the names; energies as the program prints them):
{columns}
  then, for X in B0_minus_5, B0, B0_plus_5 (the grid energy nearest to B0 - 5 MeV,
  B0, B0 + 5 MeV) and for X in EstarV for each V of --estar (the grid energy whose
  E* is nearest to V MeV; V written with p for a decimal point and _minus_ for a
  sign, e.g. Estar32p5 for 32.5):
{point_columns}
  sigma_X_mb is fusion.dat's value with its nine decimals; where those show
  0.000000000 (below 5e-10 mb) or no finite number, the library's value of the
  same fold at that Ecm in %.3e (e.g. 3.142e-12), when the Python module is built.
  A tie between two grid energies goes to the lower one. An energy beyond either
  end of the run's grid leaves the four cells empty and adds a warning to the row.
  Names are letters, digits and underscores only.

statuses: "ok, warnings" when the run warned (the text is in warnings), "missing"
  when the barrier table lacks the reaction (with --generate-barriers: "not
  generated" and the generator's message when it made no record), "shallow pocket"
  when Bcap is below 1 MeV, "refused" when the program or the library refuses
  the reaction (Z outside 1..110, A below Z, a value not finite) or the run's
  barrier (B0, R0 or hw0 not above 0, Bcap below 0, a value not finite; the
  library's one line in message), "failed" when the run failed otherwise.

exit status:
  0    every row was written, whatever its status
  1    the scan itself failed (no scratch folder, the generator could not run,
       standard output closed)
  2    bad arguments, or malformed lines in a list (all are reported, nothing runs)
  130  interrupted by Ctrl-C (SIGINT; 143: SIGTERM, e.g. a cluster's time limit):
       the rows written so far are complete, no scratch folder is left

example:
  tools/scan data/reactions.txt > scan.csv
  tools/scan --jobs 2 --estar 30,35,40 --generate-barriers --save-barriers new.txt \\
             --projectiles projectiles.txt --targets targets.txt > grid.csv
  tools/scan --generate-barriers --barrier-model proximity-1977 data/reactions.txt > scan.csv
  tools/scan --part 2/8 data/reactions.txt > part-2.csv   # one of 8 shares
  tools/scan --merge part-*.csv > scan.csv
"""


class UsageError(Exception):
    pass


class ScanFailed(Exception):
    pass


class Interrupted(Exception):
    pass


# Set by SIGINT or SIGTERM: no new run starts, and no row is written after it.
STOP = threading.Event()
CAUGHT = []


def on_signal(number, _frame):
    CAUGHT.append(number)
    STOP.set()


def fields_of(text, count):
    """The first count number fields of a line, or None when the line is malformed."""
    text = text.split("#", 1)[0].strip()
    if not text:
        return []
    fields = FIELD_SEPARATOR.split(text)[:count]
    if len(fields) < count or not all(NUMBER.fullmatch(f) for f in fields):
        return None
    return fields


def read_list(path, count, expected, errors):
    """The lines of a list file as fields; malformed lines are added to errors."""
    try:
        if path == "-":
            lines = sys.stdin.read().splitlines()
            name = "standard input"
        else:
            lines = Path(path).read_text(errors="replace").splitlines()
            name = path
    except OSError as error:
        raise UsageError(f"cannot read {path}: {error.strerror}")
    entries = []
    for number, line in enumerate(lines, 1):
        fields = fields_of(line, count)
        if fields is None:
            errors.append(f"scan: {name}, line {number}: expected {expected}: {line.rstrip()}")
        elif fields:
            entries.append(fields)
    return entries


def number(text):
    return float(re.sub("[dDqQ]", "e", text))


def reaction_key(fields):
    a1, z1, a2, z2 = (number(f) for f in fields)
    return min((a1, z1, a2, z2), (a2, z2, a1, z1))


def usable_barrier_keys(path):
    """Keys of the reactions whose first record in the table gives the program a barrier.

    Reads the table as the program does: each record starts on a new line, may run
    over several, and the rest of its last line is ignored; the first word where a
    number should be ends what the program can reach.
    """
    seen = {}
    values = []
    with open(path, errors="replace") as table:
        for line in table:
            for field in [f for f in FIELD_SEPARATOR.split(line.strip()) if f]:
                if not NUMBER.fullmatch(field):
                    return {k for k, usable in seen.items() if usable}
                values.append(number(field))
                if len(values) == 9:
                    break
            if len(values) == 9:
                a1, z1, a2, z2, r0, b0 = values[:6]
                seen.setdefault(min((a1, z1, a2, z2), (a2, z2, a1, z1)), r0 != 0.0 and b0 != 0.0)
                values = []
    return {k for k, usable in seen.items() if usable}


def integral(text):
    value = number(text)
    return str(int(value)) if value.is_integer() else text


def generate_barriers(generator, reactions, folder, model=None):
    """Records of quenrik4-barriers for the reactions: ({key: record}, {key: message})."""
    lines = [" ".join(integral(f) for f in fields) for fields in reactions]
    (folder / "generator.in").write_text("\n".join(lines) + "\n")
    with open(folder / "generator.in") as given, open(folder / "generator.out", "w+") as out, \
            open(folder / "generator.err", "w+") as err:
        try:
            child = subprocess.Popen([str(generator), *(["--model", model] if model else [])], stdin=given, stdout=out, stderr=err)
        except OSError as error:
            raise ScanFailed(f"cannot run {generator}: {error.strerror}")
        start = shown = time.monotonic()
        while child.poll() is None:
            if STOP.is_set():
                child.terminate()
                child.wait()
                raise Interrupted
            time.sleep(0.05)
            # The model may take minutes on a long list: say how far it is.
            terminal = sys.stderr.isatty()
            if time.monotonic() - shown > (1 if terminal else 30):
                shown = time.monotonic()
                made = (folder / "generator.out").read_bytes().count(b"\n")
                sys.stderr.write(("\r" if terminal else "")
                                 + f"scan: {made}/{len(reactions)} barrier records made in {shown - start:.0f} s"
                                 + ("" if terminal else "\n"))
                sys.stderr.flush()
        if shown != start and sys.stderr.isatty():
            sys.stderr.write("\n")
        out.seek(0)
        err.seek(0)
        written, messages = out.read(), err.read()
    if STOP.is_set():
        raise Interrupted
    if child.returncode < 0:
        raise ScanFailed(f"{generator} was killed by signal {-child.returncode}")
    records = {}
    for record in written.splitlines():
        fields = record.split()
        if len(fields) >= 9 and all(NUMBER.fullmatch(f) for f in fields[:9]):
            records[reaction_key(fields[:4])] = record
    notes = {}
    for message in messages.splitlines():
        found = re.search(r"\bline (\d+):", message)
        if found and 1 <= int(found.group(1)) <= len(reactions):
            key = reaction_key(reactions[int(found.group(1)) - 1])
            notes[key] = (notes[key] + "; " if key in notes else "") + message.strip()
    if not records and child.returncode not in (0, 1) and not notes:
        raise ScanFailed(f"{generator} failed with exit status {child.returncode}: {messages.strip()[:200]}")
    return records, notes


def text_lines(path):
    """The records of a file the program wrote, without their CR LF."""
    try:
        return path.read_bytes().decode("ascii", "replace").replace("\r", "").split("\n")
    except FileNotFoundError:
        return []


def summary(lines):
    values = {}
    for line in lines:
        text = line.strip()
        for label, names in LABELS.items():
            if text.startswith(label.strip()):
                values.update(zip(names, text[len(label.strip()) :].split()))
    return values


def reaction_label(lines, fields):
    """'48Ca+208Pb' from the header record, or the numbers as given."""
    if lines and "+" in lines[0]:
        left, right = lines[0].replace("Quenrik-4", "").split("+", 1)
        return "".join(left.split()) + "+" + "".join(right.split())
    return " ".join(fields)


def decimal(text):
    try:
        value = Decimal(text)
    except InvalidOperation:
        return None
    return value if value.is_finite() else None


def cross_sections(lines):
    """(Ecm, Ecm as written, sigma as written) of each fusion.dat record, Ecm ascending."""
    points = []
    for line in lines[FUSION_HEADER_LINES:]:
        fields = line.split()
        if len(fields) == 2:
            try:
                energy = float(fields[0])
            except ValueError:
                continue
            if math.isfinite(energy):
                points.append((energy, fields[0], fields[1]))
    return points


def nearest(points, energy, shift):
    """The record whose Ecm + shift is nearest to energy, the lower one of two as near,
    or None; and whether energy lies beyond either end of the grid (then None).

    The bisection on binary Ecm only finds the neighbourhood; decimal arithmetic on
    the printed digits decides, so that a tie is a tie.
    """
    if not points or energy is None or shift is None:
        return None, False
    if not Decimal(points[0][1]) + shift <= energy <= Decimal(points[-1][1]) + shift:
        return None, True
    at = bisect.bisect_left(points, float(energy - shift), key=lambda p: p[0])
    near = points[max(at - 2, 0) : at + 2]
    return min(near, key=lambda p: abs(Decimal(p[1]) + shift - energy)), False


def grid_point(point, q, to_lab):
    """(Ecm, E_lab, E*, sigma) as written for a fusion.dat record; E_lab to the keV as Ecm."""
    if point is None:
        return "", "", "", ""
    _, text, sigma = point
    ecm = Decimal(text)
    lab = "" if to_lab is None else str((ecm * to_lab).quantize(Decimal("0.001")))
    return text, lab, "" if q is None else str(ecm + q), sigma


def lab_factor(fields):
    """(A1 + A2)/A2 for a beam of nucleus 1 on nucleus 2 at rest, or None."""
    a1, a2 = (decimal(re.sub("[dDqQ]", "e", fields[k])) for k in (0, 2))
    return None if a1 is None or not a2 else (a1 + a2) / a2


def sigma_text(sigma):
    """The program's nine decimals, or three significant digits where those would all be zero."""
    return f"{sigma:.9f}" if sigma == 0.0 or sigma >= 1e-9 else f"{sigma:.3e}"


class Oriented:
    """The orientation average of one reaction: the columns --oriented adds."""

    def __init__(self, path, masses, distribution):
        self.band = distribution == "calibrated"
        try:
            self.quenrik4 = _cli.core()
        except _cli.Failure:
            raise UsageError("--oriented needs the quenrik4 Python module: build it (cmake --build --preset release"
                             " --target quenrik4_python) or put its folder on PYTHONPATH")
        try:
            self.masses = self.quenrik4.MassTable(str(masses))
        except self.quenrik4.CaptureError as error:
            raise UsageError(str(error).strip()) from None
        self.read(path)
        self.distribution = distribution

    def read(self, path):
        try:
            self.table = self.quenrik4.OrientedBarrierTable(str(path))
        except self.quenrik4.CaptureError as error:
            raise UsageError(str(error).strip()) from None

    def columns(self, fields, points, q):
        """(columns, warning): the fixed oriented columns and sigma_oriented at each (name, Ecm text)."""
        try:
            numbers = [number(f) for f in fields]
            # sigma_at alone needs no 0.1 MeV grid, and gives the same numbers without it.
            if self.band:
                r = self.quenrik4.capture_calibrated(*numbers, barriers=self.table, masses=self.masses, grid=False)
            else:
                r = self.quenrik4.capture_oriented(*numbers, barriers=self.table, masses=self.masses,
                                                   distribution=self.distribution, grid=False)
        except (ValueError, BadInput, self.quenrik4.CaptureError) as error:
            return {}, f"oriented: {str(error).strip()}"
        o = r.orientations
        usable = [row for row in o if row[4] == row[4]]
        out = {"averaged_mean_barrier_MeV": f"{r.mean_barrier:.4f}"}
        if usable:
            tip, side = tip_and_side(usable)
            out["tip_B0_MeV"], out["side_B0_MeV"] = f"{tip:.4f}", f"{side:.4f}"
            out["orientations_mean_B0_MeV"] = f"{sum(row[2] * row[4] for row in usable) / sum(row[2] for row in usable):.4f}"
            if q is not None:
                out["Estar_tip_MeV"], out["Estar_side_MeV"] = (f"{Decimal(f'{b:.4f}') + q}" for b in (tip, side))
        for name, ecm in points:
            if ecm:
                out[ORIENTED_POINT_COLUMN[0].format(name)] = sigma_text(r.sigma_at(float(ecm)))
                if self.band:
                    _, lo, hi = self.quenrik4.calibrated_band(r, [float(ecm)], masses=self.masses)
                    out[BAND_COLUMNS[0][0].format(name)] = sigma_text(lo[0])
                    out[BAND_COLUMNS[1][0].format(name)] = sigma_text(hi[0])
        return out, None


class Scan:
    def __init__(self, args, tables_folder, generated):
        self.oriented = args.oriented_average
        self.exe = args.exe
        self.estar = args.estar
        self.keep = args.keep
        self.folder = tables_folder
        self.generated = generated  # key -> (record or None, generator's message)
        self.running = set()
        self.lock = threading.Lock()

    def refusal(self, fields):
        """The library's line for a reaction it refuses (a mass number below its charge number,
        an element beyond the table, ...), or None; without the compiled core the program decides."""
        try:
            quenrik4 = _cli.core()
        except _cli.Failure:
            return None
        return quenrik4.reaction_refusal(*(number(f) for f in fields))

    def run(self, number_in_list, fields):
        if STOP.is_set():
            return None
        refusal = self.refusal(fields)
        if refusal:
            return {"no": number_in_list, "reaction": " ".join(fields), **dict(zip(("A1", "Z1", "A2", "Z2"), fields)),
                    "status": "refused", "warnings": "", "message": f"quenrik4: {refusal}"}
        folder = Path(tempfile.mkdtemp(prefix=f"run-{number_in_list}-", dir=self.folder))
        try:
            for table in (BARRIER_TABLE, MASS_TABLE):
                os.symlink(self.folder / table, folder / table)
            # Files rather than pipes: cheaper to wait for, and --keep keeps them.
            (folder / "reply.txt").write_text(" ".join(fields) + "\n")
            with open(folder / "reply.txt", "rb") as reply, open(folder / "console.txt", "wb") as console, \
                    open(folder / "messages.txt", "wb") as messages:
                child = subprocess.Popen([self.exe], cwd=folder, stdin=reply, stdout=console, stderr=messages)
            with self.lock:
                self.running.add(child)
            try:
                child.wait()
            finally:
                with self.lock:
                    self.running.discard(child)
            if STOP.is_set() or child.returncode in (-signal.SIGINT, -signal.SIGTERM):
                return None
            row = self.row(number_in_list, fields, folder, child.returncode,
                           (folder / "console.txt").read_text("ascii", "replace"),
                           (folder / "messages.txt").read_text("ascii", "replace"))
            if self.keep:
                shutil.copytree(folder, self.keep / f"run-{number_in_list:03d}-{'-'.join(fields)}", dirs_exist_ok=True)
            return row
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def row(self, number_in_list, fields, folder, status, console, messages):
        output = text_lines(folder / "output.dat")
        row = dict(zip(["no", "reaction", "A1", "Z1", "A2", "Z2"],
                       [number_in_list, reaction_label(output, fields), *fields]))
        row.update(summary(output))
        lines = [line.strip() for line in messages.splitlines() if line.strip()]
        warnings = [line for line in lines if line.startswith("warning:")]
        others = [line for line in lines if not line.startswith("warning:")]
        record, note = self.generated.get(reaction_key(fields), (None, None))
        if note and record:
            warnings.insert(0, note)
        row["warnings"] = "; ".join(dict.fromkeys(warnings))

        if status == 0:
            row["status"] = "ok, warnings" if warnings else "ok"
        elif SHALLOW in console:
            row["status"] = "shallow pocket"
        elif MISSING in console:
            row["status"] = "missing" if note is None else "not generated"
            row["message"] = note or ""
        elif status == 2 and others and others[0].startswith("quenrik4:"):
            row["status"] = "refused"
            row["message"] = others[0]
        else:
            row["status"] = "failed"
            cause = f"exit {status}" if status >= 0 else f"killed by signal {-status}"
            row["message"] = cause + (f": {others[0]}" if others else "")
        if "B0_MeV" in row or row["status"] == "shallow pocket":
            row["barriers"] = "generated" if record else "table"
        refusal = self.barrier_refusal(fields, row)
        if refusal:
            row["status"], row["message"] = "refused", refusal

        estar_bass = decimal(row.get("Estar_VBass_MeV", ""))
        if estar_bass is not None and estar_bass < 0:
            print(f"scan: warning: {row['reaction']}: E* at the Bass barrier is {estar_bass} MeV, below the "
                  "threshold of fusion", file=sys.stderr, flush=True)
        if row["status"].startswith("ok"):
            points = cross_sections(text_lines(folder / "fusion.dat"))
            b0, q = decimal(row.get("B0_MeV", "")), decimal(row.get("Q_MeV", ""))
            to_lab = lab_factor(fields)
            targets = [(name, None if b0 is None else b0 + offset, Decimal(0), "Ecm") for name, offset in B0_OFFSETS]
            targets += [(name, value, q, "E*") for name, value in self.estar]
            beyond = []
            for name, energy, shift, what in targets:
                point, outside = nearest(points, energy, shift)
                if outside:
                    beyond.append(f"{what} = {energy} MeV is beyond the run's grid ({what} from "
                                  f"{Decimal(points[0][1]) + shift} to {Decimal(points[-1][1]) + shift} MeV): "
                                  f"{name} left empty")
                row.update(zip((pattern.format(name) for pattern, _ in POINT_COLUMNS), grid_point(point, q, to_lab)))
            self.show_small_sigma(row, fields, [name for name, *_ in targets])
            if self.oriented:
                points = [(name, row.get(POINT_COLUMNS[0][0].format(name), "")) for name, *_ in targets]
                values, warning = self.oriented.columns(fields, points, q)
                row.update(values)
                if warning:
                    beyond.append(warning)
            if beyond:
                row["warnings"] = "; ".join(filter(None, [row["warnings"], *beyond]))
                row["status"] = "ok, warnings"
        return row

    def barrier_refusal(self, fields, row):
        """The library's line for a barrier record it refuses (B0, R0 or hw0 not above 0, Bcap below
        0, a value not finite), as the run printed it, or None; unchecked without the compiled core."""
        if not row["status"].startswith("ok"):
            return None
        try:
            quenrik4 = _cli.core()
            values = {name: float(row[column]) for name, column in
                      (("R0", "R0_fm"), ("B0", "B0_MeV"), ("hw0", "hw0_MeV"), ("Bcap", "Bcap_MeV"))}
        except (_cli.Failure, KeyError, ValueError):
            return None
        refusal = quenrik4.check_barrier(*(number(f) for f in fields), **values)
        if not refusal and row.get("barriers") == "generated":
            # A made record is the model's alone: say where it leaves the range barriers lie in.
            doubt = quenrik4.check_barrier(*(number(f) for f in fields), **values, plausible=True)
            if doubt:
                row["warnings"] = "; ".join(filter(None, [row["warnings"], f"generated record: {doubt}"]))
                row["status"] = "ok, warnings"
        return refusal and f"{refusal} ({row['barriers']} record)"

    def show_small_sigma(self, row, fields, names):
        """Cells where fusion.dat's nine decimals show nothing (below 5e-10 mb) or no finite number
        take the library's value of the same fold at that Ecm; unchanged without the compiled core."""
        cells = [(f"sigma_{name}_mb", row.get(f"Ecm_{name}_MeV", "")) for name in names]
        unclear = [(cell, ecm) for cell, ecm in cells if ecm and not ((decimal(row.get(cell, "")) or 0) > 0)]
        if not unclear:
            return
        try:
            quenrik4 = _cli.core()
        except _cli.Failure:
            return
        try:
            result = quenrik4.capture(*(number(f) for f in fields), barriers=str(self.folder / BARRIER_TABLE),
                                      masses=str(self.folder / MASS_TABLE))
        except (ValueError, quenrik4.CaptureError):
            return
        for cell, ecm in unclear:
            sigma = float(result.sigma_at(float(ecm)))
            if math.isfinite(sigma):
                row[cell] = sigma_text(sigma)

    def interrupt(self):
        with self.lock:
            for child in self.running:
                if child.poll() is None:
                    child.terminate()


def columns(estar, oriented=False, band=False):
    names = [name for name, _ in FIXED_COLUMNS] + ([name for name, _ in ORIENTED_COLUMNS] if oriented else [])
    patterns = [pattern for pattern, _ in POINT_COLUMNS] + ([ORIENTED_POINT_COLUMN[0]] if oriented else [])
    patterns += [pattern for pattern, _ in BAND_COLUMNS] if band else []
    for point in [name for name, _ in B0_OFFSETS] + [name for name, _ in estar]:
        names += [pattern.format(point) for pattern in patterns]
    return names


class Progress:
    def __init__(self, total, stream):
        self.total, self.stream = total, stream
        self.bar = stream.isatty()
        self.done = 0
        self.start = time.monotonic()

    def step(self, row):
        self.done += 1
        elapsed = time.monotonic() - self.start
        rate = self.done / elapsed if elapsed > 0 else 0.0
        left = (self.total - self.done) / rate if rate > 0 else 0.0
        seconds = round(left)
        clock = f"{seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"
        if self.bar:
            filled = 30 * self.done // self.total
            self.stream.write(f"\rscan [{'#' * filled}{'.' * (30 - filled)}] {self.done}/{self.total}"
                              f"  {rate:.1f}/s  {clock} left ")
            if self.done == self.total:
                self.stream.write("\n")
        else:
            self.stream.write(f"scan: [{self.done}/{self.total}] {row['reaction']}: {row['status']}"
                              f" ({rate:.1f}/s, {clock} left)\n")
        self.stream.flush()

    def close(self):
        if self.bar and 0 < self.done < self.total:
            self.stream.write("\n")
            self.stream.flush()
        self.bar = False


def emit(text):
    try:
        sys.stdout.write(text)
        sys.stdout.flush()
    except OSError as error:
        raise ScanFailed(f"cannot write the rows: {error.strerror or error}")


def csv_text(rows, names=None):
    text = io.StringIO()
    if names:
        csv.DictWriter(text, names, lineterminator="\n").writerows(rows)
    else:
        csv.writer(text, lineterminator="\n").writerows(rows)
    return text.getvalue()


def merge(paths):
    """Joins part CSVs into the CSV of one run, rows ordered by their number in the list."""
    header, rows = None, {}
    for path in paths:
        try:
            with open(path, newline="") as stream:
                reader = csv.reader(stream)
                names = next(reader, None)
                if names is None or "no" not in names:
                    raise UsageError(f"{path} is not a scan CSV")
                if header is None:
                    header = names
                elif names != header:
                    raise UsageError(f"{path} has other columns than {paths[0]}")
                for line, row in enumerate(reader, 2):
                    if len(row) != len(names) or not row[0].isdigit():
                        raise UsageError(f"{path}, line {line}: not a complete row")
                    if int(row[0]) in rows:
                        raise UsageError(f"{path}, line {line}: reaction {row[0]} is in two parts")
                    rows[int(row[0])] = row
        except OSError as error:
            raise UsageError(f"cannot read {path}: {error.strerror}")
    gaps = [n for n in range(1, max(rows, default=0) + 1) if n not in rows]
    if gaps:
        raise UsageError(f"reactions {', '.join(map(str, gaps[:10]))}{' ...' if len(gaps) > 10 else ''}"
                         " are in none of the parts")
    emit(csv_text([header] + [rows[n] for n in sorted(rows)]))


def find_executable(given, name, folder_in_build):
    if given:
        path = Path(given)
        if not path.is_file() or not os.access(path, os.X_OK):
            raise UsageError(f"{given} is not an executable")
        return path.resolve()
    return _tables.find_program(name, folder_in_build)


def estar_points(text):
    points = []
    for field in text.split(","):
        value = decimal(field.strip())
        if value is None:
            raise argparse.ArgumentTypeError(f"not a list of energies in MeV: {text}")
        text = f"{value.normalize():f}"
        name = "Estar" + ("_minus_" if text.startswith("-") else "") + text.lstrip("-").replace(".", "p")
        if name not in [n for n, _ in points]:
            points.append((name, value))
    return points


def part(text):
    found = re.fullmatch(r"(\d+)/(\d+)", text)
    if not found or not 1 <= int(found.group(1)) <= int(found.group(2)):
        raise argparse.ArgumentTypeError(f"expected K/N with 1 <= K <= N: {text}")
    return int(found.group(1)), int(found.group(2))


def column_list(indent, named):
    """One line per column, the meanings aligned two blanks after the longest name."""
    width = max(len(name) for name, _ in named) + 2
    return "\n".join(f"{indent}{name:<{width}}{meaning}" for name, meaning in named)


def parse_arguments(argv=None):
    parser = OneLineParser(
        prog="tools/scan", description=__doc__.split("\n\n", 2)[2],
        formatter_class=argparse.RawDescriptionHelpFormatter,
        usage="tools/scan [options] (REACTIONS | --projectiles FILE --targets FILE)\n"
              "       tools/scan --merge PART.csv...",
        epilog=EPILOG.format(columns=column_list("  ", FIXED_COLUMNS + ORIENTED_COLUMNS),
                             point_columns=column_list("    ", [(name.format("X"), meaning) for name, meaning
                                                              in POINT_COLUMNS + (ORIENTED_POINT_COLUMN,)
                                                              + BAND_COLUMNS])))
    parser.add_argument("reactions", nargs="?", metavar="REACTIONS", help="reaction list, or - for standard input")
    parser.add_argument("--projectiles", metavar="FILE", help="projectiles, 'A Z' per line (with --targets)")
    parser.add_argument("--targets", metavar="FILE", help="targets, 'A Z' per line (with --projectiles)")
    parser.add_argument("--exe", help="the quenrik4 executable (default: the build tree's, else PATH's)")
    parser.add_argument("--barriers", default=_tables.shipped(BARRIER_TABLE),
                        help="barrier table, ETF2_SkM.txt layout (default: data/ETF2_SkM.txt)")
    parser.add_argument("--masses", default=_tables.shipped(MASS_TABLE),
                        help="mass-excess table, Mexcess.WS4 layout (default: data/Mexcess.WS4)")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)), metavar="N",
                        help="reactions run at once (default: the cores this process may use, here %(default)s)")
    parser.add_argument("--estar", type=estar_points, default=[], metavar="E1,E2,...",
                        help="also report the cross section at these excitation energies E* (MeV)")
    parser.add_argument("--generate-barriers", action="store_true",
                        help="make the record of each reaction missing from the barrier table with quenrik4-barriers; "
                             "with --oriented also the orientation records of each reaction the orientation "
                             "table lacks (--orientations 32, deformations from data/deformations.txt)")
    parser.add_argument("--barrier-model", choices=BARRIER_MODELS, metavar="MODEL",
                        help="the model of the generated records, " + " or ".join(BARRIER_MODELS)
                        + " (default: quenrik4-barriers' own, skyrme-etf)")
    parser.add_argument("--barriers-exe", metavar="EXE",
                        help="the quenrik4-barriers executable (default: the build tree's, else PATH's)")
    parser.add_argument("--save-barriers", metavar="FILE", help="write the generated records to FILE")
    parser.add_argument("--part", type=part, metavar="K/N",
                        help="run only the K-th of N shares of the list (1 <= K <= N)")
    parser.add_argument("--keep", metavar="DIR", type=Path,
                        help="keep each run's folder under DIR: tables, reply.txt, console.txt, messages.txt"
                             " (standard error) and the result files (default: removed after the run)")
    parser.add_argument("--merge", nargs="+", metavar="PART.csv", help="join part CSVs into the CSV of one run")
    parser.add_argument("--oriented", nargs="?", const=_tables.shipped("oriented-barriers.txt"), metavar="FILE",
                        help="add the orientation average of deformed nuclei from FILE (default: "
                             "data/oriented-barriers.txt): tip and side barriers and their E*, the orientations' mean B0, the "
                             "averaged distribution's mean barrier, and "
                             "sigma_oriented_X_mb beside each grid point's sigma")
    parser.add_argument("--distribution", choices=("single", "empirical", "reduced", "calibrated"),
                        default="reduced",
                        help="with --oriented, the cross section of one orientation (default: reduced; calibrated: "
                             "reduced with the fitted correction of heavy systems, data/calibrated-capture.txt, "
                             "and the band columns sigma_lo_X_mb, sigma_hi_X_mb)")
    parser.add_argument("--er", action="store_true",
                        help="instead of running the program, the evaporation-residue cross sections sigma_xn (pb) "
                             "of each reaction, x = 1..6, at the --estar energies (default 20,25,...,60) and each "
                             "channel's maximum, with the shipped P_CN parameters; a compound nucleus outside the "
                             "WMM tables stops the scan (status 2). Example: tools/scan --er --estar 30,40 list.txt")
    args = parser.parse_args(argv)

    if args.merge:
        if args.reactions or args.projectiles or args.targets:
            parser.error("--merge takes part CSVs only")
        return parser, args
    if bool(args.projectiles) != bool(args.targets):
        parser.error("--projectiles and --targets go together")
    if bool(args.reactions) == bool(args.projectiles):
        parser.error("give a reaction list or --projectiles and --targets (not both)")
    if args.jobs < 1:
        parser.error("--jobs must be at least 1")
    for option in ("save_barriers", "barrier_model"):
        if getattr(args, option) and not args.generate_barriers:
            parser.error(f"--{option.replace('_', '-')} goes with --generate-barriers")
    return parser, args


def reaction_list(args):
    errors = []
    if args.reactions:
        reactions = read_list(args.reactions, 4, "A1 Z1 A2 Z2", errors)
    else:
        projectiles = read_list(args.projectiles, 2, "A Z", errors)
        targets = read_list(args.targets, 2, "A Z", errors)
        reactions = [p + t for p in projectiles for t in targets]
    if errors:
        print("\n".join(errors), file=sys.stderr)
        raise UsageError(f"{len(errors)} malformed line{'s' if len(errors) > 1 else ''}; nothing was run")
    return reactions


def prepare_tables(args, share, folder):
    """Copies the tables into folder, generated records first; returns {key: (record, message)}."""
    generated = {}
    barrier_text = Path(args.barriers).read_bytes()
    if args.generate_barriers:
        usable = usable_barrier_keys(args.barriers)
        wanted = {}
        for fields in share:
            key = reaction_key(fields)
            if key not in usable:
                wanted.setdefault(key, fields)
        if wanted:
            model = f" --model {args.barrier_model}" if args.barrier_model else ""
            print(f"scan: generating {len(wanted)} barrier record{'s' if len(wanted) > 1 else ''}"
                  f" with {args.barriers_exe}{model}", file=sys.stderr, flush=True)
            records, notes = generate_barriers(args.barriers_exe, list(wanted.values()), folder, args.barrier_model)
            for key in wanted:
                message = notes.get(key)
                if key not in records and not message:
                    message = "quenrik4-barriers wrote no record"
                generated[key] = (records.get(key), message)
        # The first record of a reaction is the one the program uses.
        made = "".join(record + "\n" for record, _ in generated.values() if record)
        barrier_text = made.encode() + barrier_text
        if args.save_barriers:
            save_atomically(Path(args.save_barriers), made)
    (folder / BARRIER_TABLE).write_bytes(barrier_text)
    shutil.copyfile(args.masses, folder / MASS_TABLE)
    if args.generate_barriers and args.oriented_average:
        generate_orientations(args, share, folder)
    return generated


def table_keys(path):
    """Keys of the reactions that an orientation table holds."""
    keys = set()
    for line in Path(path).read_text(errors="replace").splitlines():
        fields = FIELD_SEPARATOR.split(line.strip())[:4]
        if len(fields) == 4 and all(NUMBER.fullmatch(f) for f in fields):
            keys.add(reaction_key(fields))
    return keys


def generate_orientations(args, share, folder):
    """The orientation records of the reactions the orientation table lacks, from the generator
    with the shipped deformations, before the table's own in the scan's copy, which --oriented then reads."""
    held = table_keys(args.oriented)
    wanted = {}
    for fields in share:
        if reaction_key(fields) not in held:
            wanted.setdefault(reaction_key(fields), " ".join(integral(f) for f in fields))
    if not wanted:
        return
    print(f"scan: generating the orientations of {len(wanted)} reaction{'s' if len(wanted) > 1 else ''}"
          f" with {args.barriers_exe} --orientations", file=sys.stderr, flush=True)
    command = [str(args.barriers_exe), "--orientations", str(ORIENTATION_NODES),
               "--deformations", str(_tables.shipped(DEFORMATIONS))]
    try:
        done = subprocess.run(command, input="\n".join(wanted.values()) + "\n", capture_output=True, text=True)
    except OSError as error:
        raise ScanFailed(f"cannot run {args.barriers_exe}: {error.strerror}")
    if done.returncode < 0:
        raise ScanFailed(f"{args.barriers_exe} was killed by signal {-done.returncode}")
    copy = folder / "oriented-barriers.txt"
    copy.write_bytes(done.stdout.encode() + Path(args.oriented).read_bytes())
    args.oriented_average.read(copy)


def save_atomically(path, text):
    try:
        _cli.write_atomically(path, text)
    except OSError as error:
        raise ScanFailed(f"cannot write {path}: {error.strerror}")


def scratch_parent():
    """$TMPDIR when set, else /dev/shm: a run writes and removes some 60 kB, cheaper in memory than on disk."""
    if any(os.environ.get(name) for name in ("TMPDIR", "TEMP", "TMP")):
        return None
    shm = Path("/dev/shm")
    return shm if shm.is_dir() and os.access(shm, os.W_OK | os.X_OK) else None


def run_scan(args, reactions):
    numbered = list(enumerate(reactions, 1))
    if args.part:
        k, n = args.part
        numbered = numbered[(k - 1) * len(numbered) // n : k * len(numbered) // n]
    names = columns(args.estar, args.oriented_average is not None,
                    args.oriented_average is not None and args.oriented_average.band)
    if STOP.is_set():
        raise Interrupted
    try:
        folder = Path(tempfile.mkdtemp(prefix="quenrik4-scan-", dir=scratch_parent()))
    except OSError as error:
        raise ScanFailed(f"cannot make a scratch folder: {error.strerror}")
    scan = progress = None
    pool = ThreadPoolExecutor(max_workers=args.jobs)
    try:
        try:
            generated = prepare_tables(args, [fields for _, fields in numbered], folder)
            if args.keep:
                args.keep.mkdir(parents=True, exist_ok=True)
        except OSError as error:
            raise ScanFailed(f"cannot prepare the tables: {error.strerror}")
        emit(csv_text([names]))
        scan = Scan(args, folder, generated)
        progress = Progress(len(numbered), sys.stderr)
        results = queue.Queue()

        def task(number_in_list, fields):
            try:
                results.put((number_in_list, scan.run(number_in_list, fields), None))
            except Exception as error:  # noqa: BLE001 - the main thread reports it; a lost one would hang the scan
                results.put((number_in_list, None, error))

        for n, fields in numbered:
            pool.submit(task, n, fields)
        finished, following, counts = {}, numbered[0][0] if numbered else 0, {}
        for _ in numbered:
            while True:
                try:
                    n, row, error = results.get(timeout=0.2)
                    break
                except queue.Empty:
                    if STOP.is_set():
                        raise Interrupted
            if STOP.is_set() or (row is None and error is None):
                raise Interrupted
            if isinstance(error, OSError):
                raise ScanFailed(f"reaction {n}: {error.strerror or error}")
            if error:
                raise error
            finished[n] = row
            progress.step(row)
            counts[row["status"]] = counts.get(row["status"], 0) + 1
            ready = []
            while following in finished:
                ready.append(finished.pop(following))
                following += 1
            emit(csv_text(ready, names))
        progress.close()
        plural = "" if len(numbered) == 1 else "s"
        print(f"scan: {len(numbered)} row{plural}: " + "; ".join(f"{v} {k}" for k, v in counts.items()),
              file=sys.stderr)
        return EXIT_OK
    finally:
        STOP.set()
        if scan:
            scan.interrupt()
        pool.shutdown(wait=True, cancel_futures=True)
        shutil.rmtree(folder, ignore_errors=True)
        if progress:
            progress.close()


def main(argv=None):
    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, on_signal)
    parser, args = parse_arguments(argv)
    try:
        if args.merge:
            merge(args.merge)
            return EXIT_OK
        if args.er:
            from . import residues
            return residues.scan(reaction_list(args), [e for _, e in args.estar], args.masses)
        given = args.exe
        args.exe = find_executable(args.exe, "quenrik4", "src")
        if args.exe is None:
            raise UsageError("no quenrik4 in build/*/src or on PATH; build it (cmake --preset release &&"
                             " cmake --build --preset release --target quenrik4) or give --exe")
        if not given:
            print(f"scan: running {args.exe}", file=sys.stderr)
        for table in (args.barriers, args.masses):
            if not Path(table).is_file():
                raise UsageError(f"{table} is not a file")
        if args.generate_barriers:
            args.barriers_exe = find_executable(args.barriers_exe, "quenrik4-barriers", "generators/barriers")
            if args.barriers_exe is None:
                raise UsageError("no quenrik4-barriers in build/*/generators/barriers or on PATH; build it"
                                 " (cmake --build --preset release --target quenrik4-barriers)"
                                 " or give --barriers-exe")
        if args.save_barriers and not Path(args.save_barriers).parent.is_dir():
            raise UsageError(f"no folder for {args.save_barriers}")
        args.oriented_average = None
        if args.oriented:
            if not Path(args.oriented).is_file():
                raise UsageError(f"{args.oriented} is not a file")
            args.oriented_average = Oriented(args.oriented, args.masses, args.distribution)
            if args.distribution == "calibrated":
                print(f"scan: orientation average calibrated, parameters {_tables.shown(_tables.shipped('calibrated-capture.txt'))}",
                      file=sys.stderr, flush=True)
        reactions = reaction_list(args)
        return run_scan(args, reactions)
    except UsageError as error:
        print(f"scan: {error}", file=sys.stderr)
        return EXIT_USAGE
    except ScanFailed as error:
        print(f"scan: {error}", file=sys.stderr)
        return EXIT_FAILED
    except Interrupted:
        print("scan: interrupted; the rows written so far are complete", file=sys.stderr)
        return 128 + (CAUGHT[0] if CAUGHT else signal.SIGINT)


if __name__ == "__main__":
    sys.exit(main())
