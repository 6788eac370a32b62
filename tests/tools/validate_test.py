"""tools/validate: its figures mean what they say on data made by the model
itself, the committed report is what the tool makes of the committed data,
and bad data sets are refused cleanly.

Run with /usr/bin/python3 -m pytest, the quenrik4 module on PYTHONPATH (CTest
sets it to the build folder's python/); what needs the module skips without it.
"""

import filecmp
import functools
import json
import re
import shutil
from pathlib import Path

import numpy as np
import pytest
from conftest import run_tool
from quenrik4 import _calibration, validate
from quenrik4._measured import DataSet

ROOT = Path(__file__).resolve().parents[2]
VALIDATE = ROOT / "tools" / "validate"
HEADER = """\
# reaction: {reaction}
# nuclei: {nuclei}
# quantity: capture
# target: {target}
# reference: synthetic
# exfor: X0001.001
# conversion: none
# caveat: made by the model
# columns: Ecm_MeV sigma_mb d_sigma_mb d_E_MeV
"""


run = functools.partial(run_tool, VALIDATE)


def write_set(folder, reaction, nuclei, E, sigma, target="spherical", name=None):
    """A measured set in the shared format, every digit kept, 10 % errors and a 0.5 MeV energy error."""
    lines = [f"{float(e)!r} {float(s)!r} {float(0.1 * s)!r} 0.5" for e, s in zip(E, sigma)]
    path = Path(folder) / (name or "".join(reaction.split()).replace("+", "_") + "_X0001001.dat")
    path.write_text(HEADER.format(reaction=reaction, nuclei=" ".join(map(str, nuclei)), target=target)
                    + "\n".join(lines) + "\n")
    return path


# Reactions with a record in the shipped Skyrme table; shifts of the data
# against the model (MeV): the data at E are the model at E - shift.
@pytest.mark.parametrize("reaction, nuclei, shift", [
    ("48Ca + 208Pb", (48, 20, 208, 82), 0.0),
    ("48Ca + 208Pb", (48, 20, 208, 82), 1.5),
    ("16O + 208Pb", (16, 8, 208, 82), -1.5),
    ("48Ca + 238U", (48, 20, 238, 92), 1.5),
])
def test_data_made_by_the_model_give_back_the_shift(quenrik4, masses, tmp_path, reaction, nuclei, shift):
    result = quenrik4.capture(*nuclei, masses=masses, barriers=str(ROOT / "data" / "ETF2_SkM.txt"))
    # Every region, no point on a border: 0.925 to 1.145 VBass.
    E = np.linspace(0.925, 1.145, 23) * result.VBass
    data = DataSet.read(write_set(tmp_path, reaction, nuclei, E, result.sigma_at(E - shift)))
    figures = validate.evaluate(data, result.sigma_at, result.VBass)

    assert [figures["regions"][name]["points"] for name in validate.REGIONS] == [6, 6, 11]
    assert figures["shift_MeV"] == pytest.approx(shift, abs=0.05 if shift else 1e-3)
    assert figures["shift_rms_log10"] < 1e-3 and not figures["shift_at_limit"]
    if shift == 0.0:
        for region in figures["regions"].values():
            for name in ("median_log10", "min_log10", "max_log10"):
                assert region[name] == pytest.approx(0.0, abs=1e-14)
        assert figures["chi2_per_point"] == pytest.approx(0.0, abs=1e-12)
    else:
        # A barrier misplaced by 1.5 MeV misses by far more below it than above it.
        below, above = (figures["regions"][name]["median_abs_log10"] for name in ("below", "above"))
        assert below > 0.2 and above < below / 3
        assert (figures["regions"]["below"]["median_log10"] > 0) == (shift > 0)


def test_overall_figures_are_medians_of_the_sets_per_group():
    def record(target, below):
        regions = {"below": {"points": 3, "median_abs_log10": below}, "near": {"points": 0},
                   "above": {"points": 1, "median_abs_log10": 0.1}}
        return {"target": target, "figures": {"regions": regions}}

    results = [record("spherical", 0.2), record("spherical", 0.4), record("spherical", 5.0), record("deformed", 2.0),
               {"target": "deformed", "figures": None}]
    figures = validate.overall(results)
    assert figures["all"]["below"] == {"sets": 4, "median_abs_log10": pytest.approx(1.2)}
    assert figures["spherical"]["below"] == {"sets": 3, "median_abs_log10": pytest.approx(0.4)}
    assert figures["deformed"]["below"] == {"sets": 1, "median_abs_log10": pytest.approx(2.0)}
    assert figures["all"]["near"] == {"sets": 0, "median_abs_log10": None}
    assert figures["deformed"]["sets"] == 1


