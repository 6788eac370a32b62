"""Evaporation residues: the fusion probability's parameters fitted to the
measured xn cross sections, judged leave one reaction out.

usage: python3 -m quenrik4.residues [--capture MODEL] [--write FILE]

Reads every set of data/measured/residues whose compound nucleus has Z = 98
to 126 and whose channel is xn (x = 1..6), computes each reaction's residue
cross sections once with P_CN left out (sigma_cap times the survival, per
point and on an E* grid), and fits c, xi and Delta of
P_CN = P0 / (1 + exp((E*_Bass - E*) / Delta)), P0 = 1 / (1 + exp(c (x_eff - xi)))
to the reactions of hot fusion (Z >= 20 on Z >= 89) and cold fusion (lead,
bismuth) by least squares in log10 sigma, quadratic within a factor 10 and
linear beyond: a measured point adds log10(calc/measured), an upper limit only
the part of log10(calc/limit) above zero. Each point is compared at the
authors' E* where its set gives one, else at the E* converted from the beam
energy, and with the calculation's mean over the E* range it stands for where
its set gives one. Prints the fitted values and the leave-one-reaction-out
figures per family (hot, cold, other: the families of the sets' headers).

  --capture MODEL  reduced: the orientation average (data/oriented-barriers.txt);
                   calibrated: that average calibrated for heavy systems
                   (default: both, the one with the smaller leave-one-out
                   medians of hot and cold fusion written)
  --write FILE     write the fitted parameters to FILE (the shipped ones:
                   data/residues-parameters.txt)

example:
  PYTHONPATH=build/release/python python3 -m quenrik4.residues --write data/residues-parameters.txt

Exit status: 0 done, 1 the module or scipy missing, 2 bad input (one line on
standard error, no file written).
"""

import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

try:
    import numpy as np
except ImportError:
    np = None  # --help needs no numpy

from . import _cli, _tables
from ._cli import BadInput, Failure, OneLineParser, write_atomically
from ._measured import read_residue_sets, text_lines

MEASURED = _tables.shipped("measured") / "residues"
WMM = _tables.shipped("wmm")
ORIENTED = _tables.shipped("residues-oriented-barriers.txt")
PARAMETERS = _tables.shipped("residues-parameters.txt")
CAPTURES = ("reduced", "calibrated")
NAMES = ("c", "xi", "Delta")
# The model sheet's starting values (Zagrebaev-Greiner's form as W. Loveland,
# Phys. Rev. C 76, 014612 (2007), quotes it); Delta in MeV.
START = {"c": 136.5, "xi": 0.79, "Delta": 4.0}
# The scale d of the damping energy E_D = d A^1/3 / (1 + 1.3 A^-1/3) MeV: the
# source's (Xia et al., after Ignatyuk) and the values the four-parameter
# model chooses from (docs/model.md).
DAMPING_SCALE = 5.48
DAMPING_SCALES = (5.48, 8.22, 10.96, 16.44)
BOUNDS = ((0.0, 0.5, 0.3), (2000.0, 1.5, 30.0))
# The fit learns from hot and cold fusion alone, the families the model is
# judged by: for the light projectiles P0 is 1 and their misses are the
# survival's, which P_CN cannot mend. Its loss is quadratic within a factor
# LOSS_SCALE (in log10) and linear beyond (scipy's soft_l1): a handful of
# points missed by five to eight decades (beam energies quoted before the
# target, the survival's fall at high E*) would otherwise steer c, xi and Delta.
FIT_FAMILIES = ("hot", "cold")
LOSS, LOSS_SCALE = "soft_l1", 1.0
Z_RANGE = (98, 126)
CHANNELS = range(1, 7)
# The channels' maxima are sought on a grid of E* from MAXIMUM_LOW to this
# far above the highest measured E*, in steps of MAXIMUM_STEP, the top refined
# by a parabola in log sigma through its neighbours, MeV: the curves bend on
# the scale of Delta and of a neutron's binding, several MeV.
MAXIMUM_LOW, MAXIMUM_STEP, MAXIMUM_REACH = 8.0, 2.0, 8.0
# The E* grid of one reaction's curves (scan --er's maxima, plot --er), MeV.
GRID = (10.0, 70.0, 0.5)
# A point whose set gives the E* range it stands for (the target's thickness)
# is compared with the calculation averaged over that range, on this many
# points: a channel's flank falls by about a decade in 3 MeV.
WINDOW_SAMPLES = 9
# A calculated cross section below this counts as this in log10, pb: the
# survival is exactly zero below a channel's threshold.
FLOOR_PB = 1e-6
LN10 = math.log(10.0)


def grid():
    low, high, step = GRID
    return np.arange(low, high + step / 2, step)


def log10_fusion_probability(values, x_eff, Estar_Bass, Estar):
    """log10 P_CN, without underflow far below the Bass barrier."""
    c, xi, Delta = (values[name] for name in NAMES)
    return -(np.logaddexp(0.0, c * (x_eff - xi)) + np.logaddexp(0.0, (Estar_Bass - Estar) / Delta)) / LN10


def read_parameters(path=PARAMETERS):
    """(capture model, {c, xi, Delta, damping_scale}) of a parameter file."""
    values, capture = {}, None
    for line in text_lines(path):
        fields = line.split("#", 1)[0].split()
        if len(fields) == 2 and fields[0] == "capture":
            capture = fields[1]
        elif len(fields) == 2 and fields[0] in NAMES + ("damping_scale",):
            try:
                values[fields[0]] = float(fields[1])
            except ValueError:
                raise BadInput(f"{path}: {fields[0]} {fields[1]!r} is not a number") from None
    if capture not in CAPTURES or set(values) != set(NAMES + ("damping_scale",)):
        raise BadInput(f"{path}: expected the lines 'capture {'|'.join(CAPTURES)}' and {', '.join(NAMES)}, "
                       "damping_scale with values")
    return capture, values


