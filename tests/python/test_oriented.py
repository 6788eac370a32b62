"""capture_oriented from Python: the spherical limit, the orientations, the arguments it refuses."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import quenrik4

DATA = os.environ["QUENRIK4_DATA_DIR"]
ORIENTED = os.path.join(DATA, "oriented-barriers.txt")
MASSES = os.path.join(DATA, "Mexcess.WS4")


@pytest.mark.parametrize("distribution", ["empirical", "reduced"])
def test_two_spherical_nuclei_empirical_is_capture_with_the_same_parameters(distribution):
    r = quenrik4.capture_oriented(48, 20, 208, 82, barriers=ORIENTED, masses=MASSES, distribution=distribution)
    c1, c2, weight, R0, B0, hw0, R_pocket, V_pocket = r.orientations[0]
    assert r.orientations.shape == (1, 8) and (c1, c2, weight) == (1.0, 1.0, 1.0)
    s = quenrik4.capture(48, 20, 208, 82, masses=MASSES, R0=R0, B0=B0, hw0=hw0, Bcap=B0 - V_pocket)
    assert np.array_equal(r.energies, s.energies) and np.array_equal(r.sigma, s.sigma)
    assert r.mean_barrier == s.average_barrier


def test_deformed_target_orientations_and_sigma_at():
    table = quenrik4.OrientedBarrierTable(ORIENTED)
    r = quenrik4.capture_oriented(48, 20, 238, 92, barriers=table, masses=MASSES)
    assert r.distribution == "reduced" and r.orientations.shape == (32, 8)
    assert np.isclose(r.orientations[:, 2].sum(), 1.0, atol=1e-9)
    single = quenrik4.capture_oriented(48, 20, 238, 92, barriers=table, masses=MASSES, distribution="single")
    tip, side = r.orientations[-1, 4], r.orientations[0, 4]
    assert tip < single.mean_barrier < side
    assert isinstance(r.sigma_at(190.0), float)
    grid = r.sigma_at(np.array([[185.0, 190.0], [200.0, 210.0]]))
    assert grid.shape == (2, 2) and np.all(np.diff(grid.ravel()) > 0)
    assert r.sigma_at(r.energies[100]) == r.sigma[100]
    reverse = quenrik4.capture_oriented(238, 92, 48, 20, barriers=table, masses=MASSES)
    assert reverse.barrier_variance == r.barrier_variance > 25.0
    assert np.array_equal(reverse.sigma, r.sigma)
    lazy = quenrik4.capture_oriented(48, 20, 238, 92, barriers=table, masses=MASSES, grid=False)
    assert lazy.energies.size == 0 and lazy.sigma.size == 0 and lazy.mean_barrier == r.mean_barrier
    assert np.array_equal(lazy.sigma_at(r.energies[::50]), r.sigma[::50])


@pytest.mark.parametrize("arguments, message", [
    (dict(distribution="both"), 'distribution must be "single", "empirical" or "reduced"'),
    (dict(barriers=os.path.join(DATA, "no-such-table.txt")), "cannot read the orientation table"),
])
def test_refusals(arguments, message):
    given = dict(barriers=ORIENTED, masses=MASSES) | arguments
    with pytest.raises(quenrik4.CaptureError, match=message):
        quenrik4.capture_oriented(48, 20, 238, 92, **given)


def test_threads_making_their_first_arrays_at_once_do_not_deadlock():
    # A fresh interpreter: numpy's C API is looked up once per process.
    script = textwrap.dedent(f"""
        import threading
        import quenrik4
        table = quenrik4.OrientedBarrierTable({ORIENTED!r})
        masses = quenrik4.MassTable({MASSES!r})
        together = threading.Barrier(4)
        def work():
            r = quenrik4.capture_oriented(48, 20, 238, 92, barriers=table, masses=masses, grid=False)
            together.wait()
            r.orientations
        threads = [threading.Thread(target=work) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        print("done")
    """)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert done.stdout == "done\n", done.stderr
