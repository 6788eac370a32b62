"""What every Python tool's launcher in tools/ runs: the package quenrik4
from this checkout's build folder (build/release first, then the others;
a copy on PYTHONPATH goes before them), else the installed one, and the
main() of the tool's module, MODULE, which the launcher gives. Scripts and
tests of the checkout call find_package() alone; python3 tools/launch.py
MODULE ARGUMENT... runs any module's main()."""

import importlib
import os
import sys
from pathlib import Path

PRESETS = ("release", "clang-release", "debug", "clang-debug", "sanitize")


def has_package(folder):
    return (Path(folder) / "quenrik4" / "__init__.py").is_file()


def build_folder():
    builds = Path(__file__).resolve().parent.parent / "build"
    for folder in [builds / preset / "python" for preset in PRESETS] + sorted(builds.glob("*/python")):
        if has_package(folder):
            return folder
    return None


def find_package():
    """Puts this checkout's build of the package on sys.path unless PYTHONPATH has one."""
    if not any(has_package(folder) for folder in os.environ.get("PYTHONPATH", "").split(os.pathsep) if folder):
        folder = build_folder()
        if folder and str(folder) not in sys.path:
            sys.path.insert(0, str(folder))


def run(module):
    find_package()
    name = module.rpartition(".")[2].replace("_", "-")
    try:
        tool = importlib.import_module(module)
    except ModuleNotFoundError as error:
        if not (error.name or "").startswith("quenrik4"):
            raise
        print(f"{name}: the quenrik4 Python package was not found: build it (cmake --preset release && cmake --build "
              "--preset release) or install it", file=sys.stderr)
        return 1
    return tool.main(sys.argv[1:])


if "MODULE" in globals():
    sys.exit(run(globals()["MODULE"]))
elif __name__ == "__main__" and len(sys.argv) > 1:  # python3 tools/launch.py MODULE ARGUMENT...
    sys.exit(run(sys.argv.pop(1)))