class Tables:
    """What every reaction's calculation reads, read once."""

    def __init__(self, quenrik4, capture="reduced", masses=None, wmm=WMM, oriented=ORIENTED):
        if capture not in CAPTURES:
            raise BadInput(f"capture model {capture!r}: one of {', '.join(CAPTURES)}")
        self.quenrik4, self.capture = quenrik4, capture
        self.masses_path = Path(masses or _tables.shipped(_tables.MASS_TABLE))
        try:
            self.masses = quenrik4.MassTable(str(self.masses_path))
            self.wmm = quenrik4.WmmTables(str(wmm))
            self.oriented = quenrik4.OrientedBarrierTable(str(oriented))
        except quenrik4.CaptureError as error:
            raise BadInput(str(error).strip()) from None
        self.oriented_path = Path(oriented)

    def description(self):
        if self.capture == "reduced":
            return f"the reduced orientation average of `{_tables.shown(self.oriented_path)}`"
        return f"the calibrated capture (reduced orientation average of `{_tables.shown(self.oriented_path)}`)"

    def residues(self, nuclei, Estar, values, generate=False):
        """quenrik4.evaporation_residues of the reaction (A1, Z1, A2, Z2) at Estar; with generate, a
        reaction missing from the orientation table has its orientations made by quenrik4-barriers."""
        q = self.quenrik4
        try:
            return self.residues_with(self.oriented, nuclei, Estar, values)
        except q.CaptureError as error:
            if not generate or "lacks this reaction" not in str(error):
                raise
            missing = str(error).strip()
        return self.residues_with(self.generated(nuclei, missing), nuclei, Estar, values)

    def residues_with(self, oriented, nuclei, Estar, values):
        q = self.quenrik4
        if self.capture == "reduced":
            how = {"oriented_barriers": oriented, "distribution": "reduced"}
        else:
            how = {"capture": q.capture_calibrated(*nuclei, barriers=oriented, masses=self.masses, grid=False)}
        return q.evaporation_residues(*nuclei, masses=self.masses, wmm=self.wmm, Estar=list(map(float, Estar)),
                                      **how, **values)

    def generated(self, nuclei, missing):
        """The orientation records of one reaction from quenrik4-barriers, as data/make-oriented-barriers makes them."""
        tool = _tables.find_program("quenrik4-barriers", "generators/barriers")
        if tool is None:
            raise BadInput(f"{label(nuclei)}: {missing} (data/residues-oriented-barriers.txt), and "
                           "quenrik4-barriers, which would make its orientations, was not found (cmake --build "
                           "--preset release --target quenrik4-barriers)")
        done = subprocess.run([str(tool), "--orientations", "32", "--deformations",
                               str(_tables.shipped("deformations.txt"))],
                              input=" ".join(map(str, nuclei)) + "\n", capture_output=True, text=True)
        if done.returncode != 0:
            reason = done.stderr.strip().splitlines()
            raise BadInput(f"{label(nuclei)}: quenrik4-barriers: " + (reason[0] if reason else f"status {done.returncode}"))
        with tempfile.TemporaryDirectory(prefix="residues-") as work:
            table = Path(work) / "oriented.txt"
            table.write_text(done.stdout)
            return self.quenrik4.OrientedBarrierTable(str(table))

    def refusal(self, A, Z):
        """None when the tables hold the compound nucleus (A, Z), else the line saying they do not."""
        try:
            self.wmm.static_barrier(A, Z)
        except self.quenrik4.CaptureError as error:
            return f"compound nucleus A={A} Z={Z}: " + str(error).strip().split(": ", 1)[-1]
        return None


def light_first(nuclei):
    A1, Z1, A2, Z2 = nuclei
    return (A1, Z1, A2, Z2) if (A1, Z1) <= (A2, Z2) else (A2, Z2, A1, Z1)


def label(nuclei):
    A1, Z1, A2, Z2 = nuclei
    symbol = _cli.core().element_symbol
    return f"{A1}{symbol(Z1)}+{A2}{symbol(Z2)}"


class Reaction:
    """The xn sets of one reaction and its P_CN-free cross sections: sigma_cap
    times the survival of channel x, per measured point and on the grid (pb)."""

    def __init__(self, nuclei, sets, tables, damping_scale=DAMPING_SCALE):
        self.nuclei, self.sets = nuclei, sets
        self.key = label(nuclei)
        self.family = sets[0].family
        self.compound = sets[0].compound
        self.reason = tables.refusal(*self.compound)
        self.Estar = np.concatenate([np.where(np.isnan(s.Estar_authors), s.Estar, s.Estar_authors) for s in sets])
        self.x = np.concatenate([np.full(len(s), s.neutrons) for s in sets])
        self.log_sigma = np.log10(np.concatenate([s.sigma for s in sets]) * 1e9)
        self.upper = np.concatenate([s.upper for s in sets])
        self.set_index = np.concatenate([np.full(len(s), i) for i, s in enumerate(sets)])
        self.grid = np.arange(MAXIMUM_LOW, self.Estar.max() + MAXIMUM_REACH + MAXIMUM_STEP / 2, MAXIMUM_STEP)
        self.Estar_samples = window_samples(self.Estar, np.concatenate([s.Estar_low for s in sets]),
                                            np.concatenate([s.Estar_high for s in sets]))
        if self.reason:
            return
        # A point without a range repeats its E* in every sample: each energy is computed once.
        energies, where = np.unique(np.concatenate([self.grid, self.Estar_samples.ravel()]), return_inverse=True)
        try:
            result = tables.residues(nuclei, energies, dict(START, damping_scale=damping_scale))
        except tables.quenrik4.CaptureError as error:
            self.reason = str(error).strip()
            return
        self.x_eff, self.Estar_Bass = result.x_eff, result.Ex_VBass
        # max(W, 0): a channel's W may round to -1e-47 at its threshold.
        with np.errstate(divide="ignore"):
            log_base = np.log10(np.asarray(result.sigma_cap_mb) * 1e9 * np.maximum(np.asarray(result.W), 0.0))[:, where]
        n = len(self.grid)
        self.grid_log_base = log_base[:, :n]
        self.log_base = log_base[:, n:].reshape(len(log_base), *self.Estar_samples.shape)[
            self.x, np.arange(len(self.x))]

    def log_calc(self, values):
        """log10 sigma (pb) at each measured point: the mean over the E* range it stands for."""
        terms = self.log_base + log10_fusion_probability(values, self.x_eff, self.Estar_Bass, self.Estar_samples)
        mean = np.logaddexp.reduce(terms * LN10, axis=1) / LN10 - math.log10(terms.shape[1])
        return np.maximum(mean, math.log10(FLOOR_PB))

    def curves(self, values):
        """log10 sigma_x (pb) on the grid, shape (7, grid)."""
        E = self.grid
        return np.maximum(self.grid_log_base + log10_fusion_probability(values, self.x_eff, self.Estar_Bass, E),
                          math.log10(FLOOR_PB))


