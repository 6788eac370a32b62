"""The evaporation residues' fit, its figures and tools/scan --er, tools/plot --er:
the fit finds the values that made synthetic data and treats upper limits as
one-sided, the shipped parameters are what the fit makes of the shipped sets,
and the tools refuse a compound nucleus outside the fission-barrier tables.

Run with /usr/bin/python3 -m pytest, the quenrik4 module on PYTHONPATH; what
needs the module skips without it.
"""

import math
import shutil
from pathlib import Path

import numpy as np
import pytest
from conftest import ROOT, run_tool
from quenrik4 import _tables, residues
from quenrik4._cli import BadInput
from quenrik4._measured import ResidueSet

SCAN, PLOT = ROOT / "tools" / "scan", ROOT / "tools" / "plot"
TRUE = {"c": 120.0, "xi": 0.80, "Delta": 3.0}


class Synthetic:
    """A reaction with a given P_CN-free cross section: what Reaction holds after its calculation."""

    log_calc = residues.Reaction.log_calc

    def __init__(self, x_eff, log_base, Estar, upper=None, shift=0.0):
        self.x_eff, self.Estar_Bass, self.Estar = x_eff, 30.0, np.asarray(Estar, dtype=float)
        self.Estar_samples = self.Estar[:, None]
        self.log_base = np.asarray(log_base, dtype=float)[:, None]
        self.upper = np.zeros(len(self.Estar), bool) if upper is None else np.asarray(upper)
        self.log_sigma = self.log_base[:, 0] + residues.log10_fusion_probability(TRUE, x_eff, 30.0, self.Estar) + shift


def synthetic_reactions():
    E = np.linspace(22.0, 48.0, 7)
    return [Synthetic(x, np.full(len(E), 4.0), E) for x in (0.70, 0.76, 0.82, 0.86, 0.90)]


def test_fit_recovers_the_values_that_made_the_data_and_limits_bind_one_way():
    reactions = synthetic_reactions()
    found = residues.fit(reactions)
    for name in residues.NAMES:
        assert found[name] == pytest.approx(TRUE[name], rel=1e-4), name
    # A limit far above the calculation costs nothing; one below it pulls the fit down.
    E = [40.0]
    loose = Synthetic(0.84, [4.0], E, upper=[True], shift=+3.0)
    tight = Synthetic(0.84, [4.0], E, upper=[True], shift=-1.0)
    assert residues.residuals(TRUE, [loose]).tolist() == [0.0]
    assert residues.residuals(TRUE, [tight])[0] == pytest.approx(1.0)
    assert residues.fit(reactions + [loose]) == pytest.approx(found, rel=1e-6)
    pulled = residues.fit(reactions + [tight])
    assert residues.log10_fusion_probability(pulled, 0.84, 30.0, 40.0) < \
        residues.log10_fusion_probability(found, 0.84, 30.0, 40.0)


def test_a_point_with_an_E_star_range_is_compared_with_the_calculations_mean_over_it():
    # On a flank falling a decade per MeV the mean over 38-42 MeV is ten times the middle's value
    # ((10^2 - 10^-2) / (4 ln 10) in closed form); a point without a range keeps its own E*.
    point = Synthetic(0.5, [0.0, 0.0], [40.0, 40.0])
    point.Estar_samples = residues.window_samples(point.Estar, np.array([38.0, np.nan]), np.array([42.0, np.nan]))
    point.log_base = -(point.Estar_samples - 40.0)
    flat = {"c": 0.0, "xi": 0.5, "Delta": 1e-3}
    got = point.log_calc(flat) - residues.log10_fusion_probability(flat, 0.5, 30.0, 40.0)
    assert got[0] == pytest.approx(math.log10((1e2 - 1e-2) / (4 * math.log(10))), abs=0.03)
    assert got[1] == pytest.approx(0.0, abs=1e-12)


@pytest.mark.parametrize("values", [[0.0, 1.0, 2.0, 10.0, 11.0], [3.0, 3.0, 3.1, 7.0], [-2.0, 5.0], [1.5]])
def test_best_constant_has_the_smallest_median_miss(values):
    k, median = residues.best_constant(values)
    assert median == pytest.approx(np.median(np.abs(np.array(values) - k)), abs=1e-12)
    trials = np.linspace(min(values) - 1, max(values) + 1, 20001)
    brute = min(np.median(np.abs(np.array(values) - t)) for t in trials)
    assert median <= brute + 1e-9


def test_maximum_between_grid_points_and_at_the_edge():
    x = np.arange(10.0, 40.0, 2.0)
    top, where = residues.parabola_top(3.0 - 0.1 * (x - 23.3) ** 2, x)
    assert (top, where) == (pytest.approx(3.0), pytest.approx(23.3))
    assert residues.parabola_top(-x, x) == (-10.0, 10.0)


def test_fusion_probability_is_the_librarys_and_factors_out(quenrik4):
    # The fit rests on sigma_x = sigma_cap P_CN <W_x>, P_CN computed apart.
    tables = residues.Tables(quenrik4)
    E = np.array([5.0, 15.0, 25.0, 60.0])
    result = tables.residues((48, 20, 208, 82), E, residues.START)
    ours = residues.log10_fusion_probability(residues.START, result.x_eff, result.Ex_VBass, E)
    assert np.allclose(ours, np.log10(result.P_CN), rtol=0, atol=1e-12)
    product = result.sigma_cap_mb * 1e9 * result.P_CN * result.W
    assert np.allclose(product, result.sigma_xn_pb, rtol=1e-12, atol=0)


