"""What every tool's command line shares: its refusals, its parser, the
optional packages it imports late and the files it writes whole or not at all."""

import argparse
import importlib
import os
import sys
from pathlib import Path


class BadInput(Exception):
    """One line for standard error; exit status 2."""


class Failure(Exception):
    """One line for standard error; exit status 1."""


class OneLineParser(argparse.ArgumentParser):
    """A usage error is one line on standard error and status 2."""

    def error(self, message):
        self.exit(2, f"{Path(self.prog).name}: {message} (see {self.prog} --help)\n")


def require(module, package, program):
    """The module, or one line naming the Debian package that has it and status 1."""
    try:
        return importlib.import_module(module)
    except ImportError:
        print(f"{program}: needs {module.split('.')[0]}: apt-get install {package}", file=sys.stderr)
        sys.exit(1)


def core():
    """The package with its compiled core, or Failure saying how to build it."""
    import quenrik4

    try:
        quenrik4.capture
    except ImportError:
        raise Failure("the quenrik4 Python module was not found: build it (cmake --preset release && cmake --build "
                      "--preset release --target quenrik4_python) or put its folder on PYTHONPATH") from None
    return quenrik4


def write_atomically(path, text):
    """path with text, written under a temporary name first: never half written."""
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    partial = path.with_name(f".{path.name}.partial")
    try:
        partial.write_text(text, encoding="utf-8")
        os.replace(partial, path)
    except BaseException:
        partial.unlink(missing_ok=True)
        raise


def exit_status(program, action):
    """0 after action(), else its one line on standard error and 2 (bad input) or 1."""
    try:
        action()
    except BadInput as error:
        print(f"{program}: {error}", file=sys.stderr)
        return 2
    except Failure as error:
        print(f"{program}: {error}", file=sys.stderr)
        return 1
    return 0