def window_samples(Estar, low, high):
    """Per point the E* at which the calculation is averaged, shape (points, WINDOW_SAMPLES): the middles of
    equal parts of its range, or its E* alone where it has none."""
    parts = (np.arange(WINDOW_SAMPLES) + 0.5) / WINDOW_SAMPLES
    ranged = ~np.isnan(low)
    low, high = np.where(ranged, low, Estar), np.where(ranged, high, Estar)
    return low[:, None] + (high - low)[:, None] * parts


def reactions_of(sets, tables, damping_scale=DAMPING_SCALE):
    """The reactions of the xn sets with a compound nucleus of Z 98-126, and the sets left out with the reason."""
    grouped, left_out = {}, []
    for s in sets:
        if not Z_RANGE[0] <= s.compound[1] <= Z_RANGE[1]:
            left_out.append((s, f"compound nucleus Z = {s.compound[1]} outside {Z_RANGE[0]}-{Z_RANGE[1]}"))
        elif s.neutrons not in CHANNELS:
            left_out.append((s, f"channel {s.channel}: not xn"))
        else:
            grouped.setdefault(light_first(s.nuclei), []).append(s)
    ordered = sorted(grouped.items(), key=lambda kv: (kv[1][0].compound[1], kv[0]))
    # The core lets go of the interpreter while it computes: one reaction per core.
    with ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        reactions = list(pool.map(lambda kv: Reaction(kv[0], kv[1], tables, damping_scale), ordered))
    for r in reactions:
        if r.reason:
            left_out += [(s, r.reason) for s in r.sets]
    return [r for r in reactions if not r.reason], left_out


def residuals(values, reactions):
    parts = []
    for r in reactions:
        miss = r.log_calc(values) - r.log_sigma
        parts.append(np.where(r.upper, np.maximum(miss, 0.0), miss))
    return np.concatenate(parts)


def fit(reactions, start=START):
    """The least-squares values of c, xi, Delta for these reactions (their survival fixed)."""
    from scipy.optimize import least_squares

    def function(x):
        return residuals(dict(zip(NAMES, x)), reactions)

    x0 = np.clip([start[name] for name in NAMES], BOUNDS[0], BOUNDS[1])
    found = least_squares(function, x0, bounds=BOUNDS, x_scale="jac", method="trf", loss=LOSS, f_scale=LOSS_SCALE)
    return dict(zip(NAMES, (float(v) for v in found.x)), cost=float(found.cost))


def fit_damped(profiles, keep, starts=None):
    """c, xi, Delta and the damping scale: per scale the least squares of the
    reactions whose indices keep names (from that scale's start), the smallest
    sum of squares winning."""
    fits = [dict(fit([reactions[i] for i in keep], (starts or {}).get(d, START)), damping_scale=d)
            for d, reactions in profiles.items()]
    return min(fits, key=lambda f: f["cost"])


def maxima(reaction, values):
    """Per channel with a measured point: (x, measured max pb, its E*, calculated max pb, its E*)."""
    curves = reaction.curves(values)
    rows = []
    for x in sorted(set(reaction.x.tolist())):
        measured = (reaction.x == x) & ~reaction.upper
        if not measured.any():
            continue
        i = np.flatnonzero(measured)[np.argmax(reaction.log_sigma[measured])]
        top, where = parabola_top(curves[x], reaction.grid)
        rows.append((x, 10 ** reaction.log_sigma[i], reaction.Estar[i], 10 ** top, where))
    return rows


def parabola_top(y, x):
    """(the largest y, its x) of the parabola through the grid's highest point and its neighbours."""
    j = int(np.argmax(y))
    if 0 < j < len(y) - 1:
        left, mid, right = y[j - 1], y[j], y[j + 1]
        bend = left - 2 * mid + right
        if bend < 0:
            t = 0.5 * (left - right) / bend
            return mid - 0.25 * (left - right) * t, x[j] + t * (x[1] - x[0])
    return y[j], x[j]


class Judgement:
    """The misses log10(calc/measured) of every reaction with the values each is predicted with."""

    def __init__(self, reactions, values_of, profiles=None):
        self.values = [values_of(i) for i in range(len(reactions))]
        if profiles:
            reactions = [profiles[v["damping_scale"]][i] for i, v in enumerate(self.values)]
        self.reactions = reactions
        self.points = [r.log_calc(v) - r.log_sigma for r, v in zip(reactions, self.values)]
        self.maxima = [maxima(r, v) for r, v in zip(reactions, self.values)]

    def family_misses(self, family):
        points, peaks = [], []
        for r, miss, peak in zip(self.reactions, self.points, self.maxima):
            if r.family == family:
                points += list(miss[~r.upper])
                peaks += [math.log10(calc / measured) for _, measured, _, calc, _ in peak]
        return np.array(points), np.array(peaks)

    def figures(self, family):
        """{points, maxima}: (median |log10|, rms log10, count)."""
        return {name: summary(misses) for name, misses in zip(("points", "maxima"), self.family_misses(family))}

    def limits_exceeded(self, family):
        over = total = 0
        for r, miss in zip(self.reactions, self.points):
            if r.family == family:
                over += int(np.count_nonzero(miss[r.upper] > 0))
                total += int(np.count_nonzero(r.upper))
        return over, total


