"""tools/exfor-import: the shipped sets come back byte for byte from the kept
EXFOR subentries, units and frames are converted right, and bad EXFOR input is
refused with one line naming the subentry and the line, leaving no file.

Run with /usr/bin/python3 -m pytest.
"""

import subprocess
from pathlib import Path

import pytest

try:
    import quenrik4._core  # noqa: F401  the program's mass-table reader converts E* to Ecm
except ImportError:
    pytestmark = pytest.mark.skip(reason="needs the compiled core quenrik4._core, which this build leaves out")

ROOT = Path(__file__).resolve().parents[2]
TOOL = ROOT / "tools" / "exfor-import"
MEASURED = ROOT / "data" / "measured"


def run(*args):
    return subprocess.run([str(TOOL), *map(str, args)], capture_output=True, text=True)


@pytest.mark.parametrize("folder", [MEASURED, MEASURED / "residues"], ids=["capture", "residues"])
def test_every_shipped_set_is_regenerated_byte_for_byte(tmp_path, folder):
    done = run("--manifest", folder / "sets.txt", "--out", tmp_path)
    assert done.returncode == 0, done.stderr
    shipped = sorted(p.name for p in folder.glob("*.dat"))
    made = sorted(p.name for p in tmp_path.glob("*.dat"))
    assert made == shipped
    for name in made:
        assert (tmp_path / name).read_bytes() == (folder / name).read_bytes(), name


def record(*values):
    """One EXFOR record: 11-character fields."""
    return "".join(f"{v:<11}" for v in values).rstrip() + "\n"


def common_section(common):
    if not common:
        return "NOCOMMON             0          0\n"
    return (f"COMMON     {len(common):>11}          3\n"
            + record(*[h for h, _, _ in common]) + record(*[u for _, u, _ in common])
            + record(*[v for _, _, v in common]) + "ENDCOMMON            3\n")


def entry(headings, units, rows, reaction="(82-PB-208(20-CA-48,F),,SIG)", header_common=None, bib=""):
    """A minimal entry Z9999 with its header 001 and one data subentry 002;
    `reaction` is the REACTION text, each line from its pointer (column 11) on,
    or from the '(' of column 12 when it has none; `bib`, more BIB records of 002."""
    text = ("ENTRY            Z9999\n"
            "SUBENT        Z9999001\n"
            "BIB                  2          2\n"
            "AUTHOR     (A.B.Author,C.Other,D.Third)\n"
            "REFERENCE  (J,PR/C,99,012345,2020)\n"
            "ENDBIB               2\n"
            + common_section(header_common) +
            "ENDSUBENT            7\n"
            "SUBENT        Z9999002\n"
            "BIB                  1          1\n"
            + "".join(f"{'REACTION' if k == 0 else '':<10}{'' if line[0] != '(' else ' '}{line}\n"
                      for k, line in enumerate(reaction.split("\n"))) + bib +
            "ENDBIB               1\n"
            "NOCOMMON             0          0\n")
    text += f"DATA       {len(headings):>11}{len(rows):>11}\n"
    text += record(*headings) + record(*units)
    text += "".join(record(*row) for row in rows)
    return text + "ENDDATA              4\nENDSUBENT            9\nENDENTRY             2\n"


# Mass excesses 'A Z formula evaluated': the evaluated value unless it is 0.0.
# Q(48Ca + 208Pb -> 256No) = -44 - 21 - 90 = -155 MeV.
MASSES = "  48   20    -43.000   -44.000000\n 208   82    -21.000          0.0\n 256  102     90.000          0.0\n"


def import_one(tmp_path, text, manifest_extra="", masses=MASSES):
    exfor = tmp_path / "exfor"
    exfor.mkdir(exist_ok=True)
    (exfor / "Z9999.x4").write_text(text)
    manifest = tmp_path / "sets.txt"
    manifest.write_text(f"subentry Z9999.002\nquantity capture\ntarget spherical\n{manifest_extra}")
    (tmp_path / "masses").write_text(masses)
    out = tmp_path / "out"
    out.mkdir(exist_ok=True)
    return run("--manifest", manifest, "--out", out, "--masses", tmp_path / "masses"), out


def points(out):
    lines = (out / "48Ca_208Pb_Z9999002.dat").read_text().splitlines()
    return [tuple(map(float, line.split())) for line in lines if not line.startswith("#")]


