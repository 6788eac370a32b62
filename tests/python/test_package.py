"""The package around the compiled core: the barrier table's search status,
the version, and the tables a build of the package finds."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

import quenrik4
from quenrik4 import _tables

DATA = Path(os.environ["QUENRIK4_DATA_DIR"])
Status = quenrik4.BarrierStatus


# The first record of a reaction counts, in either order of the nuclei;
# Bcap = B0 - column 9.
TABLE = """\
  48   20  208   82    12.2000   181.1000    -4.4000     9.9000   163.8000
  48   20  208   82    13.0000   190.0000    -5.0000     9.9000   170.0000
  16    8  208   82    11.0958    79.3787    -4.9892     8.2434    78.8902
  40   20   40   20     0.0000    55.0000    -3.0000     8.0000    45.0000
"""


@pytest.mark.parametrize("reaction, status, parameters", [
    ((48, 20, 208, 82), Status.found, (12.2, 181.1, 4.4, 181.1 - 163.8)),
    ((208, 82, 48, 20), Status.found, (12.2, 181.1, 4.4, 181.1 - 163.8)),
    ((16, 8, 208, 82), Status.shallow, (11.0958, 79.3787, 4.9892, 79.3787 - 78.8902)),
    ((40, 20, 40, 20), Status.unavailable, None),
    ((48, 20, 238, 92), Status.unavailable, None),
])
def test_find_gives_the_status_lookup_would_raise_for(tmp_path, reaction, status, parameters):
    path = tmp_path / "barriers.txt"
    path.write_text(TABLE)
    table = quenrik4.BarrierTable(str(path))
    found, values = table.find(*reaction)
    assert found == status
    if parameters is None:
        assert values is None
    else:
        assert values == pytest.approx(parameters, abs=1e-12)
    if status == Status.found:
        assert table.lookup(*reaction) == values
    else:
        message = "Capture pocket too shallow!" if status == Status.shallow else "The barrier parameters"
        with pytest.raises(quenrik4.CaptureError, match=message):
            table.lookup(*reaction)


def test_version_and_the_core_stand_in_the_package():
    assert quenrik4.__version__.count(".") == 2 and all(part.isdigit() for part in quenrik4.__version__.split("."))
    assert quenrik4.capture.__module__ == "quenrik4._core"
    assert isinstance(quenrik4.CaptureError("x"), ValueError)


def test_a_build_of_the_package_finds_this_checkouts_tables():
    assert _tables.shipped("ETF2_SkM.txt").resolve() == (DATA / "ETF2_SkM.txt").resolve()
    assert _tables.checkout().resolve() == DATA.parent.resolve()


def test_the_tools_run_as_modules_of_the_package():
    for tool in ("fit", "scan", "validate", "plot", "exfor_import"):
        done = subprocess.run([sys.executable, "-m", f"quenrik4.{tool}", "--help"], capture_output=True, text=True)
        text = done.stdout.lower()
        assert done.returncode == 0 and "usage" in text and "example" in text, (tool, done)