def summary(misses):
    if len(misses) == 0:
        return (None, None, 0)
    return float(np.median(np.abs(misses))), float(np.sqrt(np.mean(misses ** 2))), len(misses)


def best_constant(log_values):
    """(log10 of the one cross section whose median |log10| miss is smallest, that median)."""
    y = np.sort(np.asarray(log_values))
    if len(y) == 0:
        return None, None
    # The median |y - k| is smallest at the middle of the shortest window
    # holding half the values; a fine grid around it settles even counts.
    h = len(y) // 2 + 1
    widths = y[h - 1:] - y[:len(y) - h + 1]
    i = int(np.argmin(widths))
    centre = 0.5 * (y[i] + y[i + h - 1])
    trial = centre + np.linspace(-widths[i], widths[i], 2001)
    medians = np.median(np.abs(y[np.newaxis, :] - trial[:, np.newaxis]), axis=1)
    k = int(np.argmin(medians))
    return float(trial[k]), float(medians[k])


class Study:
    """The fit on all reactions, the leave-one-reaction-out predictions and
    the starting values' figures."""

    def __init__(self, tables, measured=MEASURED):
        self.tables = tables
        self.sets = read_residue_sets(measured)
        profiles = {d: reactions_of(self.sets, tables, d) for d in DAMPING_SCALES}
        self.reactions, self.left_out = profiles[DAMPING_SCALE]
        # A reaction counts only where every damping scale gives it.
        keys = set.intersection(*({r.key for r in reactions} for reactions, _ in profiles.values()))
        self.left_out += [(st, "not computed with every damping scale") for r in self.reactions if r.key not in keys
                          for st in r.sets]
        self.reactions = [r for r in self.reactions if r.key in keys]
        if not self.reactions:
            raise BadInput(f"{measured}: no xn set of a compound nucleus with Z {Z_RANGE[0]}-{Z_RANGE[1]}")
        profiles = {d: [r for r in reactions if r.key in keys] for d, (reactions, _) in profiles.items()}
        learners = [j for j, r in enumerate(self.reactions) if r.family in FIT_FAMILIES]
        if not learners:
            raise BadInput(f"{measured}: no xn set of the families the fit learns from ({', '.join(FIT_FAMILIES)})")
        others = [[j for j in learners if j != i] for i in range(len(self.reactions))]
        self.fitted = dict(fit([self.reactions[j] for j in learners]), damping_scale=DAMPING_SCALE)
        self.loo = Judgement(self.reactions, lambda i: fit([self.reactions[j] for j in others[i]], self.fitted))
        self.in_sample = Judgement(self.reactions, lambda i: self.fitted)
        self.start = Judgement(self.reactions, lambda i: START)
        starts = {d: fit([reactions[j] for j in learners]) for d, reactions in profiles.items()}
        self.damped = fit_damped(profiles, learners, starts)
        self.damped_loo = Judgement(self.reactions, lambda i: fit_damped(profiles, others[i], starts), profiles)
        self.damped_in_sample = Judgement(self.reactions, lambda i: self.damped, profiles)
        self.chosen, self.chosen_loo = ((self.damped, self.damped_loo) if self.damped_wins()
                                        else (self.fitted, self.loo))

    def damped_wins(self):
        """Whether the damping scale's leave-one-out medians are the smaller."""
        return total(self.damped_loo) < total(self.loo)

    def families(self):
        return [f for f in ("hot", "cold", "other") if any(r.family == f for r in self.reactions)]

    def counts(self, families=None):
        chosen = [r for r in self.reactions if families is None or r.family in families]
        points = sum(len(r.x) for r in chosen)
        limits = sum(int(np.count_nonzero(r.upper)) for r in chosen)
        return points, limits, sum(len(r.sets) for r in chosen)

    def learning_counts(self):
        return self.counts(FIT_FAMILIES)


def total(judgement):
    """The leave-one-out medians of maxima and all points of hot and cold fusion, added: what decides
    between two models."""
    return sum(judgement.figures(f)[k][0] or 0.0 for f in FIT_FAMILIES for k in ("maxima", "points"))


def compare_captures(quenrik4, masses=None, measured=MEASURED, captures=CAPTURES):
    """{capture: Study} and the capture whose chosen model has the smaller leave-one-out medians."""
    studies = {capture: Study(Tables(quenrik4, capture, masses), measured) for capture in captures}
    return studies, min(studies, key=lambda capture: total(studies[capture].chosen_loo))


def parameters_text(studies, capture, command):
    study = studies[capture]
    points, limits, sets = study.learning_counts()
    lines = [
        "# The fusion probability of the evaporation residues, P_CN = P0 / (1 + exp((E*_Bass - E*) / Delta)),",
        "# P0 = 1 / (1 + exp(c (x_eff - xi))), Delta in MeV: least squares in log10 sigma, quadratic within a",
        f"# factor 10 and linear beyond (soft_l1), upper limits one-sided, over the {points} points ({limits} upper",
        f"# limits) of the {sets} xn sets of hot and cold fusion in data/measured/residues (compound nuclei",
        f"# Z {Z_RANGE[0]}-{Z_RANGE[1]}), at the authors' E* where a set gives it, averaged over a point's E* range where"
        f" given; capture: "
        f"{study.tables.description().replace('`', '')},",
        f"# of {', '.join(studies)} the one with the smaller leave-one-reaction-out medians; survival as",
        f"# docs/model.md gives it, the scale of its damping energy fixed at {DAMPING_SCALE} MeV or chosen from",
        f"# {', '.join(map(str, DAMPING_SCALES))} by the same fit, whichever has the smaller medians (docs/validation.md).",
        f"# Made by: {command}",
        f"capture {capture}",
    ]
    lines += [f"{name} {study.chosen[name]:.6g}" for name in NAMES + ("damping_scale",)]
    return "\n".join(lines) + "\n"