@pytest.mark.parametrize("line, message", [
    ("  230.0 - 190.0 30.0 1e-6 1e-7 1e-7 = - - - -  extra", "twelve columns"),
    ("  230.0 - 190.0 30.0 1e-6 1e-7 1e-7 > - - - -", "twelve columns"),
    ("  230.0 - 190.0 thirty 1e-6 1e-7 1e-7 = - - - -", "holds something else"),
    ("  230.0 - 190.0 30.0 0 - - = - - - -", "sigma positive"),
    ("  230.0 - 190.0 30.0 1e-6 - - = - - 29.0 -", "both ends"),
    ("  230.0 - 190.0 30.0 1e-6 - - = - - 31.0 29.0", "both ends"),
])
def test_malformed_residue_sets_are_refused(tmp_path, line, message):
    good = (ROOT / "data" / "measured" / "residues" / "48Ca_204Pb_1n_F1493004.dat").read_text().splitlines()
    header = [h for h in good if h.startswith("#")]
    path = tmp_path / "bad.dat"
    path.write_text("\n".join(header + [line]) + "\n")
    with pytest.raises(BadInput, match=message):
        ResidueSet.read(path)
    path.write_text("\n".join(header[1:] + [good[-1]]) + "\n")
    with pytest.raises(BadInput, match="no '# reaction:' line"):
        ResidueSet.read(path)


def test_shipped_parameters_are_what_the_fit_makes_of_the_shipped_sets(quenrik4):
    # Six significant digits are stored; the optimiser stops within 1e-8 of its cost.
    capture, stored = residues.read_parameters()
    studies, best = residues.compare_captures(quenrik4)
    assert capture == best
    study = studies[capture]
    assert study.chosen["damping_scale"] == stored["damping_scale"]
    for name in residues.NAMES:
        assert study.chosen[name] == pytest.approx(stored[name], rel=2e-3), name
    rivals = [s for name, s in studies.items() if name != capture]
    text = residues.report_section(study, rivals)
    for family in ("hot", "cold", "other"):
        assert f"| fitted, leave one reaction out | {family} |" in text
        assert f"| best constant | {family} |" in text
        for rival in rivals:
            assert f"| {rival.tables.capture} capture: fitted, leave one reaction out | {family} |" in text


def test_scan_er_columns_maxima_and_refusal(quenrik4, tmp_path):
    (tmp_path / "list").write_text("48 20 208 82\n50 22 208 82  # cold\n")
    status, out, err = run_tool(SCAN, tmp_path, "--er", "--estar", "15,20", "list")
    assert status == 0, err
    comment, header, *rows = out.splitlines()
    _, values = residues.read_parameters()
    assert f"c = {values['c']:.6g}" in comment and "capture: the reduced orientation average" in comment
    names = header.split(",")
    assert names[:2] == ["reaction", "A1"] and "sigma_1n_pb_at_15" in names and "Estar_max_6n_MeV" in names
    assert [r.split(",")[0] for r in rows] == ["48Ca+208Pb", "50Ti+208Pb"]
    for row in rows:
        cells = dict(zip(names, row.split(",")))
        for x in range(1, 7):
            top = float(cells[f"max_{x}n_pb"])
            assert all(float(cells[f"sigma_{x}n_pb_at_{e}"]) <= top * (1 + 1e-3) for e in (15, 20))
        assert float(cells["max_1n_pb"]) > 0 and 10 <= float(cells["Estar_max_1n_MeV"]) <= 30
    if _tables.find_program("quenrik4-barriers", "generators/barriers"):
        # Not in the shipped orientation table: its orientations are generated.
        (tmp_path / "list").write_text("54 24 248 96\n")
        status, out, err = run_tool(SCAN, tmp_path, "--er", "--estar", "40", "list")
        assert status == 0, err
        assert out.splitlines()[2].startswith("54Cr+248Cm,54,24,248,96,302,120,")
    (tmp_path / "list").write_text("48 20 208 82\n16 8 208 82\n")
    status, out, err = run_tool(SCAN, tmp_path, "--er", "list")
    assert status == 2 and out == ""
    assert len(err.splitlines()) == 1 and "A=224 Z=90" in err and "98" in err


@pytest.mark.skipif(not shutil.which("gnuplot"), reason="gnuplot is not installed")
def test_plot_er_draws_channels_and_limits_and_refuses_outside_the_tables(quenrik4, tmp_path):
    status, _, err = run_tool(PLOT, tmp_path, "--er", "--estar-range", "10:35", "--output", "cold", "48Ca+204Pb")
    assert status == 0, err
    svg = (tmp_path / "cold.svg").read_text()
    for label in ("48Ca+204Pb: evaporation residues", "E* (MeV)", "cross section (pb)", "1n measured",
                  "1n upper limit", "2n"):
        assert label in svg, label
    assert (tmp_path / "cold.png").read_bytes()[:4] == b"\x89PNG"
    status, _, err = run_tool(PLOT, tmp_path, "--er", "16O+208Pb")
    assert status == 2 and len(err.splitlines()) == 1 and "A=224 Z=90" in err
    assert sorted(p.name for p in tmp_path.iterdir()) == ["cold.png", "cold.svg"]
    status, out, _ = run_tool(PLOT, tmp_path, "--er", "--help")
    assert status == 0 and "example:" in out
