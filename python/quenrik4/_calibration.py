"""The calibrated capture's parameters, fitted on the measured sets, and what
they miss: leave-one-reaction-out figures per family and region, and the band
those misses make around sigma (docs/model.md, section 10).

The fitted parameters and the band table live in data/ (PARAMETERS_FILE,
BANDS_FILE); fit_and_write() makes both, and `tools/validate --calibrate`
calls it.
"""

import math
from pathlib import Path

from . import _tables
from ._cli import BadInput

PARAMETERS_FILE = "calibrated-capture.txt"
BANDS_FILE = "calibrated-bands.txt"
NAMES = ("shift_slope", "compression_slope", "z0", "width_slope")
# Not fitted: between the light sets (z <= 155) and the heavy capture sets (z >= 172).
Z0 = 160.0
HEAVY = 1600  # Z1 Z2 from which a set belongs to the heavy family
FAMILIES = ("light", "heavy")
REGIONS = ("below", "near", "above")
NEAR = (0.98, 1.04)  # Ecm / VBass, as tools/validate's regions
# What the model computes; the others are parts of capture, lower bounds.
HEADLINE = ("capture", "fusion", "fission")
# The fit's box: a in MeV per unit of z, c and b per unit of z. b's limits keep the
# width factor below 3.7 at the largest z measured (253, 64Ni + 238U), under the
# library's 4.
BOUNDS = ((-0.15, 0.15), (0.0, 0.05), (-0.014, 0.014))
# The width slope changes the folds themselves: each orientation's curve is
# tabulated again at these b, its change from b = 0 on a coarser grid (the
# folds of 1024 orientations cost seconds per energy grid), and both are
# interpolated by cubics (four nodes) in b and in E.
WIDTHS = tuple(-0.014 + 0.0035 * k for k in range(9))
COARSE = 2.0
# Tabulation of each orientation's curve, ln(sigma E) cubic between points:
# step (MeV; 1e-3 in log10 near the barrier), and a margin beyond the reach
# of the largest shift the box allows: |a| Δz plus the compression's pull, at
# most an orientation's distance from the mean (41 MeV for 64Ni + 238U).
STEP = 0.5
MARGIN = 2.0
BAND = (0.16, 0.84)  # quantiles of the left-out log10 residuals: a 68 % band
TINY = 1e-300


def family(nuclei):
    return "heavy" if nuclei[1] * nuclei[3] >= HEAVY else "light"


def region_of(scaled):
    """below, near or above for Ecm / VBass."""
    return "below" if scaled < NEAR[0] else "near" if scaled <= NEAR[1] else "above"


def fields_of(path):
    """(line, its fields before any '#') for every line of a file; BadInput when unreadable."""
    try:
        lines = path.read_text().splitlines()
    except OSError as error:
        raise BadInput(f"{path}: {error.strerror}") from None
    return [(line, line.split("#", 1)[0].split()) for line in lines]


def read_parameters(path=None):
    """{name: value} from the parameters file (the shipped one by default); BadInput when unreadable."""
    path = Path(path) if path else _tables.shipped(PARAMETERS_FILE)
    values = {}
    for _, fields in fields_of(path):
        if len(fields) == 2 and fields[0] in NAMES:
            try:
                values[fields[0]] = float(fields[1])
            except ValueError:
                raise BadInput(f"{path}: {fields[0]} is not a number: {fields[1]}") from None
    if set(values) != set(NAMES):
        raise BadInput(f"{path}: expected the values of " + ", ".join(NAMES))
    return values


def read_bands(path=None):
    """{(family, region): (lo, hi)} in log10 from the band table (the shipped one by default)."""
    path = Path(path) if path else _tables.shipped(BANDS_FILE)
    bands = {}
    for line, fields in fields_of(path):
        if not fields:
            continue
        try:
            if len(fields) != 5 or fields[0] not in FAMILIES or fields[1] not in REGIONS:
                raise ValueError
            bands[(fields[0], fields[1])] = (float(fields[2]), float(fields[3]))
        except ValueError:
            raise BadInput(f"{path}: expected lines 'family region lo hi sets': {line}") from None
    if len(bands) != len(FAMILIES) * len(REGIONS):
        raise BadInput(f"{path}: expected a line for every family and region")
    return bands