COMMAND = "PYTHONPATH=build/release/python python3 -m quenrik4.residues --write data/residues-parameters.txt"


def number(x, digits=2):
    return "—" if x is None else f"{x:.{digits}f}"


def judgement_rows(study, named):
    out = []
    for name, judgement in named:
        for family in study.families():
            f = judgement.figures(family)
            over, total = judgement.limits_exceeded(family)
            out.append(f"| {name} | {family} | {number(f['maxima'][0])} | {number(f['maxima'][1])} | "
                       f"{f['maxima'][2]} | {number(f['points'][0])} | {number(f['points'][1])} | "
                       f"{f['points'][2]} | {over} of {total} |")
    return out


def figures_text(study, rivals=()):
    """The table of figures: every model of the study, the leave-one-out rows of the rival captures' studies,
    and the best constant."""
    out = ["| parameters | family | maxima: median \\|log10\\| | rms | N | all points: median \\|log10\\| | rms | N "
           "| upper limits exceeded |",
           "| --- | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"]
    out += judgement_rows(study, (("fitted, leave one reaction out", study.loo),
                                  ("fitted on all (in sample)", study.in_sample),
                                  ("with the damping scale, leave one reaction out", study.damped_loo),
                                  ("with the damping scale, on all (in sample)", study.damped_in_sample),
                                  ("starting values", study.start)))
    for rival in rivals:
        capture = f"{rival.tables.capture} capture"
        out += judgement_rows(rival, ((f"{capture}: fitted, leave one reaction out", rival.loo),
                                      (f"{capture}: with the damping scale, leave one reaction out",
                                       rival.damped_loo)))
    for family in study.families():
        points, peaks = study.loo.family_misses(family)
        measured = [r.log_sigma[~r.upper] for r in study.reactions if r.family == family]
        peak_values = [math.log10(m) for r, rows in zip(study.reactions, study.loo.maxima) if r.family == family
                       for _, m, _, _, _ in rows]
        k_points, m_points = best_constant(np.concatenate(measured))
        k_peaks, m_peaks = best_constant(peak_values)
        out.append(f"| best constant | {family} | {number(m_peaks)} ({10 ** k_peaks:.3g} pb) | | {len(peak_values)} | "
                   f"{number(m_points)} ({10 ** k_points:.3g} pb) | | {len(points)} | |")
    return out


def by_channel_text(study):
    edges = (0, 20, 30, 40, 50, 100)
    out = ["| family | channel | " + " | ".join(f"E* {a}–{b} MeV" if b < 100 else f"E* ≥ {a} MeV"
                                                for a, b in zip(edges, edges[1:])) + " |",
           "| --- | --- |" + " ---: |" * (len(edges) - 1)]
    for family in study.families():
        for x in CHANNELS:
            cells = []
            for a, b in zip(edges, edges[1:]):
                misses = np.concatenate([m[(r.x == x) & ~r.upper & (r.Estar >= a) & (r.Estar < b)]
                                         for r, m in zip(study.reactions, study.chosen_loo.points)
                                         if r.family == family])
                cells.append(f"{np.median(misses):+.2f} ({len(misses)})" if len(misses) else "")
            if any(cells):
                out.append(f"| {family} | {x}n | " + " | ".join(cells) + " |")
    return out


def energy_note(s):
    given = ~np.isnan(s.Estar_authors)
    if given.any():
        difference = s.Estar[given] - s.Estar_authors[given]
        return f"authors' ({difference.min():+.1f} to {difference.max():+.1f})" if len(difference) > 1 and \
            difference.min() != difference.max() else f"authors' ({difference[0]:+.1f})"
    return "as given" if s.header["given"].startswith("E* only") else "converted"


def reactions_text(study):
    out = ["| reaction | family | x | sets (E* used) | measured max: σ (pb) at E* | calculated max | "
           "log10(calc/meas) at E* (MeV) |",
           "| --- | --- | ---: | --- | --- | --- | --- |"]
    for r, misses, peaks in zip(study.reactions, study.chosen_loo.points, study.chosen_loo.maxima):
        peak_of = {row[0]: row for row in peaks}
        for x in sorted(set(r.x.tolist())):
            chosen = np.flatnonzero(r.x == x)
            sets = sorted(set(r.set_index[chosen].tolist()))
            names = ", ".join(f"{r.sets[i].exfor} ({energy_note(r.sets[i])})" for i in sets)
            pairs = ", ".join(f"{r.Estar[i]:.1f}: {'<' if r.upper[i] else ''}{misses[i]:+.2f}"
                              for i in chosen[np.argsort(r.Estar[chosen], kind="stable")])
            if x in peak_of:
                _, m, mE, c, cE = peak_of[x]
                measured, calc = f"{m:.3g} at {mE:.1f}", f"{c:.3g} at {cE:.1f}"
            else:
                measured, calc = "limits only", ""
            out.append(f"| {r.key} | {r.family} | {x}n | {names} | {measured} | {calc} | {pairs} |")
    return out


