"""What the pytest suites of the tools share: the quenrik4 package as the
tools find it, its compiled core with the shipped mass table (a test that
needs them skips when the core is not built), a script of the checkout read
as a module, and a tool run in a folder of the test's own."""

import os
import runpy
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
runpy.run_path(str(ROOT / "tools" / "launch.py"))["find_package"]()

from quenrik4 import _cli  # noqa: E402  (found just above)


def script(path):
    """The names a Python script of the checkout defines, its main() not run."""
    return type("Script", (), runpy.run_path(str(path), run_name=Path(path).name))


@pytest.fixture(scope="module")
def quenrik4():
    try:
        return _cli.core()
    except _cli.Failure as error:
        pytest.skip(str(error))


@pytest.fixture(scope="module")
def masses(quenrik4):
    return quenrik4.MassTable(str(ROOT / "data" / "Mexcess.WS4"))


def run_tool(tool, folder, *arguments):
    """The tool in folder; returns (status, stdout, stderr)."""
    done = subprocess.run([sys.executable, tool, *map(str, arguments)], cwd=folder, capture_output=True, text=True,
                          env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    return done.returncode, done.stdout, done.stderr
