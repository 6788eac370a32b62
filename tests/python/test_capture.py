"""The Python module against the program: every printed figure, to its printed digits."""

import os
import re
import shutil
import subprocess
import threading

import numpy as np
import pytest

import quenrik4

EXE = os.environ["QUENRIK4_EXE"]
DATA = os.environ["QUENRIK4_DATA_DIR"]
BARRIERS = os.path.join(DATA, "ETF2_SkM.txt")
MASSES = os.path.join(DATA, "Mexcess.WS4")
PROXIMITY = os.path.join(DATA, "proximity-1977.txt")


def run_program(folder, reply, barriers=BARRIERS, masses=MASSES):
    shutil.copy(barriers, folder / "ETF2_SkM.txt")
    shutil.copy(masses, folder / "Mexcess.WS4")
    run = subprocess.run([EXE], cwd=folder, input=reply.encode(), capture_output=True, check=True)
    text = {name: (folder / name).read_text() for name in ("output.dat", "fusion.dat", "D.dat")}
    return run.stdout.decode(), run.stderr.decode(), text


def close(value, printed):
    """value rounds to the printed field (half a unit of its last digit, and a hair for the rounding of ties)."""
    decimals = len(printed.split(".")[1]) if "." in printed else 0
    assert abs(value - float(printed)) <= 0.5 * 10.0**-decimals * (1 + 1e-9) + 1e-12, (value, printed)


def field(console, label):
    return re.search(re.escape(label) + r"\s*(\S+)", console).group(1)


def assert_agrees(r, console, files):
    close(r.B0, field(console, "B0, R0, hw, Bcap="))
    values = re.search(r"B0, R0, hw, Bcap=\s*(\S+)\s+(\S+)\s+(\S+)\s+(\S+)", console).groups()
    for value, printed in zip((r.B0, r.R0, r.hw0, r.Bcap), values):
        close(value, printed)
    close(r.Rm, field(console, "Rm="))
    close(r.Q, field(console, "Q-value="))
    close(r.g, field(console, "g factor="))
    close(r.average_barrier, field(console, "Average Barrier height:"))
    close(r.VBass, field(console, "Bass Barrier (1974)  ="))
    close(r.Ex_VBass, field(console, "Excitation energy at E=VBass :"))
    if r.reference is None:
        assert "reference system" not in console and r.Q0 is None
    else:
        printed = re.search(r"The reference system is:\s*(\S+)\s+(\S+)\s+(\S+)\s+(\S+)", console).groups()
        assert (r.reference[0], r.reference[2]) == (int(printed[0]), int(printed[2]))
        close(r.reference[1], printed[1])
        close(r.reference[3], printed[3])
        close(r.Q0, field(console, "Q0="))
    if r.small_width:
        printed = re.search(r"W1, W2, FWHM=\s*(\S+)\s+(\S+)\s+(\S+)", console).groups()
        for value, text in zip((r.W1, r.W2, r.FWHM), printed):
            close(value, text)
    else:
        assert "FWHM" not in console

    fusion = files["fusion.dat"].splitlines()[4:]
    assert len(fusion) == len(r.energies) == len(r.sigma)
    for line, E, sigma in zip(fusion, r.energies, r.sigma):
        printed_E, printed_sigma = line.split()
        close(E, printed_E)
        close(sigma, printed_sigma)
    distribution = files["D.dat"].splitlines()
    assert len(distribution) == len(r.B) == len(r.D)
    for line, B, D in zip(distribution, r.B, r.D):
        printed_B, printed_D = line.split()
        close(B, printed_B)
        close(D, printed_D)
    for line in console.splitlines():  # the summary file holds the same labelled records
        if "=" in line and "FWHM" not in line:  # the widths go to the console only
            assert line in files["output.dat"]


@pytest.mark.parametrize(
    "reaction, reply, parameters",
    [
        ((48, 20, 208, 82), "48 20 208 82\n", None),  # reference system: magic neutron numbers
        ((208, 82, 16, 8), "208 82 16 8\n", None),  # found in the other order
        ((40, 20, 40, 20), "40 20 40 20\n", None),
        ((36, 16, 96, 40), "36 16 96 40\n11.2 62.0 4.1 9.5\n", (11.2, 62.0, 4.1, 9.5)),  # not in the table
        ((12, 6, 12, 6), "12 6 12 6\n7.9 6.6 1.2 3.0\n", (7.9, 6.6, 1.2, 3.0)),  # small width
    ],
)
def test_every_printed_figure_agrees(tmp_path, reaction, reply, parameters):
    console, err, files = run_program(tmp_path, reply)
    assert err == ""
    if parameters is None:
        r = quenrik4.capture(*reaction, barriers=BARRIERS, masses=MASSES)
    else:
        r = quenrik4.capture(*reaction, masses=quenrik4.MassTable(MASSES), **dict(zip(("R0", "B0", "hw0", "Bcap"), parameters)))
    assert (r.A1, r.Z1, r.A2, r.Z2) == reaction
    assert r.missing == []
    assert_agrees(r, console, files)