def report_section(study, rivals=()):
    """The evaporation-residue section of docs/validation.md: the study of the shipped capture in full, the
    leave-one-out figures of the rival captures' studies beside it."""
    points, limits, sets = study.counts()
    learning = study.learning_counts()
    fitted = ", ".join(f"{name} = {study.fitted[name]:.4g}" for name in NAMES)
    damped = ", ".join(f"{name} = {study.damped[name]:.4g}" for name in NAMES + ("damping_scale",))
    chosen = "with the damping scale" if study.chosen is study.damped else "the three-parameter fit"
    compared = "".join(f" The same with {rival.tables.description()} as capture gives the rows marked "
                       f"'{rival.tables.capture} capture' (sum of its leave-one-out medians {total(rival.chosen_loo):.2f} "
                       f"against {total(study.chosen_loo):.2f}); the capture with the smaller sum is shipped."
                       for rival in rivals)
    out = ["## Evaporation residues\n",
           f"The xn cross sections of {sets} sets ({points} points, {limits} of them upper limits) of "
           f"{len(study.reactions)} reactions in `data/measured/residues` with compound nuclei of Z = "
           f"{Z_RANGE[0]}–{Z_RANGE[1]}, against the model of docs/model.md (section 11) with "
           f"{study.tables.description()} as capture. The families: *hot* fusion, a projectile of Z ≥ 20 (48Ca, "
           "50Ti, 54Cr…) on an actinide target (Z ≥ 89); *cold* fusion, any projectile on lead or "
           "bismuth (Z = 82, 83) making a compound nucleus of Z ≥ 98; *other*, the rest, reported apart: the "
           "lighter projectiles (12C to 40Ar) on actinides, and 48Ca on gold, thallium or radium. P_CN's c, ξ "
           "and Δ (MeV) are fitted to hot and cold fusion alone "
           f"({learning[2]} sets, {learning[0]} points) by least squares in log10 σ, quadratic within a factor "
           "10 and linear beyond (scipy's soft_l1; an upper limit counts only where the calculation exceeds it); "
           f"fitted on all of them: {fitted}; the sheet's starting values: c = 136.5, ξ = 0.79, "
           f"Δ = 4. With the scale d of the damping energy E_D = d A^⅓/(1 + 1.3 A^−⅓) MeV chosen as well from "
           f"{', '.join(map(str, DAMPING_SCALES))} (each with its own c, ξ, Δ; the smallest loss "
           f"wins): {damped}. The figures are **leave one reaction out**: each reaction is predicted with the "
           "parameters (and d) fitted to all the other reactions of hot and cold fusion. The shipped parameters "
           "(`data/residues-parameters.txt`) are those of the model with the "
           f"smaller leave-one-out medians (hot and cold, maxima and all points added): {chosen}; the tables "
           "by channel and per reaction are that model's." + compared + " Misses are log10(calc/measured): "
           "0.30 is a factor 2, 1.00 a factor 10. "
           "*Maxima*: per reaction and channel, the largest calculated σ (on a grid of E* from "
           f"{MAXIMUM_LOW:g} MeV to {MAXIMUM_REACH:g} MeV above the highest measured E*, in steps of "
           f"{MAXIMUM_STEP:g} MeV, its top refined by a parabola in log σ) against the largest measured σ, "
           "each at its own E*. *All points*: every "
           "measured value (upper limits are counted apart). *Best constant*: the one cross section whose median "
           "|log10| miss over the family is smallest, for comparison. Each point is compared at the authors' E* "
           "where its set gives one (the difference converted − authors' is given per set, MeV), else at the E* "
           "converted from the beam energy with the program's masses; where its set gives the E* range the point "
           "stands for (the authors', else the beam energy's bin), with the calculation's mean over that range "
           f"({WINDOW_SAMPLES} points).\n"]
    differences = [d for r in study.reactions for st in r.sets
                   for d in (st.Estar - st.Estar_authors)[~np.isnan(st.Estar_authors)]]
    given = sum(1 for r in study.reactions for st in r.sets if (~np.isnan(st.Estar_authors)).any())
    if differences:
        out.append(f"The authors' E* is used for {given} of the {sets} sets; there the converted E* minus the "
                   f"authors' is {min(differences):+.1f} to {max(differences):+.1f} MeV, median "
                   f"{np.median(differences):+.1f} MeV ({len(differences)} points).\n")
    ranged = [(int(np.count_nonzero(~np.isnan(st.Estar_low))), st) for r in study.reactions for st in r.sets]
    if any(n for n, _ in ranged):
        widths = [w for _, st in ranged for w in (st.Estar_high - st.Estar_low)[~np.isnan(st.Estar_low)]]
        out.append(f"An E* range is given for {sum(n for n, _ in ranged)} points of {sum(1 for n, _ in ranged if n)} "
                   f"sets, {min(widths):.1f} to {max(widths):.1f} MeV wide (median {np.median(widths):.1f} MeV).\n")
    out += figures_text(study, rivals)
    out.append("\nMedian log10(calc/measured) by channel and E* (leave one reaction out; in brackets the number "
               "of points):\n")
    out += by_channel_text(study)
    out.append("\nPer reaction and channel (leave one reaction out); the last column gives every point as "
               "E*: log10(calc/measured), '<' marking an upper limit (a miss below zero is no miss there):\n")
    out += reactions_text(study)
    if study.left_out:
        out.append("\nLeft out: " + "; ".join(f"{s.name} ({reason})" for s, reason in study.left_out) + ".")
    return "\n".join(out) + "\n"


def shipped_model(quenrik4, masses=None):
    """The Tables and the P_CN values of data/residues-parameters.txt."""
    capture, values = read_parameters()
    return Tables(quenrik4, capture, masses), values


def excitation_functions(tables, nuclei, energies, values):
    """sigma_xn (pb), shape (7, energies), of the reaction (A1, Z1, A2, Z2) with
    integral A and Z; BadInput when its compound nucleus or a residue of the
    chain is not in the WMM tables, naming the nucleus and the tables' range."""
    if any(v != int(v) or v < 1 for v in nuclei):
        raise BadInput(f"A1 Z1 A2 Z2 = {' '.join(f'{v:g}' for v in nuclei)}: whole positive numbers needed")
    nuclei = tuple(int(v) for v in nuclei)
    A, Z = nuclei[0] + nuclei[2], nuclei[1] + nuclei[3]
    reason = tables.refusal(A, Z)
    if reason:
        raise BadInput(reason)
    try:
        return tables.residues(light_first(nuclei), energies, values, generate=True)
    except tables.quenrik4.CaptureError as error:
        raise BadInput(f"{label(nuclei)}: {str(error).strip()}") from None


