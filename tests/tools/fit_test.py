"""tools/fit: the fit finds the parameters that made the data, its errors mean
what they say, and bad input is refused cleanly.

Run with /usr/bin/python3 -m pytest, the quenrik4 module on PYTHONPATH (CTest
sets it to the build folder's python/). The fit reads the reaction with the
library's parser, so every test that runs it skips when the module is not built.
"""

import functools
import os
import re
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest
from conftest import run_tool, script
from quenrik4 import _fitting, _measured, _model, _reaction

ROOT = Path(__file__).resolve().parents[2]
FIT = ROOT / "tools" / "fit"
EXAMPLE = ROOT / "data" / "examples" / "synthetic-48Ca-208Pb.dat"
REACTION = ("48", "20", "208", "82")


synthetic = script(ROOT / "data" / "examples" / "make-synthetic")


run_fit = functools.partial(run_tool, FIT)


def model_points(capture, truth, energies, relative_error, seed):
    """make-synthetic's points of capture at truth; noise-free with 10 % errors when relative_error is 0."""
    E, sigma, d_sigma = synthetic.synthetic_points(capture, truth, energies, relative_error, seed)
    if relative_error == 0.0:
        d_sigma = synthetic.RELATIVE_ERROR * sigma
    return _measured.Points(E, sigma, d_sigma, np.zeros_like(E))


def points_from_model(masses, quenrik4, truth, relative_error, seed):
    def capture(**values):
        return quenrik4.capture(48, 20, 208, 82, masses=masses, **values)

    return model_points(capture, truth, synthetic.ENERGIES, relative_error, seed)


START = dict(synthetic.TRUTH, B0=183.7664, hw0=3.4930)


def bounds(start, free):
    return _fitting.parameter_bounds({}, free, start, _reaction.Reaction(48, 20, 208, 82))


def test_pulls_of_B0_and_hw0_over_20_seeds(quenrik4, masses):
    pulls = {"B0": [], "hw0": []}
    for seed in range(1, 21):
        points = points_from_model(masses, quenrik4, synthetic.TRUTH, synthetic.RELATIVE_ERROR, seed)
        result = _fitting.fit(quenrik4, _reaction.Reaction(48, 20, 208, 82), points, masses, START, ["B0", "hw0"],
                         bounds(START, ["B0", "hw0"]))
        assert result.converged, (seed, result.message)
        for name, pull in pulls.items():
            pull.append((result.best[name] - synthetic.TRUTH[name]) / result.errors[name])
    for name, pull in pulls.items():
        pull = np.array(pull)
        # For 20 draws of a unit Gaussian: mean 0 +- 0.22, width 1 +- 0.16,
        # 13.6 +- 2.1 within one error; the bounds are about three of those.
        assert abs(pull.mean()) < 0.7, (name, pull)
        assert 0.55 < pull.std(ddof=1) < 1.5, (name, pull)
        assert 8 <= np.count_nonzero(abs(pull) < 1.0) <= 19, (name, pull)


@pytest.mark.parametrize("free", [["B0"], ["B0", "hw0"], ["B0", "hw0", "R0"]])
def test_noise_free_data_give_back_the_truth(quenrik4, masses, free):
    points = points_from_model(masses, quenrik4, synthetic.TRUTH, 0.0, 1)
    start = dict(START, R0=12.0) if "R0" in free else dict(START, hw0=synthetic.TRUTH["hw0"])
    result = _fitting.fit(quenrik4, _reaction.Reaction(48, 20, 208, 82), points, masses, start, free, bounds(start, free))
    assert result.converged, result.message
    for name in free:
        assert abs(result.best[name] - synthetic.TRUTH[name]) < 1e-4, (name, result.best)
    assert result.chi2 < 1e-12