# Each case: headings, units, one data row, manifest lines -> (Ecm, sigma, d_sigma[, d_E]).
# 48Ca on 208Pb: Ecm = Elab * 208/256 = 0.8125 Elab.
CONVERSIONS = [
    ("lab MeV, mb", ["EN", "DATA", "DATA-ERR"], ["MEV", "MB", "MB"], [200.0, 12.5, 1.5], "",
     (162.5, 12.5, 1.5)),
    ("lab keV", ["EN", "DATA", "DATA-ERR"], ["KEV", "MB", "MB"], [200000.0, 1.0, 0.1], "",
     (162.5, 1.0, 0.1)),
    ("cm GeV", ["EN-CM", "DATA", "DATA-ERR"], ["GEV", "MB", "MB"], [0.18, 1.0, 0.1], "",
     (180.0, 1.0, 0.1)),
    ("barn", ["EN-CM", "DATA", "DATA-ERR"], ["MEV", "B", "B"], [180.0, 0.25, 0.05], "",
     (180.0, 250.0, 50.0)),
    ("microbarn", ["EN-CM", "DATA", "DATA-ERR"], ["MEV", "MU-B", "MU-B"], [180.0, 2.5, 0.5], "",
     (180.0, 2.5e-3, 5e-4)),
    ("nanobarn, error per cent", ["EN-CM", "DATA", "DATA-ERR"], ["MEV", "NB", "PER-CENT"],
     [180.0, 400.0, 10.0], "", (180.0, 4e-4, 4e-5)),
    ("Fortran exponent without E", ["EN-CM", "DATA", "DATA-ERR"], ["MEV", "MB", "MB"],
     ["180.", "1.5-3", "2.0-4"], "", (180.0, 1.5e-3, 2e-4)),
    ("ERR-T before ERR-S", ["EN-CM", "DATA", "ERR-S", "ERR-T"], ["MEV", "MB", "MB", "MB"],
     [180.0, 10.0, 1.0, 2.0], "", (180.0, 10.0, 2.0)),
    ("errors named in quadrature", ["EN-CM", "DATA", "ERR-S", "ERR-SYS"], ["MEV", "MB", "MB", "PER-CENT"],
     [180.0, 10.0, 3.0, 40.0], "error ERR-S+ERR-SYS\n", (180.0, 10.0, 5.0)),
    ("lab energy error scaled to cm", ["EN", "EN-ERR", "DATA", "DATA-ERR"], ["MEV", "MEV", "MB", "MB"],
     [200.0, 2.0, 1.0, 0.1], "", (162.5, 1.0, 0.1, 1.625)),
    ("lab energy bin", ["EN-MIN", "EN-MAX", "DATA", "DATA-ERR"], ["MEV", "MEV", "MB", "MB"],
     [196.0, 204.0, 1.0, 0.1], "", (162.5, 1.0, 0.1, 3.25)),
    ("cross-section range", ["EN-CM", "DATA-MIN", "DATA-MAX"], ["MEV", "MB", "MB"],
     [180.0, 2.0, 6.0], "", (180.0, 4.0, 2.0)),
    ("no error, one assumed", ["EN-CM", "DATA"], ["MEV", "MB"], [180.0, 8.0], "assume-error 25%\n",
     (180.0, 8.0, 2.0)),
    ("error column holding fractions", ["EN-CM", "DATA", "DATA-ERR"], ["MEV", "MB", "MB"],
     [180.0, 40.0, 0.05], "error-is-fraction\n", (180.0, 40.0, 2.0)),
    ("excitation energy", ["E-EXC", "E-EXC-ERR", "DATA", "DATA-ERR"], ["MEV", "MEV", "MB", "MB"],
     [20.0, 1.5, 1.0, 0.1], "", (175.0, 1.0, 0.1, 1.5)),
]


@pytest.mark.parametrize("case", CONVERSIONS, ids=[c[0] for c in CONVERSIONS])
def test_units_and_frames_are_converted(tmp_path, case):
    _, headings, units, row, extra, expected = case
    done, out = import_one(tmp_path, entry(headings, units, [row]), extra)
    assert done.returncode == 0, done.stderr
    [got] = points(out)
    assert got == pytest.approx(expected, rel=2e-5)


def test_the_first_record_of_a_nucleus_in_the_mass_table_counts_as_in_the_program(tmp_path):
    # A later 48Ca record of -50 MeV would make Q = -161 MeV and Ecm = 181 MeV.
    masses = MASSES + "  48   20    -49.000   -50.000000\n"
    exc = entry(["E-EXC", "DATA", "DATA-ERR"], ["MEV", "MB", "MB"], [[20.0, 1.0, 0.1]])
    done, out = import_one(tmp_path, exc, masses=masses)
    assert done.returncode == 0, done.stderr
    assert points(out)[0][0] == pytest.approx(175.0, rel=1e-9)