def model_line(tables, values):
    return (f"capture: {tables.description().replace('`', '')} (a reaction not in it: its orientations from "
            f"quenrik4-barriers); P_CN: c = {values['c']:.6g}, xi = {values['xi']:.6g}, "
            f"Delta = {values['Delta']:.6g} MeV; damping scale {values['damping_scale']:.4g} MeV")


def peak(curve, energies):
    j = int(np.argmax(curve))
    return curve[j], energies[j]


def scan_text(reactions, energies, masses=None):
    """The CSV of scan --er: one row per reaction, sigma_xn (pb) at each E* and each channel's maximum on
    the 0.5 MeV grid of 10 to 70 MeV."""
    tables, values = shipped_model(_cli.core(), masses)
    energies = [float(e) for e in energies] or [float(e) for e in range(20, 61, 5)]
    fine = grid()
    names = ["reaction", "A1", "Z1", "A2", "Z2", "A_CN", "Z_CN", "x_eff", "P0", "Estar_Bass_MeV"]
    names += [f"sigma_{x}n_pb_at_{e:g}" for e in energies for x in CHANNELS]
    names += [f"{kind}_{x}n{unit}" for x in CHANNELS for kind, unit in (("max", "_pb"), ("Estar_max", "_MeV"))]
    rows = []
    for fields in reactions:
        nuclei = tuple(float(f.replace("d", "e").replace("D", "e")) for f in fields)
        result = excitation_functions(tables, nuclei, list(energies) + list(fine), values)
        sigma = np.asarray(result.sigma_xn_pb)
        n = len(energies)
        A1, Z1, A2, Z2 = (int(v) for v in nuclei)
        row = [label((A1, Z1, A2, Z2)), A1, Z1, A2, Z2, A1 + A2, Z1 + Z2, f"{result.x_eff:.4f}", f"{result.P0:.4g}",
               f"{result.Ex_VBass:.3f}"]
        row += [f"{sigma[x, i]:.4g}" for i in range(n) for x in CHANNELS]
        for x in CHANNELS:
            top, where = peak(sigma[x, n:], fine)
            row += [f"{top:.4g}", f"{where:.1f}"]
        rows.append(row)
    lines = [f"# evaporation residues, sigma_xn in pb; {model_line(tables, values)} "
             f"(data/residues-parameters.txt); maxima on E* = {GRID[0]:g} to {GRID[1]:g} MeV in steps of {GRID[2]:g}",
             ",".join(names)]
    lines += [",".join(str(v) for v in row) for row in rows]
    return "\n".join(lines) + "\n"


def scan(reactions, energies, masses=None):
    """scan --er: the CSV on standard output; 2 and one line when a reaction is refused."""
    return _cli.exit_status("scan", lambda: sys.stdout.write(scan_text(reactions, energies, masses)))


PLOT_USAGE = """usage: tools/plot --er [--output PREFIX] [--estar-range LO:HI] REACTION

Draws the evaporation-residue cross sections sigma_1n ... sigma_6n (pb, log
scale) of REACTION (e.g. 48Ca+238U) against the excitation energy E* of the
compound nucleus, with the shipped P_CN parameters and capture model
(data/residues-parameters.txt), and the measured points of the reaction's sets
in data/measured/residues in the colour of their channel (upper limits as
arrows down), into PREFIX.png and PREFIX.svg (default: residues-REACTION in
the current folder). A compound nucleus outside the WMM tables is refused with
one line naming it and the tables' range (exit status 2).

example:
  tools/plot --er 48Ca+238U
  tools/plot --er --estar-range 25:55 --output hot 48Ca+244Pu
"""


def plot_arguments(argv):
    parser = OneLineParser(prog="tools/plot", usage=PLOT_USAGE.split("\n", 1)[0][len("usage: "):], add_help=False)
    parser.add_argument("--er", action="store_true", required=True)
    parser.add_argument("--output", metavar="PREFIX")
    parser.add_argument("--estar-range", metavar="LO:HI")
    parser.add_argument("reaction", metavar="REACTION")
    args = parser.parse_args(argv)
    low, high = GRID[0], GRID[1]
    if args.estar_range:
        try:
            low, high = (float(v) for v in args.estar_range.split(":"))
        except ValueError:
            parser.error(f"--estar-range {args.estar_range}: expected LO:HI in MeV")
        if not (math.isfinite(low) and math.isfinite(high) and low < high):
            parser.error(f"--estar-range {args.estar_range}: LO must be below HI")
    args.range = (low, high)
    return args


def measured_of(nuclei, folder=MEASURED):
    """Per channel x: (E*, sigma pb, upper) of the reaction's xn sets."""
    found = {}
    for s in read_residue_sets(folder):
        if light_first(s.nuclei) == light_first(nuclei) and s.neutrons in CHANNELS:
            E = np.where(np.isnan(s.Estar_authors), s.Estar, s.Estar_authors)
            found.setdefault(s.neutrons, []).extend(zip(E, s.sigma * 1e9, s.upper))
    return found


def plot(argv):
    if any(a in ("-h", "--help") for a in argv):
        sys.stdout.write(PLOT_USAGE)
        return 0
    args = plot_arguments(argv)
    return _cli.exit_status("plot", lambda: draw(args))