def test_missing_nuclei_count_as_zero_and_are_listed(tmp_path):
    masses = tmp_path / "masses.txt"
    masses.write_text("48 20 -44.214 0\n208 82 -21.749 0\n")
    console, err, files = run_program(tmp_path, "48 20 208 82\n", masses=masses)
    r = quenrik4.capture(48, 20, 208, 82, barriers=BARRIERS, masses=str(masses))
    assert r.missing == [(256, 102), (41, 20), (249, 102)]
    assert all(type(n) is int for nucleus in r.missing for n in nucleus)
    assert r.missing_roles == ["compound nucleus", "projectile of the reference system",
                               "compound nucleus of the reference system"]
    assert err.count("warning: no mass excess") == 3
    assert_agrees(r, console, files)


def test_sigma_at_is_the_same_fold():
    r = quenrik4.capture(48, 20, 208, 82, barriers=quenrik4.BarrierTable(BARRIERS), masses=MASSES)
    assert isinstance(r.energies, np.ndarray) and r.energies.dtype == np.float64
    assert [r.sigma_at(E) for E in r.energies[::50]] == list(r.sigma[::50])
    grid = r.energies[:12].reshape(3, 4)
    assert np.array_equal(r.sigma_at(grid), r.sigma[:12].reshape(3, 4))
    between = r.sigma_at(r.energies[300] + 0.05)
    assert r.sigma[300] < between < r.sigma[301]


def test_tables_and_calls_are_independent():
    masses = quenrik4.MassTable(MASSES)
    barriers = quenrik4.BarrierTable(PROXIMITY)
    assert barriers.lookup(208, 82, 48, 20) == (12.2388, 181.1315, 4.4463, 181.1315 - 163.8531)
    assert masses.mass_excess(208, 82) == pytest.approx(-21.7, abs=0.1)
    first = quenrik4.capture(48, 20, 208, 82, barriers=barriers, masses=masses)
    results = [None] * 4

    def one(i):
        results[i] = quenrik4.capture(48, 20, 208, 82, barriers=barriers, masses=masses)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for r in results:
        assert np.array_equal(r.sigma, first.sigma) and r.average_barrier == first.average_barrier


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: quenrik4.capture(48, 0, 208, 82, barriers=BARRIERS, masses=MASSES),
         "charge number Z1 = 0 is outside the element table (1 to 110)"),
        (lambda: quenrik4.capture(48, 20, 208, 111, barriers=BARRIERS, masses=MASSES),
         "charge number Z2 = 111 is outside the element table (1 to 110)"),
        (lambda: quenrik4.capture(40000, 20, 208, 82, barriers=BARRIERS, masses=MASSES),
         "mass number A1 = 40000 does not fit a 16-bit integer (-32768 to 32767)"),
        (lambda: quenrik4.capture(48, 20, 208, 82, barriers="/nonexistent/ETF2_SkM.txt", masses=MASSES),
         "/nonexistent/ETF2_SkM.txt"),
        (lambda: quenrik4.MassTable("/nonexistent/Mexcess.WS4"), "/nonexistent/Mexcess.WS4"),
        (lambda: quenrik4.capture(36, 16, 96, 40, barriers=BARRIERS, masses=MASSES),
         "The barrier parameters for this system are not available!"),
        (lambda: quenrik4.capture(36, 16, 96, 40, masses=MASSES),
         "The barrier parameters for this system are not available!"),
        (lambda: quenrik4.capture(136, 54, 208, 82, barriers=PROXIMITY, masses=MASSES), "Capture pocket too shallow!"),
        (lambda: quenrik4.capture(48, 20, 208, 82, barriers=BARRIERS, masses=MASSES, R0=12.0),
         "R0, B0, hw0 and Bcap go together"),
        # The sign the barrier table stores, copied by hand.
        (lambda: quenrik4.capture(48, 20, 208, 82, masses=MASSES, R0=12.0571, B0=183.7664, hw0=-3.4930, Bcap=6.6918),
         "hw0 = -3.493 MeV is negative"),
        (lambda: quenrik4.BarrierTable(BARRIERS).lookup(1, 1, 1, 1),
         "The barrier parameters for this system are not available!"),
        (lambda: quenrik4.MassTable(MASSES).mass_excess(400, 100), "no mass excess for A=400"),
    ],
)
def test_bad_arguments_raise_with_the_program_message(call, message):
    with pytest.raises(quenrik4.CaptureError) as error:
        call()
    assert isinstance(error.value, ValueError)
    assert str(error.value).startswith(message) or message in str(error.value)