def band_factors(nuclei, E, VBass, bands=None):
    """(lo, hi): the factors on sigma at the energies E (MeV) that make the 68 % band. A residual r =
    log10(calc/measured) puts the measured value at sigma 10^-r: the band is sigma 10^-hi to sigma 10^-lo."""
    import numpy as np

    bands = bands or read_bands()
    E = np.asarray(E, dtype=float)
    lo, hi = np.empty(E.shape), np.empty(E.shape)
    fam = family(nuclei)
    for k, scaled in np.ndenumerate(E / VBass):
        b = bands[(fam, region_of(scaled))]
        lo[k], hi[k] = 10.0 ** -b[1], 10.0 ** -b[0]
    return lo, hi


class Curves:
    """One set's orientations, each curve tabulated without a shift at every
    width slope of `widths`: with a shift ΔB_i of orientation i's whole
    distribution its cross section is sigma_i(E - ΔB_i) (E - ΔB_i)/E, so that
    every parameter is evaluated from these tables."""

    def __init__(self, quenrik4, data, barriers, masses, VBass, widths=(0.0,)):
        import numpy as np

        self.data, self.VBass = data, VBass
        self.nuclei = data.nuclei
        self.z = quenrik4.coulomb_parameter(*data.nuclei)
        self.compared = data.sigma > 0
        self.E = data.E[self.compared]
        self.log_measured = np.log10(data.sigma[self.compared])
        self.regions = np.array([region_of(e / VBass) for e in self.E])
        self.result = quenrik4.capture_calibrated(*data.nuclei, barriers=barriers, masses=masses, shift_slope=0.0,
                                                  width_slope=0.0, z0=Z0, compression_slope=0.0, grid=False)
        self.reduced = np.log10(np.maximum(self.result.sigma_at(self.E), TINY))
        self.corrected = self.z > Z0
        if not self.corrected:
            return
        o = self.result.orientations
        used = np.isfinite(o[:, 3:6]).all(axis=1) & np.isfinite(o[:, 6:8]).all(axis=1)
        self.B0 = o[used, 4]
        B0_mean = float(o[used, 2] @ self.B0 / o[used, 2].sum())
        reach = max(map(abs, BOUNDS[0])) * (self.z - Z0) + float(np.abs(self.B0 - B0_mean).max()) + MARGIN
        self.grid = np.arange(self.E.min() - reach, self.E.max() + reach, STEP)
        weights, self.log_sigma = self.tabulated(self.result, self.grid)
        if len(weights) != len(self.B0):
            raise BadInput(f"{data.path}: the orientations used do not match the table's rows")
        self.weights = weights / weights.sum()
        self.B0_mean = float(self.weights @ self.B0)
        self.widths = np.asarray(widths, dtype=float)
        if len(self.widths) > 1:
            self.coarse = np.arange(self.grid[0] - COARSE, self.grid[-1] + 2 * COARSE, COARSE)
            tables = [self.tabulated(quenrik4.capture_calibrated(
                *data.nuclei, barriers=barriers, masses=masses, shift_slope=0.0, width_slope=float(b), z0=Z0,
                compression_slope=0.0, grid=False), self.coarse)[1] for b in self.widths]
            self.changes = np.array(tables) - tables[int(np.argmin(np.abs(self.widths)))]

    @staticmethod
    def tabulated(result, energies):
        """(weights, ln(sigma E) per orientation and energy): the 1/E then is exact."""
        import numpy as np

        weights, sigma = result.orientation_sigma_at(energies)
        return weights, np.log(np.maximum(sigma * energies, TINY))

    def width_change(self, b, moved):
        """The change of ln(sigma E) per orientation at the energies moved (orientations x energies) from
        b = 0 to b: cubic in b through the four nearest tabulated slopes, cubic in E through four coarse points."""
        import numpy as np

        first_b, in_b = cubic_nodes(b, self.widths[0], self.widths[1] - self.widths[0], len(self.widths))
        first_E, in_E = cubic_nodes(moved, self.coarse[0], COARSE, len(self.coarse))
        rows = np.arange(moved.shape[0])[:, np.newaxis]
        table = sum(w * self.changes[first_b + j] for j, w in enumerate(in_b))
        return sum(w * table[rows, first_E + j] for j, w in enumerate(in_E))

    def log10_calc(self, a, c, b=0.0):
        """log10 sigma at the measured energies with the slopes a, c and b."""
        import numpy as np

        if not self.corrected:
            return self.reduced
        excess = self.z - Z0
        shifts = a * excess + min(1.0, c * excess) * (self.B0_mean - self.B0)
        moved = self.E[np.newaxis, :] - shifts[:, np.newaxis]
        first, weights = cubic_nodes(moved, self.grid[0], STEP, len(self.grid))
        rows = np.arange(len(self.B0))[:, np.newaxis]
        log_sigma_E = sum(w * self.log_sigma[rows, first + j] for j, w in enumerate(weights))
        if b != 0.0:
            log_sigma_E = log_sigma_E + self.width_change(b, moved)
        sigma = (self.weights @ np.exp(log_sigma_E)) / self.E
        return np.log10(np.maximum(sigma, TINY))

    def residuals(self, a, c, b=0.0):
        return self.log10_calc(a, c, b) - self.log_measured

    def loss(self, a, c, b=0.0):
        """The sum over its regions of the mean |log10(calc/measured)|."""
        import numpy as np

        r = np.abs(self.residuals(a, c, b))
        return sum(float(r[self.regions == name].mean()) for name in REGIONS if (self.regions == name).any())