def draw(args):
    _cli.require("numpy", "python3-numpy", "plot")
    gnuplot = shutil.which("gnuplot")
    if not gnuplot:
        raise Failure("gnuplot not found (Debian: apt-get install gnuplot-nox)")
    quenrik4 = _cli.core()
    try:
        nuclei = tuple(int(v) for v in quenrik4.parse_reaction(args.reaction))
    except quenrik4.CaptureError as error:
        raise BadInput(str(error).strip()) from None
    tables, values = shipped_model(quenrik4)
    step = GRID[2]
    energies = np.arange(args.range[0], args.range[1] + step / 2, step)
    sigma = np.asarray(excitation_functions(tables, nuclei, energies, values).sigma_xn_pb)
    measured = measured_of(nuclei)
    name = label(nuclei)
    prefix = Path(args.output or f"residues-{name}")
    with tempfile.TemporaryDirectory(prefix="plot-er-") as work:
        work = Path(work)
        script = draw_script(work, name, energies, sigma, measured, model_line(tables, values))
        for terminal, suffix in (("pngcairo size 900,600", "png"), ("svg size 900,600", "svg")):
            target = work / f"picture.{suffix}"
            done = subprocess.run([gnuplot], input=f"set terminal {terminal}\nset output '{target}'\n" + script,
                                  capture_output=True, text=True)
            if done.returncode != 0 or not target.is_file():
                raise Failure("gnuplot: " + (done.stderr.strip().splitlines() or ["failed"])[0])
            final = prefix.with_name(f"{prefix.name}.{suffix}")
            final.parent.mkdir(parents=True, exist_ok=True)
            partial = final.with_name(f".{final.name}.partial")
            partial.write_bytes(target.read_bytes())
            partial.replace(final)
    print(f"plot: wrote {prefix}.png and {prefix}.svg", file=sys.stderr)


def draw_script(work, name, energies, sigma, measured, note):
    shown = sigma[1:7][sigma[1:7] > 0]
    top = shown.max() if len(shown) else 1.0
    floor = max(top * 1e-4, FLOOR_PB)
    points = [p[1] for rows in measured.values() for p in rows]
    if points:
        floor = min(floor, min(points) / 3)
        top = max(top, max(points))
    curve = work / "curves"
    curve.write_text("".join(f"{E:.3f} " + " ".join(f"{sigma[x, i]:.6e}" for x in CHANNELS) + "\n"
                             for i, E in enumerate(energies)))
    plots = []
    for x in CHANNELS:
        colour = f"linecolor {x}"
        if (sigma[x] > floor).any():
            plots.append(f"'{curve}' using 1:(${x + 1} > 0 ? ${x + 1} : NaN) with lines {colour} linewidth 2 "
                         f"title '{x}n'")
        rows = measured.get(x, [])
        data = work / f"measured-{x}"
        data.write_text("".join(f"{E:.3f} {s:.6e} {-0.6 * s:.6e}\n" for E, s, up in rows if not up) + "\n\n"
                        + "".join(f"{E:.3f} {s:.6e} {-0.6 * s:.6e}\n" for E, s, up in rows if up))
        if any(not up for _, _, up in rows):
            plots.append(f"'{data}' index 0 using 1:2 with points {colour} pointtype 7 pointsize 1.2 "
                         f"title '{x}n measured'")
        if any(up for _, _, up in rows):
            plots.append(f"'{data}' index 1 using 1:2:(0):3 with vectors {colour} head filled size screen 0.01,20 "
                         f"title '{x}n upper limit'")
    if not plots:
        plots.append("NaN notitle")
    return "\n".join([
        "set encoding utf8",
        f"set title '{name}: evaporation residues' noenhanced",
        "set xlabel 'E* (MeV)'",
        "set ylabel 'cross section (pb)'",
        "set logscale y",
        f"set yrange [{floor:.3e}:{top * 3:.3e}]",
        f"set xrange [{energies[0]:g}:{energies[-1]:g}]",
        "set grid",
        "set bmargin 5",
        "set key outside right top",
        f"set label 1 '{note}' at screen 0.01,0.015 font ',8' noenhanced",
        "plot " + ", \\\n     ".join(plots),
        "",
    ])


def report(quenrik4, masses=None):
    """The section of docs/validation.md: the shipped parameters' capture model in full, the other beside it."""
    capture, _ = read_parameters()
    studies, _ = compare_captures(quenrik4, masses)
    return report_section(studies[capture], [study for name, study in studies.items() if name != capture])


def parse_arguments(argv):
    parser = OneLineParser(prog="python3 -m quenrik4.residues", description=__doc__.split("\n\n", 2)[2],
                           usage="python3 -m quenrik4.residues [--capture MODEL] [--write FILE]",
                           formatter_class=argparse.RawDescriptionHelpFormatter, add_help=True)
    parser.add_argument("--capture", choices=CAPTURES, help=argparse.SUPPRESS)
    parser.add_argument("--measured", metavar="DIR", default=str(MEASURED), help=argparse.SUPPRESS)
    parser.add_argument("--write", metavar="FILE", help=argparse.SUPPRESS)
    return parser.parse_args(argv)


def main(argv=None):
    args = parse_arguments(argv)
    return _cli.exit_status("residues", lambda: study_and_write(args))


def study_and_write(args):
    _cli.require("numpy", "python3-numpy", "residues")
    _cli.require("scipy.optimize", "python3-scipy", "residues")
    studies, best = compare_captures(_cli.core(), measured=args.measured,
                                     captures=(args.capture,) if args.capture else CAPTURES)
    for capture, study in studies.items():
        for name, values in (("fitted", study.fitted), ("with the damping scale", study.damped),
                             ("chosen", study.chosen)):
            print(f"{capture} capture, {name}: " + ", ".join(f"{key} = {values[key]:.6g}"
                                                          for key in NAMES + ("damping_scale",)))
        for family in study.families():
            for name, judgement in (("leave one out", study.loo), ("damping scale, leave one out", study.damped_loo),
                                    ("start", study.start)):
                f = judgement.figures(family)
                print(f"{capture} capture, {family} {name}: maxima {number(f['maxima'][0])} (rms "
                      f"{number(f['maxima'][1])}, {f['maxima'][2]}), points {number(f['points'][0])} (rms "
                      f"{number(f['points'][1])}, {f['points'][2]})")
        print(f"{capture} capture: leave-one-out medians of hot and cold added {total(study.chosen_loo):.3f}")
    print(f"shipped: the {best} capture")
    if args.write:
        write_atomically(args.write, parameters_text(studies, best, COMMAND))


if __name__ == "__main__":
    sys.exit(main())