def test_energy_errors_widen_each_point_by_the_model_slope(quenrik4, masses):
    points = points_from_model(masses, quenrik4, synthetic.TRUTH, synthetic.RELATIVE_ERROR, 5)
    points.d_E[:] = 0.5
    model = _model.Model(quenrik4, _reaction.Reaction(48, 20, 208, 82), masses, synthetic.TRUTH, ["B0"])
    residuals = model.residuals([synthetic.TRUTH["B0"]], points)

    result = quenrik4.capture(48, 20, 208, 82, masses=masses, **synthetic.TRUTH)
    slope = (result.sigma_at(points.E + 0.02) - result.sigma_at(points.E - 0.02)) / 0.04
    expected = (points.sigma - result.sigma_at(points.E)) / np.hypot(points.d_sigma, 0.5 * slope)
    np.testing.assert_allclose(residuals, expected, rtol=1e-3)


def test_the_example_end_to_end(quenrik4, tmp_path):
    status, out, err = run_fit(tmp_path, "--free", "B0,hw0", EXAMPLE, *REACTION)
    assert status == 0, err
    assert "fit of B0, hw0 for 48Ca + 208Pb: 21 points" in out
    assert "chi2/ndf = " in out and "correlation matrix:" in out
    rows = {line.split()[0]: line.split() for line in out.splitlines() if line.startswith(("B0 (", "hw0 ("))}
    best = {name: float(rows[name][3]) for name in ("B0", "hw0")}
    errors = {name: float(rows[name][4]) for name in ("B0", "hw0")}
    for name in best:
        assert abs(best[name] - synthetic.TRUTH[name]) < 3 * errors[name], (name, best, errors)

    # The record, appended to a copy of the table, is what the program then finds.
    record = out.rstrip("\n").splitlines()[-1]
    assert len(record.split()) == 9
    table = tmp_path / "ETF2_SkM.txt"
    table.write_text(record + "\n")
    R0, B0, hw0, Bcap = quenrik4.BarrierTable(str(table)).lookup(48, 20, 208, 82)
    assert (B0, hw0) == pytest.approx((best["B0"], best["hw0"]), abs=5e-5)
    assert (R0, Bcap) == pytest.approx((12.0571, 6.6918), abs=2e-4)

    png, svg = tmp_path / f"{EXAMPLE.stem}-fit.png", tmp_path / f"{EXAMPLE.stem}-fit.svg"
    if "gnuplot not found" in err:
        pytest.skip("gnuplot is not installed (Debian: apt-get install gnuplot-nox)")
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and png.stat().st_size > 10_000
    text = svg.read_text()
    assert "<svg" in text and "48Ca + 208Pb" in text and "fitted model" in text and "(data - fit) / error" in text
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([png.name, svg.name, table.name])


