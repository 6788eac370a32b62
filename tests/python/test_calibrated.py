"""capture_calibrated from Python: no correction is the reduced average, the shift moves the curve, refusals."""

import math
import os

import numpy as np
import pytest

import quenrik4

DATA = os.environ["QUENRIK4_DATA_DIR"]
ORIENTED = os.path.join(DATA, "oriented-barriers.txt")
MASSES = os.path.join(DATA, "Mexcess.WS4")
ENERGIES = np.array([175.0, 180.0, 190.0, 200.0, 230.0])


@pytest.fixture(scope="module")
def tables():
    return dict(barriers=quenrik4.OrientedBarrierTable(ORIENTED), masses=quenrik4.MassTable(MASSES))


@pytest.mark.parametrize("reaction, parameters", [
    ((48, 20, 238, 92), {}),
    ((16, 8, 238, 92), dict(shift_slope=0.3, width_slope=0.02)),  # z = 84, below z0
])
def test_no_correction_is_the_reduced_average(tables, reaction, parameters):
    calibrated = quenrik4.capture_calibrated(*reaction, **tables, **parameters, grid=False)
    plain = quenrik4.capture_oriented(*reaction, **tables, grid=False)
    assert calibrated.distribution == "reduced"
    assert np.array_equal(calibrated.sigma_at(ENERGIES), plain.sigma_at(ENERGIES))
    assert calibrated.mean_barrier == plain.mean_barrier


def test_the_shift_moves_the_curve_and_the_arguments_reach_it(tables):
    reaction = (48, 20, 238, 92)
    z = quenrik4.coulomb_parameter(*reaction)
    assert math.isclose(z, 20 * 92 / (48 ** (1 / 3) + 238 ** (1 / 3)))
    shift, width_factor = quenrik4.calibration(*reaction, shift_slope=0.1, z0=150.0)
    assert math.isclose(shift, 0.1 * (z - 150.0)) and width_factor == 1.0
    assert quenrik4.calibration(*reaction, width_slope=0.01, z0=150.0) == (0.0, math.exp(-0.01 * (z - 150.0)))
    calibrated = quenrik4.capture_calibrated(*reaction, **tables, shift_slope=0.1, z0=150.0)
    plain = quenrik4.capture_oriented(*reaction, **tables, grid=False)
    moved = ENERGIES - shift
    np.testing.assert_allclose(calibrated.sigma_at(ENERGIES) * ENERGIES, plain.sigma_at(moved) * moved, rtol=1e-10)
    assert calibrated.sigma.size == calibrated.energies.size > 0


@pytest.mark.parametrize("arguments, message", [
    (dict(shift_slope=float("nan")), "calibration parameters must be finite"),
    (dict(width_slope=-0.06), "widens the barrier distribution more than fourfold"),
    (dict(barriers=os.path.join(DATA, "no-such-table.txt")), "cannot read the orientation table"),
    (dict(masses=os.path.join(DATA, "no-such-masses.txt")), "no-such-masses.txt"),
])
def test_refusals(arguments, message):
    given = dict(barriers=ORIENTED, masses=MASSES) | arguments
    with pytest.raises(quenrik4.CaptureError, match=message):
        quenrik4.capture_calibrated(48, 20, 238, 92, **given)