def test_a_broken_table_is_an_error_only_past_what_was_found(tmp_path):
    table = tmp_path / "barriers.txt"
    table.write_text("48 20 208 82 12.2 181.1 -4.4 9.9 163.8\nA1 Z1 A2 Z2\n")
    barriers = quenrik4.BarrierTable(str(table))
    assert barriers.lookup(48, 20, 208, 82)[0] == 12.2
    with pytest.raises(quenrik4.CaptureError, match="list-directed I/O syntax error, file .*barriers.txt"):
        barriers.lookup(16, 8, 208, 82)


def test_version_is_the_projects():
    assert quenrik4.__version__ == os.environ["QUENRIK4_VERSION"]


@pytest.mark.parametrize("barrier, plausible, message", [
    ((12.2, 181.1, 4.4, 17.3), True, None),
    ((12.2, 181.1, 0.5, 0.0), False, None),  # implausible, yet computed
    ((12.2, 181.1, float("nan"), 17.3), False, "hw0 = nan MeV is not a finite number"),
    ((12.2, 0.0, 4.4, 17.3), False, "B0 = 0 MeV: a barrier height must be above 0 MeV"),
    ((12.2, 181.1, 4.4, -1.0), False, "Bcap = -1 MeV: the depth of a capture pocket cannot be negative"),
    ((20.0, 181.1, 4.4, 17.3), True, "R0 = 20 fm is outside the plausible 9.18 to 16.06 fm"),
    ((12.2, 181.1, 9.0, 17.3), True, "hw0 = 9 MeV is outside the plausible 1 to 8 MeV"),
])
def test_check_barrier_is_what_capture_refuses(barrier, plausible, message):
    values = dict(zip(("R0", "B0", "hw0", "Bcap"), barrier))
    got = quenrik4.check_barrier(48, 20, 208, 82, **values, plausible=plausible)
    assert got == message if message is None else got.startswith(message), got
    if not plausible:
        if message is None:
            quenrik4.capture(48, 20, 208, 82, masses=MASSES, **values)
        else:
            with pytest.raises(quenrik4.CaptureError, match=re.escape(message)):
                quenrik4.capture(48, 20, 208, 82, masses=MASSES, **values)
    low, high = quenrik4.PLAUSIBLE["R0_per_touching_distance"]
    assert (low, high, quenrik4.PLAUSIBLE["hw0"]) == (0.8, 1.4, (1.0, 8.0))
    assert quenrik4.touching_distance(48, 208) == pytest.approx(1.2 * (48 ** (1 / 3) + 208 ** (1 / 3)))


@pytest.mark.parametrize("text, parsed", [
    ("48Ca+208Pb", (48, 20, 208, 82)),
    ("238u 48CA", (238, 92, 48, 20)),
    ("48, 20, 208, 82", (48, 20, 208, 82)),
    ("48Qq+208Pb", '"Qq" is not an element symbol'),
    ("20 48 208 82", "A1 = 20, Z1 = 48: not a nucleus"),
])
def test_parse_reaction(text, parsed):
    if isinstance(parsed, tuple):
        assert quenrik4.parse_reaction(text) == parsed
    else:
        with pytest.raises(quenrik4.CaptureError, match=re.escape(parsed)):
            quenrik4.parse_reaction(text)
    assert [quenrik4.element_symbol(Z) for Z in (1, 20, 110, 111)] == ["H", "Ca", "Ds", ""]
    assert quenrik4.reaction_refusal(48, 20, 208, 82) is None


def test_not_a_nucleus_before_the_barrier_table():
    with pytest.raises(quenrik4.CaptureError, match="A1 = 20, Z1 = 48: not a nucleus"):
        quenrik4.capture(20, 48, 208, 82, barriers=BARRIERS, masses=MASSES)


def test_sigma_at_edges_and_the_bass_flag():
    r = quenrik4.capture(86, 36, 208, 82, barriers=PROXIMITY, masses=MASSES)
    assert r.Ex_VBass == pytest.approx(-2.7, abs=0.05) and r.Ex_VBass_negative
    assert not quenrik4.capture(48, 20, 208, 82, barriers=BARRIERS, masses=MASSES).Ex_VBass_negative
    sigma = r.sigma_at(np.array([-1.0, 0.0, 550.0, 1e5]))
    assert np.all(np.isfinite(sigma)) and list(sigma[:2]) == [0.0, 0.0] and 0 < sigma[2] < sigma[3]
    with pytest.raises(quenrik4.CaptureError, match="E = nan MeV is not a finite number"):
        r.sigma_at(float("nan"))