def test_the_committed_report_is_what_the_tool_makes(quenrik4, tmp_path):
    if not shutil.which("gnuplot"):
        pytest.skip("gnuplot is not installed (Debian: apt-get install gnuplot-nox)")
    status, out, err = run(tmp_path, "--write-report", tmp_path / "docs")
    assert status == 0, err
    made = tmp_path / "docs" / "validation.md"
    committed = ROOT / "docs" / "validation.md"
    assert filecmp.cmp(made, committed, shallow=False), (
        "docs/validation.md is not what tools/validate --write-report makes of the committed data; regenerate it")
    pictures = re.findall(r"\]\((validation/[^)]+\.png)\)", made.read_text())
    assert "validation/summary.png" in pictures and len(pictures) >= 2
    for picture in pictures:
        png = tmp_path / "docs" / picture
        assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n" and png.stat().st_size > 10_000, picture
    assert sorted(p.name for p in (tmp_path / "docs" / "validation").iterdir()) == sorted(
        Path(p).name for p in pictures)
    # The README's first screen quotes the figures of all targets, below, near and above, for both tables.
    rows = re.findall(r"^\| `[^`]+` \| all \(\d+ sets?\) \| (\S+) \(\d+\) \| (\S+) \(\d+\) \| (\S+) \(\d+\) \|$",
                      made.read_text(), re.MULTILINE)
    readme = " ".join((ROOT / "README.md").read_text().split())
    assert len(rows) == 2 and all(", ".join(row) in readme for row in rows), (
        f"README.md should quote {rows} from docs/validation.md")


def test_the_family_figures_are_medians_of_the_sets_medians():
    class Data:
        def __init__(self, nuclei):
            self.nuclei = nuclei

    light, heavy = Data((16, 8, 208, 82)), Data((48, 20, 238, 92))
    regions = np.array(["below", "below", "below", "above"])
    entries = [(light, regions, np.array([0.1, 0.3, -0.5, 0.0])), (light, regions, np.array([-0.2, -0.2, 0.9, 0.0])),
               (light, regions, np.array([1.0, 1.0, 1.0, 0.0])), (heavy, regions[:1], np.array([-2.0]))]
    figures = _calibration.family_figures(entries)
    # Per set below: |.| medians 0.3, 0.2, 1.0 and signed 0.1, -0.2, 1.0.
    assert figures["light"]["below"] == pytest.approx((0.3, 0.1, 3))
    assert figures["heavy"]["below"] == pytest.approx((2.0, -2.0, 1))
    assert figures["heavy"]["near"][2] == 0 and np.isnan(figures["heavy"]["near"][0])


def test_the_shipped_calibration_is_what_the_fit_makes(quenrik4):
    """data/calibrated-capture.txt and data/calibrated-bands.txt from the committed sets (tools/validate
    --calibrate writes them): parameters to 1e-3 relative, bands to 0.005 in log10."""
    main = validate.validate(validate.read_sets(validate.MEASURED),
                             validate.Table(quenrik4, validate.BARRIERS, quenrik4.MassTable(str(validate.MASSES))))
    made = validate.calibrated_run(quenrik4, [r["data"] for r in main], validate.ORIENTED,
                                   quenrik4.MassTable(str(validate.MASSES)), main)
    shipped = _calibration.read_parameters()
    assert made["parameters"] == pytest.approx(
        (shipped["shift_slope"], shipped["compression_slope"], shipped["width_slope"]), rel=1e-3)
    bands = _calibration.read_bands()
    for key, (lo, hi, _) in made["bands"].items():
        assert bands[key] == pytest.approx((lo, hi), abs=0.005), key