def test_pointer_picks_its_columns_and_the_entry_header_common_holds_for_every_subentry(tmp_path):
    # Two REACTIONs with pointers 1 and 2: DATA 1 / DATA 2, the energy shared;
    # the cross-section error stands in COMMON of subentry 001 only.
    text = entry(["EN-CM", "DATA      1", "DATA      2"], ["MEV", "MB", "MB"], [[180.0, 10.0, 30.0]],
                 reaction="1(82-PB-208(20-CA-48,F),,SIG)\n2(82-PB-208(20-CA-48,FUS),,SIG)",
                 header_common=[("ERR-T", "PER-CENT", 10.0)])
    done, out = import_one(tmp_path, text, "pointer 2\n")
    assert done.returncode == 0, done.stderr
    assert points(out) == [pytest.approx((180.0, 30.0, 3.0))]


def test_header_names_reaction_paper_and_conversion_and_rows_are_sorted(tmp_path):
    text = entry(["EN", "DATA", "DATA-MAX", "ERR-S"], ["MEV", "MB", "MB", "MB"],
                 [[210.0, 5.0, "", 0.5], [200.0, 1.0, "", 0.1], [190.0, "", 0.01, ""]])
    done, out = import_one(tmp_path, text, "caveat a caveat of the manifest\n")
    assert done.returncode == 0, done.stderr
    head = [l for l in (out / "48Ca_208Pb_Z9999002.dat").read_text().splitlines() if l.startswith("#")]
    assert head == [
        "# reaction: 48Ca + 208Pb",
        "# nuclei: 48 20 208 82",
        "# quantity: capture",
        "# target: spherical",
        "# reference: A. B. Author et al., Phys. Rev. C 99 (2020) 012345",
        "# exfor: Z9999.002",
        "# conversion: Elab (MeV, EN) -> Ecm = Elab*208/(48+208); sigma MB; d_sigma ERR-S",
        "# caveat: statistical errors only (ERR-S)",
        "# caveat: 1 upper limit(s) (DATA-MAX only) left out",
        "# caveat: a caveat of the manifest",
        "# columns: Ecm_MeV sigma_mb d_sigma_mb",
    ]
    assert [p[0] for p in points(out)] == [162.5, 170.625]


# EXFOR's REFERENCE codes -> the header's reference.
REFERENCES = [
    ("(J,PR/C,62,(5),054603,200011)", "A. B. Author et al., Phys. Rev. C 62 (2000) 054603"),
    ("(J,JPJ,76,(4),043201,200704)", "A. B. Author et al., J. Phys. Soc. Jpn. 76 (2007) 043201"),
    ("(R,JINR-P7-12054,19781201)", "A. B. Author et al., report JINR-P7-12054 (1978)"),
    ("(R,LBL-31855,54,1992)", "A. B. Author et al., report LBL-31855 (1992)"),
]


@pytest.mark.parametrize("code, text", REFERENCES, ids=[c for c, _ in REFERENCES])
def test_reference_codes_with_issue_date_or_report_are_spelled_out(tmp_path, code, text):
    source = entry(["EN", "DATA", "DATA-ERR"], ["MEV", "MB", "MB"], [[200.0, 1.0, 0.1]])
    done, out = import_one(tmp_path, source.replace("(J,PR/C,99,012345,2020)", code))
    assert done.returncode == 0, done.stderr
    assert f"# reference: {text}\n" in (out / "48Ca_208Pb_Z9999002.dat").read_text()


GOOD = (["EN", "DATA", "DATA-ERR"], ["MEV", "MB", "MB"], [[200.0, 1.0, 0.1], [210.0, 5.0, 0.5]])

