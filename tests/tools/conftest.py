"""What the pytest suites of the tools share: a tool loaded as a module, the
quenrik4 module with the shipped mass table (a test that needs them skips when
the module is not built), and a tool run in a folder of the test's own."""

import importlib.machinery
import importlib.util
import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]


def load(name, path):
    loader = importlib.machinery.SourceFileLoader(name, str(path))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(name, loader))
    loader.exec_module(module)
    return module


# Its search for the quenrik4 module is the one every tool uses.
fit_tool = load("fit_tool", ROOT / "tools" / "fit")


@pytest.fixture(scope="module")
def quenrik4():
    try:
        return fit_tool.import_module()
    except fit_tool.Failure as error:
        pytest.skip(str(error))


@pytest.fixture(scope="module")
def masses(quenrik4):
    return quenrik4.MassTable(str(ROOT / "data" / "Mexcess.WS4"))


def run_tool(tool, folder, *arguments):
    """The tool in folder; returns (status, stdout, stderr)."""
    done = subprocess.run([sys.executable, tool, *map(str, arguments)], cwd=folder, capture_output=True, text=True,
                          env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
    return done.returncode, done.stdout, done.stderr