def test_reactions_without_a_usable_record_are_named_not_fatal(quenrik4, tmp_path):
    measured = tmp_path / "measured"
    measured.mkdir()
    E = np.linspace(170.0, 200.0, 7)
    write_set(measured, "48Ca + 208Pb", (48, 20, 208, 82), E, np.full(7, 10.0))
    write_set(measured, "16O + 208Pb", (16, 8, 208, 82), E / 2.3, np.full(7, 10.0))
    write_set(measured, "40Ca + 40Ca", (40, 20, 40, 20), E / 3.2, np.full(7, 10.0))
    table = tmp_path / "table.txt"
    # 48Ca + 208Pb with a pocket of 0.5 MeV, 16O + 208Pb as usual, no 40Ca + 40Ca.
    table.write_text("  48   20  208   82    12.0571   183.7664    -3.4930    10.4153   183.2664\n"
                     "  16    8  208   82    11.2937    79.2841    -4.9087     8.7163    62.0847\n")
    status, out, err = run(tmp_path, "--json", "--measured", measured, "--barriers", table)
    assert status == 0, err
    sets = {s["reaction"]: s for s in json.loads(out)["tables"][0]["sets"]}
    assert sets["48Ca + 208Pb"]["figures"] is None
    assert sets["48Ca + 208Pb"]["reason"] == "pocket too shallow in table.txt (Bcap = 0.5 MeV < 1 MeV)"
    assert sets["40Ca + 40Ca"]["figures"] is None and "no record in table.txt" in sets["40Ca + 40Ca"]["reason"]
    assert sets["16O + 208Pb"]["figures"]["points"] == 7 and sets["16O + 208Pb"]["reason"] is None
    # Bass's barrier needs no record.
    assert sets["40Ca + 40Ca"]["VBass_MeV"] == pytest.approx(52.53, abs=0.01)

    status, out, err = run(tmp_path, "--measured", measured, "--barriers", table, "--only", "40Ca+40Ca")
    assert status == 0, err
    assert "no record in table.txt" in out and "48Ca" not in out


GOOD = HEADER.format(reaction="48Ca + 208Pb", nuclei="48 20 208 82", target="spherical") + "180 10 1 0.5\n"


@pytest.mark.parametrize("text, arguments, message", [
    (GOOD.replace("# target: spherical\n", ""), [], "x.dat: no '# target:' line in the header"),
    (GOOD.replace("spherical", "prolate"), [], "x.dat: '# target: prolate' is none of spherical, deformed"),
    (GOOD.replace("48 20 208 82", "48 20 208"), [], "x.dat: '# nuclei:' must give A1 Z1 A2 Z2"),
    (GOOD + "185 20\n", [], "x.dat, line 11: expected E sigma d_sigma [d_E], found 2 fields"),
    (GOOD + "185 twenty 2 0.5\n", [], "x.dat, line 11: 'twenty' is not a number"),
    (GOOD + "185 20 -2 0.5\n", [], "x.dat, line 11: the error of sigma must be positive, found -2"),
    (GOOD.replace("180 10 1 0.5\n", ""), [], "x.dat: no data lines"),
    (GOOD.replace("48 20 208 82", "48 20 208 120"), [], "x.dat: charge number Z2 = 120 is outside the element table"),
    (GOOD, ["--only", "40Ca+48Ca"], "--only 40Ca+48Ca: no measured set of that reaction in"),
    (GOOD, ["--barriers", "/nonexistent/table.txt"], "--barriers /nonexistent/table.txt: no such file"),
    (GOOD, ["--only", "48Ca+208Pb", "--write-report", "docs"], "--only goes with neither --write-report nor --calibrate"),
])
def test_bad_data_sets_are_refused_in_one_line_with_status_2(tmp_path, text, arguments, message):
    if "element table" in message:
        pytest.importorskip("quenrik4._core", reason="the element table is the compiled core's")
    measured = tmp_path / "measured"
    measured.mkdir()
    (measured / "x.dat").write_text(text)
    # A report is asked for wherever it may be, to show that none is written.
    report = [] if "--only" in arguments else ["--write-report", "docs"]
    status, out, err = run(tmp_path, "--measured", measured, *report, *arguments)
    assert status == 2, err
    assert len(err.splitlines()) == 1 and message in err, err
    assert out == "" and not (tmp_path / "docs").exists()


def test_every_measured_reaction_is_in_the_barrier_tables_list():
    listed = set()
    for line in (ROOT / "data" / "reactions.txt").read_text().splitlines():
        fields = line.split("#", 1)[0].split()
        if len(fields) == 4:
            listed.add(tuple(map(int, fields)))
    measured = {path.name: DataSet.read(path).nuclei for path in (ROOT / "data" / "measured").glob("*.dat")}
    assert measured, "no measured data sets"
    missing = {name: nuclei for name, nuclei in measured.items() if nuclei not in listed}
    assert not missing, f"add these reactions to data/reactions.txt and regenerate the barrier tables: {missing}"
