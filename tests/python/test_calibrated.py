"""capture_calibrated from Python: no correction is the reduced average, the shift moves the curve, the
shipped parameters and band fill in what is not given, refusals."""

import math
import os

import numpy as np
import pytest

import quenrik4
from quenrik4._cli import BadInput

DATA = os.environ["QUENRIK4_DATA_DIR"]
ORIENTED = os.path.join(DATA, "oriented-barriers.txt")
MASSES = os.path.join(DATA, "Mexcess.WS4")
ENERGIES = np.array([175.0, 180.0, 190.0, 200.0, 230.0])


@pytest.fixture(scope="module")
def tables():
    return dict(barriers=quenrik4.OrientedBarrierTable(ORIENTED), masses=quenrik4.MassTable(MASSES))


@pytest.mark.parametrize("reaction, parameters", [
    ((48, 20, 238, 92), dict(shift_slope=0.0, width_slope=0.0, compression_slope=0.0)),
    ((16, 8, 238, 92), dict(shift_slope=0.3, width_slope=0.02, compression_slope=0.01)),  # z = 84, below z0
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
    shift, width_factor, compression = quenrik4.calibration(*reaction, shift_slope=0.1, z0=150.0)
    assert math.isclose(shift, 0.1 * (z - 150.0)) and width_factor == 1.0 and compression == 0.0
    assert quenrik4.calibration(*reaction, width_slope=0.01, z0=150.0) == (0.0, math.exp(-0.01 * (z - 150.0)), 0.0)
    assert quenrik4.calibration(*reaction, compression_slope=0.01, z0=150.0)[2] == 0.01 * (z - 150.0)
    calibrated = quenrik4.capture_calibrated(*reaction, **tables, shift_slope=0.1, z0=150.0, width_slope=0.0,
                                             compression_slope=0.0)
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


def test_what_is_not_given_comes_from_the_shipped_tables_and_parameters(tables):
    from quenrik4 import _calibration

    shipped = _calibration.read_parameters()
    explicit = quenrik4.capture_calibrated(48, 20, 238, 92, **tables, grid=False, **shipped)
    assert np.array_equal(quenrik4.capture_calibrated(48, 20, 238, 92, grid=False).sigma_at(ENERGIES),
                          explicit.sigma_at(ENERGIES))
    given = quenrik4.capture_calibrated(48, 20, 238, 92, **tables, grid=False, shift_slope=0.05)
    assert np.array_equal(given.sigma_at(ENERGIES),
                          quenrik4.capture_calibrated(48, 20, 238, 92, **tables, grid=False,
                                                      **(shipped | dict(shift_slope=0.05))).sigma_at(ENERGIES))


def test_the_band_lies_where_the_measured_values_fell(tmp_path):
    # A model too high by 10^0.3 on the measured systems below the barrier puts them below sigma there.
    bands = tmp_path / "bands.txt"
    bands.write_text("".join(f"{family} {region} {0.2 if region == 'below' else -0.1} "
                             f"{0.4 if region == 'below' else 0.1} 3\n"
                             for family in ("light", "heavy") for region in ("below", "near", "above")))
    result = quenrik4.capture_calibrated(48, 20, 208, 82, grid=False)
    VBass = quenrik4.capture(48, 20, 208, 82, masses=MASSES, R0=10.0, B0=100.0, hw0=4.0, Bcap=10.0).VBass
    E = np.array([0.9, 1.0, 1.2]) * VBass
    sigma, lo, hi = quenrik4.calibrated_band(result, E, bands=bands)
    np.testing.assert_allclose(lo / sigma, [10 ** -0.4, 10 ** -0.1, 10 ** -0.1])
    np.testing.assert_allclose(hi / sigma, [10 ** -0.2, 10 ** 0.1, 10 ** 0.1])
    bands.write_text("light below 0 1 3\n")
    with pytest.raises(BadInput, match="a line for every family and region"):
        quenrik4.calibrated_band(result, E, bands=bands)


def test_the_fits_tabulated_curves_are_the_librarys_calculation(tables):
    # The fit moves each orientation's tabulated curve, at tabulated width slopes, instead of calling the
    # library: the same cross section.
    from quenrik4 import _calibration

    class Data:
        nuclei = (48, 20, 238, 92)
        E = np.array([176.0, 181.0, 186.0, 195.0, 210.0])
        sigma = np.ones(5)
        path = "48Ca + 238U"

    curves = _calibration.Curves(quenrik4, Data, tables["barriers"], tables["masses"], 190.0, _calibration.WIDTHS)
    # b on a tabulated slope, between two, and at the box's edges.
    for a, c, b in [(0.0, 0.0, 0.0), (0.1, 0.02, 0.0), (-0.1, 0.04, 0.0), (0.0, 0.0, -0.014), (-0.03, 0.01, -0.0125),
                    (0.05, 0.005, 0.0052), (-0.15, 0.05, 0.014)]:
        library = quenrik4.capture_calibrated(*Data.nuclei, **tables, grid=False, shift_slope=a, width_slope=b,
                                              z0=_calibration.Z0, compression_slope=c)
        np.testing.assert_allclose(curves.log10_calc(a, c, b), np.log10(library.sigma_at(Data.E)), atol=4e-3,
                                   err_msg=f"a = {a}, c = {c}, b = {b}")