# Each case: the entry text, and what the one line on standard error must say.
REFUSALS = [
    ("unknown unit", entry(GOOD[0], ["MEV", "FURLONG", "MB"], GOOD[2]),
     "Z9999.002 line 16: unknown unit 'FURLONG' for DATA"),
    ("missing energy heading", entry(["ANG", "DATA", "DATA-ERR"], ["ADEG", "MB", "MB"], GOOD[2]),
     "Z9999.002 line 15: missing heading: no EN or EN-CM"),
    ("missing cross-section heading", entry(["EN", "DATA-CM", "DATA-ERR"], GOOD[1], GOOD[2]),
     "Z9999.002 line 15: missing heading: no DATA"),
    ("excitation energy, compound nucleus not in the mass table",
     entry(["E-EXC-CMP", "DATA", "DATA-ERR"], GOOD[1], GOOD[2], reaction="(82-PB-207(20-CA-48,F),,SIG)"),
     "Z9999.002 line 11: no mass excess for A=207 Z=82 in masses"),
    ("fewer data lines than announced",
     entry(*GOOD).replace("DATA                 3          2", "DATA                 3          3"),
     "Z9999.002 line 19: DATA: 2 of 3 lines before ENDDATA"),
    ("short data line", entry(GOOD[0], GOOD[1], [[200.0, 1.0, 0.1], [210.0, 5.0]]),
     "Z9999.002 line 18: no cross-section error (DATA-ERR)"),
    ("blank cross section", entry(GOOD[0], GOOD[1], [[200.0, 1.0, 0.1], [210.0, "", 0.5]]),
     "Z9999.002 line 18: no value under DATA"),
    ("not a number", entry(GOOD[0], GOOD[1], [[200.0, 1.0, 0.1], [210.0, "5.0x", 0.5]]),
     "Z9999.002 line 18: DATA: '5.0x' under DATA is not a number"),
    ("not a cross section", entry(*GOOD, reaction="(82-PB-208(20-CA-48,F),,DA)"),
     "Z9999.002 line 11: quantity 'DA' is not a cross section (SIG)"),
    ("natural target", entry(*GOOD, reaction="(82-PB-0(20-CA-48,F),,SIG)"),
     "Z9999.002 line 11: REACTION nucleus '82-PB-0' is not one isotope"),
    ("unknown journal", entry(*GOOD).replace("(J,PR/C,99,012345,2020)", "(J,XYZ,1,2,2000)"),
     "Z9999.001 line 5: REFERENCE '(J,XYZ,1,2,2000)' is not a journal this tool knows"),
]


# ---------------------------------------------------------------- evaporation residues

XN = "(82-PB-208(20-CA-48,2N)102-NO-254,,SIG)"
EXCITATION_IS_MISC = "MISC-COL   (MISC) Excitation energy of the compound nucleus.\n"


def residue_points(out):
    """Rows of the one residue file made: numbers, '-' as None, the bound as text."""
    [path] = list(out.glob("*.dat"))
    rows = []
    for line in path.read_text().splitlines():
        if not line.startswith("#"):
            rows.append(tuple(f if f in "<=" else None if f == "-" else float(f) for f in line.split()))
    return path.name, rows


def residue_manifest(tmp_path, text, extra=""):
    exfor = tmp_path / "exfor"
    exfor.mkdir(exist_ok=True)
    (exfor / "Z9999.x4").write_text(text)
    (tmp_path / "sets.txt").write_text(f"subentry Z9999.002\nquantity xn\n{extra}")
    (tmp_path / "masses").write_text(MASSES + "  48  102     50.000          0.0\n 251  100     80.000          0.0\n")
    out = tmp_path / "out"
    out.mkdir(exist_ok=True)
    return run("--manifest", tmp_path / "sets.txt", "--out", out, "--masses", tmp_path / "masses"), out


