"""survival and evaporation_residues from Python: the channels add up, the arrays and their bounds, refusals."""

import math
import os

import numpy as np
import pytest

import quenrik4

DATA = os.environ["QUENRIK4_DATA_DIR"]
MASSES = os.path.join(DATA, "Mexcess.WS4")
WMM = os.path.join(DATA, "wmm")


@pytest.fixture(scope="module")
def tables():
    return quenrik4.MassTable(MASSES), quenrik4.WmmTables(WMM)


def test_survival_channels_add_up_and_steps_follow_the_chain(tables):
    masses, wmm = tables
    r = quenrik4.survival(286, 112, 35.0, 10, masses=masses, wmm=wmm)
    assert r.W.shape == (7,)
    assert abs(r.W.sum() + r.W_gt6 + r.W_fis - 1.0) < 1e-9
    assert [s.A for s in r.steps][:3] == [286, 285, 284]
    assert r.steps[0].E == 35.0 and r.steps[0].Gamma_f > r.steps[0].Gamma_n > 0.0
    # A lower saddle level density lets more nuclei survive.
    assert quenrik4.survival(286, 112, 35.0, 10, masses=MASSES, wmm=WMM, a_sd_ratio=1.0).W[3] > r.W[3]


def level_density(U, J, A, a):
    """The Fermi gas with spin, written out again from its defining formulas; U already less the pairing shift."""
    if U <= 0.0:
        return 0.0
    floor = max(U, 1.0)
    spin_cutoff = 6 * 0.24 * A ** (2 / 3) * math.sqrt(a * floor) / math.pi ** 2
    return ((2 * J + 1) / (24 * math.sqrt(2) * spin_cutoff ** 1.5 * a ** 0.25 * floor ** 1.25)
            * math.exp(2 * math.sqrt(a * U) - (J + 0.5) ** 2 / (2 * spin_cutoff)))


def pairing(A, Z):
    return 0.0 if A % 2 else (12 if Z % 2 == 0 else -12) / math.sqrt(A)


@pytest.mark.parametrize("A, Z, E, J", [(286, 112, 30.0, 10), (292, 114, 40.0, 20), (256, 102, 20.0, 5),
                                        (271, 110, 25.0, 15)])
def test_first_step_widths_are_the_weisskopf_and_bohr_wheeler_integrals(tables, A, Z, E, J):
    # An adaptive quadrature of the integrals themselves, at the step's own S_n and B_f.
    quad = pytest.importorskip("scipy.integrate").quad
    masses, wmm = tables
    step = quenrik4.survival(A, Z, E, J, masses=masses, wmm=wmm).steps[0]
    a, hbar_c, neutron = A / 12, 197.327, 939.565
    mother = level_density(E - pairing(A, Z), J, A, a)
    top = E - step.Sn
    evaporated = quad(lambda e: e * level_density(top - e - pairing(A - 1, Z), J, A - 1, (A - 1) / 12), 0, top,
                      limit=400)[0]
    Gamma_n = 2 * neutron * (1.2 * A ** (1 / 3)) ** 2 / (math.pi * hbar_c ** 2) * evaporated / mother
    above = E - step.Bf
    saddle = quad(lambda e: level_density(above - e - pairing(A, Z), J, A, 1.1 * a)
                  / (1 + math.exp(-2 * math.pi * e / 2.2)), 0, above, limit=400)[0]
    Gamma_f = saddle / (2 * math.pi * mother)
    assert step.Gamma_n == pytest.approx(Gamma_n, rel=1e-4)
    assert step.Gamma_f == pytest.approx(Gamma_f, rel=1e-4)


def test_evaporation_residues_arrays_within_capture_times_fusion(tables):
    masses, wmm = tables
    oriented = os.path.join(DATA, "oriented-barriers.txt")
    r = quenrik4.evaporation_residues(48, 20, 238, 92, masses=masses, wmm=wmm, oriented_barriers=oriented,
                                      Estar=np.arange(25.0, 46.0, 5.0))
    assert r.sigma_xn_pb.shape == (7, 5) and r.W.shape == (7, 5)
    assert np.allclose(r.Ecm, r.Estar - r.Q)
    assert abs(r.x_eff - 0.8535) < 5e-5 and np.all(r.P_CN <= r.P0)
    bound = r.sigma_cap_mb * r.P_CN * 1e9
    assert np.all(r.sigma_xn_pb.sum(axis=0) <= bound * (1 + 1e-12))
    assert np.all(r.sigma_xn_pb[3] > 0.0)
    # The same capture given as a result, and the default grid.
    c = quenrik4.capture_oriented(48, 20, 238, 92, barriers=oriented, masses=masses, grid=False)
    again = quenrik4.evaporation_residues(48, 20, 238, 92, masses=masses, wmm=wmm, capture=c,
                                          Estar=r.Estar)
    assert np.array_equal(again.sigma_xn_pb, r.sigma_xn_pb)
    spherical = quenrik4.evaporation_residues(48, 20, 238, 92, masses=masses, wmm=wmm,
                                              barriers=os.path.join(DATA, "ETF2_SkM.txt"))
    assert spherical.Estar[0] == 10.0 and spherical.Estar[-1] == 70.0


def test_two_spherical_nuclei_reduced_is_the_programs_own_fold(tables):
    # No orientation spread to take out: the reduced average holds no fold of
    # its own and must fall back on the empirical one, not refuse.
    masses, wmm = tables
    oriented = os.path.join(DATA, "oriented-barriers.txt")
    runs = [quenrik4.evaporation_residues(48, 20, 208, 82, masses=masses, wmm=wmm, oriented_barriers=oriented,
                                          distribution=d, Estar=[15.0, 20.0]) for d in ("reduced", "empirical")]
    assert np.all(runs[0].sigma_xn_pb[1] > 0.0)
    assert np.array_equal(runs[0].sigma_xn_pb, runs[1].sigma_xn_pb)


@pytest.mark.parametrize("call, message", [
    (lambda m, w: quenrik4.survival(300, 130, 30.0, 0, masses=m, wmm=w), "outside the fission-barrier tables"),
    (lambda m, w: quenrik4.evaporation_residues(48, 20, 238, 92, masses=m, wmm=w), "give the capture"),
    (lambda m, w: quenrik4.evaporation_residues(48, 20, 238, 92, masses=m, wmm=w, oriented_barriers=os.path.join(
        DATA, "oriented-barriers.txt"), distribution="both"), "distribution must be"),
    (lambda m, w: quenrik4.WmmTables("/nonexistent"), "cannot be read"),
])
def test_refusals_are_capture_errors(tables, call, message):
    with pytest.raises(quenrik4.CaptureError, match=message):
        call(*tables)