def cubic_nodes(x, first, step, count):
    """(index of the first of four uniform nodes around x, [their Lagrange weights]); x a number or an array."""
    import numpy as np

    u = (np.asarray(x, dtype=float) - first) / step
    k = np.clip(np.floor(u).astype(int) - 1, 0, count - 4)
    s = np.clip(u - k, 0.0, 3.0)
    return k, [-(s - 1) * (s - 2) * (s - 3) / 6, s * (s - 2) * (s - 3) / 2, -s * (s - 1) * (s - 3) / 2,
               s * (s - 1) * (s - 2) / 6]


def start_grid():
    """The points (a, c, b) the fit starts from the best of."""
    import numpy as np

    return [(a, c, b) for a in np.arange(-0.14, 0.1401, 0.02) for c in np.arange(0.0, 0.0401, 0.005)
            for b in WIDTHS]


def fit(curves, grid_losses):
    """(a, c, b) minimising the summed loss of the curves: the best point of start_grid, then Nelder–Mead.
    grid_losses: {id(curve): its loss at every point of start_grid}, made once for the fits that share the
    curves."""
    import numpy as np
    from scipy.optimize import minimize

    moved = [cv for cv in curves if cv.corrected]
    if not moved:
        return 0.0, 0.0, 0.0  # nothing to learn from: the uncorrected average

    def total(x):
        if not all(lo <= v <= hi for v, (lo, hi) in zip(x, BOUNDS)):
            return 1e9  # outside the box, beyond the tabulated curves
        return sum(cv.loss(*x) for cv in moved)

    grid = start_grid()
    start = np.array(grid[int(np.argmin(sum(grid_losses[id(cv)] for cv in moved)))])
    steps = np.diag((0.02, 0.005, 0.0035))
    r = minimize(total, start, method="Nelder-Mead",
                 options=dict(xatol=1e-4, fatol=1e-4, initial_simplex=np.vstack([start, start + steps])))
    a, c, b = (float(v) for v in r.x)
    return a, c, b


def leave_one_out(curves):
    """The fit on all curves, and for every reaction the left-out fit's residuals:
    (params, {reaction nuclei: (a, c, b)}, [residuals per curve])."""
    import numpy as np

    grid = start_grid()
    losses = {id(cv): np.array([cv.loss(*point) for point in grid]) for cv in curves if cv.corrected}
    full = fit(curves, losses)
    reactions = sorted({cv.nuclei for cv in curves if cv.corrected})
    folds = {r: fit([cv for cv in curves if cv.nuclei != r], losses) for r in reactions}
    residuals = [cv.residuals(*folds.get(cv.nuclei, full)) for cv in curves]
    return full, folds, residuals


def weighted_quantile(values, weights, q):
    import numpy as np

    order = np.argsort(values)
    v, w = np.asarray(values)[order], np.asarray(weights)[order]
    cumulative = (np.cumsum(w) - 0.5 * w) / w.sum()
    return float(np.interp(q, cumulative, v))


def bands_of(curves, residuals):
    """{(family, region): (lo, hi, sets)}: the quantiles BAND of the left-out residuals, each set weighing
    alike within a region (a point of a set with n points there weighs 1/n)."""
    import numpy as np

    out = {}
    for fam in FAMILIES:
        for name in REGIONS:
            values, weights, sets = [], [], 0
            for cv, r in zip(curves, residuals):
                inside = cv.regions == name
                if family(cv.nuclei) != fam or not inside.any():
                    continue
                values.append(r[inside])
                weights.append(np.full(inside.sum(), 1.0 / inside.sum()))
                sets += 1
            if sets:
                v, w = np.concatenate(values), np.concatenate(weights)
                out[(fam, name)] = (weighted_quantile(v, w, BAND[0]), weighted_quantile(v, w, BAND[1]), sets)
            else:
                out[(fam, name)] = (0.0, 0.0, 0)
    return out