# Each case: headings, units, one data row, REACTION, BIB lines -> the row
# (E as given, d_E, Ecm, E*, sigma, d_sigma up, down, bound, authors' E*, E* - authors', E* range).
# 48Ca + 208Pb -> 256No: Q = -155 MeV, Ecm = 0.8125 Elab, E* = Ecm - 155.
RESIDUE_CONVERSIONS = [
    ("lab energy, pb, asymmetric errors", ["EN", "DATA", "+DATA-ERR", "-DATA-ERR"], ["MEV", "PB", "PB", "PB"],
     [240.0, 8.0, 4.0, 2.0], XN, "",
     (240.0, None, 195.0, 40.0, 8e-9, 4e-9, 2e-9, "=", None, None, None, None)),
    ("upper limit: DATA-MAX alone", ["EN", "DATA", "DATA-MAX", "+ERR-S", "-ERR-S"], ["MEV", "PB", "PB", "PB", "PB"],
     [240.0, "", 0.5, "", ""], XN, "",
     (240.0, None, 195.0, 40.0, 5e-10, None, None, "<", None, None, None, None)),
    ("symmetric statistical error in fb, energy error per cent", ["EN", "EN-ERR", "DATA", "ERR-S"],
     ["MEV", "PER-CENT", "FB", "FB"], [240.0, 1.0, 30.0, 10.0], XN, "",
     (240.0, 2.4, 195.0, 40.0, 3e-11, 1e-11, 1e-11, "=", None, None, None, None)),
    ("no error given", ["EN-CM", "DATA"], ["MEV", "NB"], [195.0, 2.0], XN, "",
     (195.0, None, 195.0, 40.0, 2e-6, None, None, "=", None, None, None, None)),
    ("excitation energy given alone", ["E-EXC", "E-EXC-ERR", "DATA", "DATA-ERR"], ["MEV", "MEV", "MICRO-B", "MICRO-B"],
     [40.0, 1.5, 3.0, 1.0], XN, "",
     (40.0, 1.5, 195.0, 40.0, 3e-3, 1e-3, 1e-3, "=", None, None, None, None)),
    ("authors' E* in MISC, named by MISC-COL", ["EN", "DATA", "DATA-ERR", "MISC"], ["MEV", "PB", "PB", "MEV"],
     [240.0, 8.0, 2.0, 36.5], XN, EXCITATION_IS_MISC,
     (240.0, None, 195.0, 40.0, 8e-9, 2e-9, 2e-9, "=", 36.5, 3.5, None, None)),
    ("authors' E* range: its middle", ["EN", "DATA", "DATA-ERR", "MISC-MIN", "MISC-MAX"],
     ["MEV", "PB", "PB", "SEE TEXT", "SEE TEXT"], [240.0, 8.0, 2.0, 37.0, 41.0], XN, EXCITATION_IS_MISC,
     (240.0, None, 195.0, 40.0, 8e-9, 2e-9, 2e-9, "=", 39.0, 1.0, 37.0, 41.0)),
    ("MISC that no MISC-COL calls an excitation energy is not taken", ["EN", "DATA", "DATA-ERR", "MISC"],
     ["MEV", "PB", "PB", "MEV"], [240.0, 8.0, 2.0, 36.5], XN, "",
     (240.0, None, 195.0, 40.0, 8e-9, 2e-9, 2e-9, "=", None, None, None, None)),
    ("lab energy bin: its middle and its range", ["EN-MIN", "EN-MAX", "DATA", "DATA-ERR"], ["MEV", "MEV", "PB", "PB"],
     [236.0, 244.0, 8.0, 2.0], XN, "",
     (240.0, 4.0, 195.0, 40.0, 8e-9, 2e-9, 2e-9, "=", None, None, 36.75, 43.25)),
]


@pytest.mark.parametrize("case", RESIDUE_CONVERSIONS, ids=[c[0] for c in RESIDUE_CONVERSIONS])
def test_residue_energies_limits_and_errors_are_converted(tmp_path, case):
    _, headings, units, row, reaction, bib, expected = case
    done, out = residue_manifest(tmp_path, entry(headings, units, [row], reaction=reaction, bib=bib))
    assert done.returncode == 0, done.stderr
    _, [got] = residue_points(out)
    for k, (g, e) in enumerate(zip(got, expected)):
        if e is None or isinstance(e, str):
            assert g == e, k
        else:
            assert g == (pytest.approx(e, rel=1e-4) if 4 <= k <= 6 else pytest.approx(e, abs=1e-3)), k


# Each case: the REACTION's process and residue -> the file name's channel and the header's residue (A Z).
CHANNELS = [
    ("2N)102-NO-254", "2n", "254 102"),
    ("N)102-NO-255", "1n", "255 102"),
    ("P+2N)101-MD-253", "p2n", "253 101"),
    ("A+3N)100-FM-249", "a3n", "249 100"),
    ("P)101-MD-255", "p", "255 101"),
]


@pytest.mark.parametrize("process, label, residue", CHANNELS, ids=[c[1] for c in CHANNELS])
def test_residue_channel_is_named_from_the_reaction_code(tmp_path, process, label, residue):
    text = entry(["EN", "DATA", "DATA-ERR"], ["MEV", "NB", "NB"], [[240.0, 1.0, 0.1]],
                 reaction=f"(82-PB-208(20-CA-48,{process},,SIG)")
    done, out = residue_manifest(tmp_path, text)
    assert done.returncode == 0, done.stderr
    name, _ = residue_points(out)
    assert name == f"48Ca_208Pb_{label}_Z9999002.dat"
    assert f"# residue: {residue}\n" in (out / name).read_text()