def test_the_example_is_what_its_script_makes(quenrik4):
    done = subprocess.run([sys.executable, ROOT / "data" / "examples" / "make-synthetic"], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout == EXAMPLE.read_text()


def test_laboratory_energies_fit_like_their_centre_of_mass_values(quenrik4, tmp_path):
    lab = tmp_path / "lab.dat"
    rows = []
    for line in EXAMPLE.read_text().splitlines():
        if line.startswith("#"):
            continue
        E, sigma, d_sigma = line.split()
        rows.append(f"{float(E) * (48 + 208) / 208!r}, {sigma}, {d_sigma}")
    lab.write_text("\n".join(rows) + "\n")
    outputs = [run_fit(tmp_path, "--no-pictures", *extra, data, *REACTION)
               for extra, data in (([], EXAMPLE), (["--lab"], lab))]
    for status, _, err in outputs:
        assert status == 0, err
    record = [out.rstrip("\n").splitlines()[-1] for _, out, _ in outputs]
    assert record[0] == record[1]


def test_starting_values_when_the_table_lacks_the_reaction(quenrik4, tmp_path):
    table = tmp_path / "ETF2_SkM.txt"
    table.write_text("  16    8  208   82    11.0958    79.3787    -4.9892     8.2434    57.8902\n")
    given = ["--R0", "12.2388", "--B0", "180", "--hw0", "4.5", "--Bcap", "17.2784"]
    status, out, err = run_fit(tmp_path, "--no-pictures", *given, EXAMPLE, *REACTION)
    assert status == 0, err
    assert "starting values from the command line" in out

    tool = os.environ.get("QUENRIK4_BARRIERS_EXE")
    status, out, err = run_fit(tmp_path, "--no-pictures", "--barriers-exe", tool or "/nonexistent/quenrik4-barriers",
                               EXAMPLE, *REACTION)
    if tool:
        assert status == 0, err
        assert "starting values from quenrik4-barriers" in out
    else:
        assert status == 2
        assert "give --R0 --B0 --hw0 --Bcap" in err


def test_a_nucleus_missing_from_the_mass_table_is_named_with_its_role(quenrik4, tmp_path):
    masses = tmp_path / "masses.txt"
    masses.write_text("48 20 -44.214 0\n208 82 -21.749 0\n")
    status, _, err = run_fit(tmp_path, "--no-pictures", "--max-evaluations", "2", "--masses", masses, EXAMPLE,
                             *REACTION)
    assert "no mass excess for A=256 Z=102 (compound nucleus) in the mass table; 0.0 used" in err
    assert "no mass excess for A=41 Z=20 (projectile of the reference system)" in err


def test_a_fit_that_does_not_converge_says_so_with_its_last_values(quenrik4, tmp_path):
    status, out, err = run_fit(tmp_path, "--free", "B0,hw0", "--max-evaluations", "2", EXAMPLE, *REACTION)
    assert status == 1
    assert out == ""
    assert err.startswith("fit: the fit did not converge") and "last values: B0 = " in err
    assert len(err.splitlines()) == 1
    assert list(tmp_path.iterdir()) == []


GOOD = "170 10 1\n175 100 10\n180 300 30\n"


@pytest.fixture(scope="module")
def hw12():
    """make-synthetic's data made with hw0 = 12 MeV."""
    return subprocess.run([sys.executable, ROOT / "data" / "examples" / "make-synthetic", "--hw0", "12"],
                          capture_output=True, text=True, check=True).stdout


@pytest.mark.parametrize("data, options, reason", [
    # hw12, the fixture of that name, was made with hw0 = 12 MeV: the default bounds stop hw0 at 8.
    ("hw12", ["--free", "B0,hw0"], "hw0 = 8.0000 MeV is on its upper bound (8 MeV)"),
    ("hw12", ["--free", "B0,hw0", "--bounds", "hw0=1:5"], "hw0 = 5.0000 MeV is on its upper bound (5 MeV)"),
    ("hw12", ["--free", "B0", "--hw0", "12", "--B0", "190", "--bounds", "B0=182:"],
     "B0 = 182.0000 MeV is on its lower bound (182 MeV)"),
    # One energy cannot separate the height of the barrier from its curvature.
    ("180 10 1\n180 11 1\n180 9 1\n", ["--free", "B0,hw0"],
     "the data do not determine B0 and hw0 (the covariance is singular)"),
])
def test_a_best_value_on_a_bound_or_a_singular_covariance_is_a_failed_fit(quenrik4, request, tmp_path, data,
                                                                           options, reason):
    (tmp_path / "data.dat").write_text(request.getfixturevalue(data) if data == "hw12" else data)
    status, out, err = run_fit(tmp_path, "--no-pictures", *options, "data.dat", *REACTION)
    assert status == 1, err
    assert err == f"fit: the fit failed: {reason}; no barrier-table record written\n"
    assert f"the fit failed: {reason}." in out
    assert "append it to" not in out and "No barrier-table record" in out
    assert not re.search(r"\b(inf|nan)\b", out, re.IGNORECASE), out
    side = re.search(r"on its (\w+) bound", reason)
    if side:
        assert f"best value on the {side.group(1)} bound" in out


def test_wider_bounds_let_the_fit_reach_what_made_the_data(quenrik4, hw12, tmp_path):
    (tmp_path / "data.dat").write_text(hw12)
    status, out, err = run_fit(tmp_path, "--no-pictures", "--free", "B0,hw0", "--bounds", "hw0=:15",
                               "data.dat", *REACTION)
    assert status == 0, err
    hw0 = next(line.split() for line in out.splitlines() if line.startswith("hw0 ("))
    assert abs(float(hw0[3]) - 12.0) < 3 * float(hw0[4]) and hw0[6:9] == ["1.0000", "to", "15.0000"]
    assert "append it to" in out


@pytest.mark.parametrize("data, arguments, message", [
    ("170 10 1\n175 ten 10\n", REACTION, "data.dat, line 2: 'ten' is not a number"),
    ("170 10 1\n175 nan 10\n", REACTION, "data.dat, line 2: 'nan' is not a number"),
    ("# E sigma d_sigma\n170 10 0\n", REACTION, "data.dat, line 2: the error of sigma must be positive"),
    ("170, 10, -1\n", REACTION, "data.dat, line 1: the error of sigma must be positive"),
    ("170 10 1\n175 -5 1\n", REACTION, "data.dat, line 2: the cross section must not be negative, found -5"),
    ("170 0 1\n175 0 1\n180 0 1\n", REACTION, "every cross section is zero: the data set no barrier to fit"),
    ("170 10\n", REACTION, "data.dat, line 1: expected E sigma d_sigma [d_E], found 2 fields"),
    ("170 10 1\n175 100 10\n", ["--free", "B0,hw0", *REACTION], "2 points are too few for 2 free parameters"),
    ("# nothing measured\n", REACTION, "0 points are too few for 1 free parameter:"),
])
def test_bad_input_is_refused_in_one_line_with_status_2(quenrik4, tmp_path, data, arguments, message):
    (tmp_path / "data.dat").write_text(data)
    status, out, err = run_fit(tmp_path, "data.dat", *arguments)
    assert status == 2, err
    assert out == ""
    assert len(err.splitlines()) == 1 and message in err, err
    assert [p.name for p in tmp_path.iterdir()] == ["data.dat"]


@pytest.mark.parametrize("data, arguments, message", [
    (GOOD, ["--free", "B0,hw0", "--hw0", "9", "data.dat", *REACTION],
     "the starting hw0 = 9.0000 MeV is not inside its bounds, 1 to 8 MeV"),
    (GOOD, ["--free", "B0,R0", "--bounds", "R0=13:", "data.dat", *REACTION],
     "the starting R0 = 12.0571 fm is not inside its bounds, 13 to"),
    (GOOD, ["--bounds", "B0=240:", "data.dat", *REACTION], "the bounds of B0, 240 to 229.708 MeV, leave no room"),
    ("100 1e-3 1e-4\n110 1e-2 1e-3\n", ["data.dat", *REACTION],
     "all 2 energies (highest 110.000 MeV, centre of mass) lie below the model's reach"),
    # The library's refusals of a reaction and of barrier parameters, word for word.
    (GOOD, ["data.dat", "48", "111", "208", "82"], "charge number Z1 = 111 is outside the element table (1 to 110)"),
    (GOOD, ["data.dat", "48", "20", "208", "0"], "charge number Z2 = 0 is outside the element table"),
    (GOOD, ["data.dat", "48", "20", "40000", "82"], "mass number A2 = 40000 does not fit a 16-bit integer"),
    (GOOD, ["data.dat", "10", "20", "208", "82"], "A1 = 10, Z1 = 20: not a nucleus"),
    (GOOD, ["data.dat", "48.5", "20", "208", "82"], '"48.5" is not a whole number'),
    (GOOD, ["--R0", "0", "data.dat", *REACTION], "R0 = 0 fm: a barrier radius must be above 0 fm"),
    (GOOD, ["--R0", "inf", "data.dat", *REACTION], "R0 = inf fm is not a finite number"),
    (GOOD, ["--B0", "0", "data.dat", *REACTION], "B0 = 0 MeV: a barrier height must be above 0 MeV"),
    (GOOD, ["--B0", "nan", "data.dat", *REACTION], "B0 = nan MeV is not a finite number"),
    (GOOD, ["--hw0", "0", "data.dat", *REACTION], "hw0 = 0 MeV: a barrier curvature must be above 0 MeV"),
    (GOOD, ["--hw0", "-1", "data.dat", *REACTION], "hw0 = -1 MeV is negative"),
    (GOOD, ["--Bcap", "-1", "data.dat", *REACTION], "Bcap = -1 MeV: the depth of a capture pocket cannot be negative"),
])
def test_what_the_library_or_the_model_refuses_is_refused_in_one_line(quenrik4, tmp_path, data, arguments, message):
    (tmp_path / "data.dat").write_text(data)
    status, out, err = run_fit(tmp_path, *arguments)
    assert status == 2, err
    assert len(err.splitlines()) == 1 and message in err, err
    assert out == ""
    assert [p.name for p in tmp_path.iterdir()] == ["data.dat"]


@pytest.mark.parametrize("arguments, status, expected", [
    (["--help"], 0, "tools/fit --free B0,hw0 data/examples/synthetic-48Ca-208Pb.dat 48 20 208 82"),
    (["--free", "Bcap", "data.dat", *REACTION], 2, "give distinct names among B0, hw0, R0"),
    (["data.dat", "48", "20"], 2, "required: A2, Z2 (see tools/fit --help)"),
    (["--bounds", "hw0=1-8", "data.dat", *REACTION], 2, "expected NAME=LOW:HIGH with NAME among B0, hw0, R0"),
    (["--bounds", "Bcap=1:8", "data.dat", *REACTION], 2, "expected NAME=LOW:HIGH"),
    (["--bounds", "hw0=8:1", "data.dat", *REACTION], 2, "the lower bound of hw0 must be below the upper one"),
    (["--bounds", "hw0=-1:8", "data.dat", *REACTION], 2, "the bounds of hw0 must be positive numbers"),
    (["--bounds", "hw0=x:8", "data.dat", *REACTION], 2, "'x' in 'hw0=x:8' is not a number"),
    (["--bounds", "hw0=1:8,hw0=2:", "data.dat", *REACTION], 2, "hw0 is bounded twice"),
    (["--oriented", "--B0", "190", "data.dat", *REACTION], 2, "--B0: the spherical fit's, not --oriented's"),
    (["--oriented", "--bounds", "B0=150:200", "data.dat", *REACTION], 2, "expected NAME=LOW:HIGH with NAME among dB0"),
    (["--distribution", "single", "data.dat", *REACTION], 2, "--distribution goes with --oriented"),
])
def test_help_and_usage_errors_touch_no_file(tmp_path, arguments, status, expected):
    done_status, out, err = run_fit(tmp_path, *arguments)
    assert done_status == status
    assert expected in (out if status == 0 else err)
    assert status == 0 or len(err.splitlines()) == 1, err
    assert list(tmp_path.iterdir()) == []


# --oriented: data made by the orientation average of 48Ca + 238U itself with
# every orientation's B0 moved by a known shift.
ORIENTED = ("48", "20", "238", "92")
SHIFT = 2.0


def oriented_points(quenrik4, masses, distribution, relative_error, seed):
    table = str(ROOT / "data" / "oriented-barriers.txt")

    def capture(dB0):
        return quenrik4.capture_oriented(*map(int, ORIENTED), barriers=table, masses=masses,
                                         distribution=distribution, B0_shift=dB0)

    energies = tuple(176.0 + 2.0 * k for k in range(15))
    return model_points(capture, {"dB0": SHIFT}, energies, relative_error, seed), table


@pytest.fixture(scope="module")
def shifted(quenrik4, masses, tmp_path_factory):
    """A data file of the default distribution with 10 % noise, seed 7."""
    points, _ = oriented_points(quenrik4, masses, "reduced", synthetic.RELATIVE_ERROR, 7)
    path = tmp_path_factory.mktemp("oriented") / "shifted.dat"
    path.write_text("".join(f"{E!r} {s!r} {d!r}\n" for E, s, d in zip(points.E, points.sigma, points.d_sigma)))
    return path


def test_oriented_noise_free_data_give_back_the_shift(quenrik4, masses):
    # The fast single distribution: the shift is the same parameter in every one.
    points, table = oriented_points(quenrik4, masses, "single", 0.0, 1)
    model = _model.OrientedModel(quenrik4, _reaction.Reaction(48, 20, 238, 92), masses, quenrik4.OrientedBarrierTable(table),
                              "single")
    result = _fitting.fit_model(model, points, {"dB0": (-10.0, 10.0)})
    assert result.converged and not result.failures(), result.message
    assert abs(result.best["dB0"] - SHIFT) < 1e-4 and result.chi2 < 1e-12, result.best


def test_oriented_shift_comes_back_within_its_error(quenrik4, shifted, tmp_path):
    status, out, err = run_fit(tmp_path, "--oriented", "--no-pictures", shifted, *ORIENTED)
    assert status == 0, err
    assert out.startswith("fit of dB0 for 48Ca + 238U: 15 points")
    row = next(line.split() for line in out.splitlines() if line.startswith("dB0 (MeV)"))
    best, error = float(row[3]), float(row[4])
    assert abs(best - SHIFT) < 2 * error and 0.01 < error < 0.5, row
    assert re.search(r"chi2/ndf = [0-9.]+/14 = ", out)
    assert f"moved by dB0 = {best:+.4f} +- {error:.4f} MeV" in out
    assert "append it to" not in out and list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("options, reaction, status, message", [
    (["--bounds", "dB0=-1:1"], ORIENTED, 1, "the fit failed: dB0 = 1.0000 MeV is on its upper bound (1 MeV)"),
    (["--bounds", "dB0=1:3"], ORIENTED, 2, "the starting dB0 = 0.0000 MeV is not inside its bounds, 1 to 3 MeV"),
    ([], ("48", "20", "236", "92"), 2, "The orientation table lacks this reaction (48Ca + 236U, "),
])
def test_oriented_refusals(quenrik4, shifted, tmp_path, options, reaction, status, message):
    done_status, out, err = run_fit(tmp_path, "--oriented", "--no-pictures", *options, shifted, *reaction)
    assert done_status == status, err
    assert len(err.splitlines()) == 1 and message in err, err
    assert status == 2 or "best value on the upper bound" in out and "No shift reported" in out


def test_oriented_shift_and_beta2_of_the_target_come_back(quenrik4, masses):
    tool = _model.find_barrier_tool(os.environ.get("QUENRIK4_BARRIERS_EXE"))
    if not tool:
        pytest.skip("quenrik4-barriers is not built")
    reaction = _reaction.Reaction(48, 20, 238, 92)
    deformations = _model.nucleus_2_deformation(reaction)
    assert deformations["beta2"] == 0.215

    def model():
        return _model.OrientedModel(quenrik4, reaction, masses, None, "single", ["dB0", "beta2"], deformations, tool)

    sigma = model().evaluate({"dB0": 1.0, "beta2": 0.25}).sigma_at(np.arange(170.0, 206.0, 2.0))
    points = _measured.Points(np.arange(170.0, 206.0, 2.0), sigma, 0.1 * sigma, np.zeros_like(sigma))
    result = _fitting.fit_model(model(), points, {"dB0": (-10.0, 10.0), "beta2": (0.02, 0.5)})
    assert result.converged and not result.failures(), result.message
    # The generator's barriers are rounded to 1e-4 MeV: not to the last digit,
    # but far inside the errors (0.9 MeV and 0.02, strongly correlated).
    for name, true in (("dB0", 1.0), ("beta2", 0.25)):
        assert abs(result.best[name] - true) < 0.2 * result.errors[name], (name, result.best, result.errors)
