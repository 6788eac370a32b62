"""Where the tables and the programs are.

From a build folder the package reads this checkout's data/ and runs the
programs of its build folders (its own first); installed, it reads the
prefix's share/quenrik4 and runs the prefix's bin. PATH is searched last.
"""

import os
import shutil
from pathlib import Path

from . import _paths

BARRIER_TABLE = "ETF2_SkM.txt"
MASS_TABLE = "Mexcess.WS4"
# Build folders of the checkout looked at first, in this order.
PRESETS = ("release", "clang-release", "debug", "clang-debug", "sanitize")


def shipped(name):
    """The path of a table that comes with the program (data/ or share/quenrik4)."""
    return _paths.DATA / name


def checkout():
    """The source checkout this package was built from, or None once installed."""
    return _paths.CHECKOUT


def table_path(given, name):
    """The table given, else ./name when there, else the shipped one, named
    relative to the current folder when it lies below it."""
    if given:
        return Path(given)
    here = Path(name)
    if here.is_file():
        return here
    table = shipped(name)
    relative = os.path.relpath(table)
    return table if relative.startswith("..") else Path(relative)


def shown(path):
    """A path as reports name it: from the top of the checkout where it lies inside."""
    path = Path(path).resolve()
    if _paths.CHECKOUT is not None:
        try:
            return str(path.relative_to(_paths.CHECKOUT.resolve()))
        except ValueError:
            pass
    return str(path)


def build_folders():
    """This build folder, then the checkout's others."""
    folders = [_paths.BUILD] if _paths.BUILD is not None else []
    if _paths.CHECKOUT is not None:
        builds = _paths.CHECKOUT / "build"
        folders += [builds / preset for preset in PRESETS] + sorted(builds.glob("*"))
    unique = []
    for folder in folders:
        if folder not in unique:
            unique.append(folder)
    return unique


def find_program(name, folder_in_build):
    """The program from the build folders, the installed bin or PATH; None when nowhere."""
    candidates = [folder / folder_in_build / name for folder in build_folders()]
    if _paths.BIN is not None:
        candidates.append(_paths.BIN / name)
    for path in candidates:
        if path.is_file() and os.access(path, os.X_OK):
            return path.resolve()
    found = shutil.which(name)
    return Path(found).resolve() if found else None
