"""The least-squares fit of a model's free parameters within their bounds,
with the covariance at the minimum and the reasons a fit is no measurement."""

import math

try:
    import numpy as np
except ImportError:
    np = None  # the tools' --help needs no numpy; a run asks for it first (_cli.require)

from . import _cli
from ._cli import BadInput, Failure
from ._model import SHIFT, UNITS, Model


class Fit:
    def __init__(self, model, points, solution, bounds):
        self.model, self.points = model, points
        self.free = model.free
        self.bounds = {name: bounds[name] for name in self.free}
        self.best = model.values(solution.x)
        self.residuals = solution.fun
        self.chi2 = float(solution.fun @ solution.fun)
        self.ndf = len(points) - len(self.free)
        self.converged = solution.status > 0
        self.message = solution.message
        self.covariance = covariance(solution.jac)
        variances = np.diag(self.covariance)
        self.errors = dict(zip(self.free, np.sqrt(variances)))
        self.scale = math.sqrt(self.chi2 / self.ndf)
        with np.errstate(invalid="ignore", divide="ignore"):
            self.correlation = self.covariance / np.sqrt(np.outer(variances, variances))
        self.on_bound = {}
        for name, active in zip(self.free, solution.active_mask):
            low, high = self.bounds[name]
            # The box method leaves a parameter exactly on a bound it stops at;
            # the margin also catches one that stopped a rounding step short.
            margin = 1e-6 * (high - low)
            if active < 0 or self.best[name] <= low + margin:
                self.on_bound[name] = "lower"
            elif active > 0 or self.best[name] >= high - margin:
                self.on_bound[name] = "upper"

    @property
    def singular(self):
        return not np.isfinite(self.covariance).all()

    def failures(self):
        """Why the best values are no measurement of the parameters; empty for a good fit."""
        reasons = [f"{name} = {self.best[name]:.4f}{' ' * bool(UNITS[name])}{UNITS[name]} is on its {side} bound "
                   f"({self.bounds[name][0 if side == 'lower' else 1]:g}{' ' * bool(UNITS[name])}{UNITS[name]})"
                   for name, side in self.on_bound.items()]
        if self.singular:
            reasons.append("the data do not determine " + " and ".join(self.free) + " (the covariance is singular)")
        return reasons


def covariance(jacobian):
    """(J^T J)^-1, or infinite where the data do not fix a combination of parameters."""
    _, s, Vt = np.linalg.svd(jacobian, full_matrices=False)
    if s[-1] <= np.finfo(float).eps * max(jacobian.shape) * s[0]:
        return np.full((len(s), len(s)), np.inf)
    return (Vt.T / s ** 2) @ Vt


def default_bounds(name, start, reaction, mean_B0=None):
    """(lower, upper) of a free parameter unless --bounds says otherwise.

    hw0: 1 to 8 MeV, wider than the curvatures of heavy-ion barriers from light
    to superheavy systems (the shipped table: 2.6 to 5.6 MeV). R0: 0.8 to 1.4
    times the touching distance 1.2 (A1^1/3 + A2^1/3) fm. B0: 25 % either side
    of its start, further than measured barriers lie from the table's; the
    shift dB0 as far, 25 % of the orientations' mean B0. beta2: 0.02 to 0.5,
    deformed (the generator takes |beta2| < 0.01 as spherical) up to beyond
    the largest calculated ground-state deformations of heavy nuclei.
    """
    if name == SHIFT:
        return -0.25 * mean_B0, 0.25 * mean_B0
    if name == "beta2":
        return 0.02, 0.5
    if name == "hw0":
        return _cli.core().PLAUSIBLE["hw0"]
    if name == "R0":
        quenrik4 = _cli.core()
        touching = quenrik4.touching_distance(reaction.A1, reaction.A2)
        low, high = quenrik4.PLAUSIBLE["R0_per_touching_distance"]
        return low * touching, high * touching
    return 0.75 * start, 1.25 * start


def parameter_bounds(given, free, start, reaction, mean_B0=None):
    """The bounds of the free parameters: the defaults, with --bounds' ends put in."""
    bounds = {}
    for name in free:
        chosen = given.get(name, (None, None))
        low, high = (default if end is None else end
                     for default, end in zip(default_bounds(name, start[name], reaction, mean_B0), chosen))
        unit = UNITS[name]
        if not low < high:
            raise BadInput(f"the bounds of {name}, {low:g} to {high:g} {unit}, leave no room: give both ends "
                           f"in --bounds {name}=LOW:HIGH")
        if not low < start[name] < high:
            raise BadInput(f"the starting {name} = {start[name]:.4f} {unit} is not inside its bounds, {low:g} to "
                           f"{high:g} {unit}: give " + ("" if name == SHIFT else f"--{name} or ")
                           + f"--bounds {name}=LOW:HIGH" + (" around 0" if name == SHIFT else ""))
        bounds[name] = (low, high)
    return bounds


def fit(quenrik4, reaction, points, masses, start, free, bounds, max_evaluations=100):
    return fit_model(Model(quenrik4, reaction, masses, start, free), points, bounds, max_evaluations)


def fit_model(model, points, bounds, max_evaluations=100):
    from scipy.optimize import least_squares

    free, start = model.free, model.start
    x0 = np.array([start[name] for name in free])
    # The box method suits bounds that are simple limits; it took the fewest
    # model evaluations on the synthetic data (about 25 for two parameters).
    lower, upper = (np.array([bounds[name][k] for name in free]) for k in (0, 1))
    try:
        solution = least_squares(model.residuals, x0, args=(points,), method="dogbox", bounds=(lower, upper),
                                 xtol=1e-10, ftol=1e-10, gtol=1e-10, max_nfev=max_evaluations,
                                 diff_step=model.diff_step)
    except ValueError as error:
        raise Failure(f"the fit failed: {error}") from None
    return Fit(model, points, solution, bounds)