# (Z1, Z2) as the REACTION names them -> the family's key; the second of a pair in inverse kinematics.
FAMILIES = [
    ((20, 94), "hot"), ((22, 98), "hot"), ((98, 22), "hot"),
    ((18, 92), "other"), ((92, 14), "other"), ((20, 88), "other"), ((20, 81), "other"),
    ((20, 82), "cold"), ((18, 82), "cold"), ((30, 83), "cold"), ((8, 82), "other"),
]


@pytest.mark.parametrize("charges, family", FAMILIES, ids=[f"{a}-{b}" for (a, b), _ in FAMILIES])
def test_residue_family_follows_projectile_and_target(charges, family):
    from quenrik4.exfor_import import residue_family
    assert residue_family(*charges).split()[0] == family


def test_residue_header_says_what_energy_was_given_and_the_pointer_names_the_file(tmp_path):
    # Two experiments of the same channel under pointers 1 and 2; rows of the
    # other pointer are left out and counted.
    text = entry(["EN", "DATA      1", "ERR-S     1", "DATA      2", "ERR-S     2", "MISC"],
                 ["MEV", "NB", "NB", "NB", "NB", "MEV"],
                 [[245.0, 3.0, 1.0, "", "", 40.0], [240.0, "", "", 2.0, 1.0, 36.0], [250.0, 5.0, 1.0, "", "", 44.0]],
                 reaction="1" + XN + "\n2" + XN, bib=EXCITATION_IS_MISC)
    done, out = residue_manifest(tmp_path, text, "pointer 1\ncaveat two runs\n")
    assert done.returncode == 0, done.stderr
    name, rows = residue_points(out)
    assert name == "48Ca_208Pb_2n_Z9999002_1.dat"
    assert [r[0] for r in rows] == [245.0, 250.0]
    head = [l for l in (out / name).read_text().splitlines() if l.startswith("#")]
    assert head == [
        "# reaction: 48Ca + 208Pb",
        "# nuclei: 48 20 208 82",
        "# compound: 256 102",
        "# channel: 2n",
        "# residue: 254 102",
        "# family: cold (lead or bismuth target)",
        "# reference: A. B. Author et al., Phys. Rev. C 99 (2020) 012345",
        "# exfor: Z9999.002",
        "# energy: Elab (EN)",
        "# given: beam energy and the authors' E* (MISC)",
        "# conversion: Ecm = Elab*208/(48+208); E* = Ecm + Q, Q = -155.000 MeV from the mass excesses of masses; "
        "sigma NB -> mb; d_sigma ERR-S",
        "# caveat: statistical errors only (ERR-S)",
        "# caveat: 1 line(s) with no value for this reaction left out",
        "# caveat: two runs",
        "# columns: E_MeV d_E_MeV Ecm_MeV Estar_MeV sigma_mb d_sigma_up_mb d_sigma_down_mb bound "
        "Estar_authors_MeV Estar_minus_authors_MeV Estar_low_MeV Estar_high_MeV",
    ]


RESIDUE_REFUSALS = [
    ("fission is no evaporation channel", entry(*GOOD),
     "Z9999.002 line 11: process 'F' is not an evaporation channel (xn, pxn, axn)"),
    ("residue that the channel does not leave",
     entry(*GOOD, reaction="(82-PB-208(20-CA-48,3N)102-NO-254,,SIG)"),
     "Z9999.002 line 11: residue 254-102 is not what 3n leaves (253-102)"),
    ("no energy heading", entry(["ANG", "DATA", "DATA-ERR"], ["ADEG", "MB", "MB"], GOOD[2], reaction=XN),
     "Z9999.002 line 15: missing heading: no EN, EN-CM or E-EXC"),
    ("neither a cross section nor a limit", entry(["EN", "DATA-CM"], ["MEV", "MB"], [[240.0, 1.0]], reaction=XN),
     "Z9999.002 line 15: missing heading: no DATA or DATA-MAX"),
]


# A capture set and a residue channel refuse bad input alike.
ALL_REFUSALS = [(case, import_one) for case in REFUSALS] + [(case, residue_manifest) for case in RESIDUE_REFUSALS]


@pytest.mark.parametrize("case, make", ALL_REFUSALS, ids=[c[0] for c, _ in ALL_REFUSALS])
def test_bad_exfor_input_is_refused_in_one_line_without_a_file(tmp_path, case, make):
    _, text, message = case
    done, out = make(tmp_path, text)
    assert done.returncode == 2
    assert done.stderr.count("\n") == 1, done.stderr
    assert done.stderr.startswith(f"exfor-import: {message}"), done.stderr
    assert list(out.iterdir()) == []