def parameters_text(full, used, command):
    a, c, b = full
    lines = ["# The calibrated capture's parameters (docs/model.md, section 10), fitted with the",
             "# package's own code (scipy's Nelder-Mead from the best point of a grid) to the",
             "# measured sets that measure capture itself (quantity capture, fusion, fission),",
             "# minimising per set the sum over the regions below / near / above of the mean",
             "# |log10(calc/measured)|; only the sets above z0 depend on them:",
             *(f"#   {name}" for name in used),
             f"# made by: {command}",
             "# The test regenerates them to 1e-3 relative.",
             f"shift_slope {a:.6g}        # a, MeV per unit of z above z0",
             f"compression_slope {c:.6g}  # c, per unit of z above z0 (kappa = min(1, c (z - z0)))",
             f"z0 {Z0:g}                  # not fitted",
             f"width_slope {b:.6g}        # b, per unit of z above z0 (widths times exp(-b (z - z0)))"]
    return "\n".join(lines) + "\n"


def bands_text(bands, command):
    lines = ["# The 68 % band around the calibrated capture's sigma: per family (light Z1 Z2 < 1600,",
             "# heavy >= 1600) and region of Ecm / VBass (below < 0.98 <= near <= 1.04 < above), the",
             "# 16th and 84th percentiles of log10(calc/measured) left one reaction out, every set",
             "# weighing alike. sigma_lo = sigma 10^-hi, sigma_hi = sigma 10^-lo: the spread of the",
             "# model's misses on the measured systems, not a propagated parameter error.",
             f"# made by: {command}",
             "# family region lo hi sets"]
    for (fam, name), (lo, hi, sets) in bands.items():
        lines.append(f"{fam} {name} {lo:.3f} {hi:.3f} {sets}")
    return "\n".join(lines) + "\n"


def median(values):
    import numpy as np

    return float(np.median(values)) if len(values) else math.nan


def prepare(quenrik4, sets, barriers, masses, VBass):
    """Curves of every set the orientation table has, tabulated at the width slopes WIDTHS; VBass(data) the
    set's Bass barrier (MeV)."""
    curves = []
    for data in sets:
        try:
            curves.append(Curves(quenrik4, data, barriers, masses, VBass(data), WIDTHS))
        except quenrik4.CaptureError:
            pass  # a reaction the orientation table lacks: validate lists it
    return curves


def run(curves):
    """Fit on the headline sets, leave each reaction out, and apply every fold to the lower bounds too:
    (params, folds, {set path: left-out residuals}, bands)."""
    headline = [cv for cv in curves if cv.data.quantity in HEADLINE]
    full, folds, residuals = leave_one_out(headline)
    by_path = {cv.data.path: r for cv, r in zip(headline, residuals)}
    for cv in curves:
        if cv.data.path not in by_path:
            by_path[cv.data.path] = cv.residuals(*folds.get(cv.nuclei, full))
    return full, folds, by_path, bands_of(headline, residuals)


def family_figures(entries):
    """entries: [(data, regions, residuals)]. {family: {region: (median |log10|, signed median, sets)}}:
    medians over the sets of each set's medians in the region."""
    import numpy as np

    out = {}
    for fam in FAMILIES:
        out[fam] = {}
        for name in REGIONS:
            absolute, signed = [], []
            for data, regions, r in entries:
                inside = regions == name
                if family(data.nuclei) == fam and inside.any():
                    absolute.append(float(np.median(np.abs(r[inside]))))
                    signed.append(float(np.median(r[inside])))
            out[fam][name] = (median(absolute), median(signed), len(absolute))
    return out


def model_residuals(records, regions_of):
    """[(data, regions, log10(calc/measured))] of the validate records that have a model."""
    import numpy as np

    out = []
    for record in records:
        data, result = record["data"], record["result"]
        if result is None:
            continue
        compared = data.sigma > 0
        E = data.E[compared]
        with np.errstate(divide="ignore"):
            r = np.log10(np.maximum(np.asarray(result.sigma_at(E), dtype=float), TINY)) - np.log10(data.sigma[compared])
        out.append((data, regions_of(record), r))
    return out
