"""Capture (fusion) cross sections of heavy-ion reactions from Coulomb-barrier and mass tables.

The calculation itself is the compiled core, quenrik4._core, whose public
names stand here: capture, capture_oriented, MassTable, BarrierTable,
OrientedBarrierTable, CaptureError, the result classes and the checks. The tools are
modules with a main(): python3 -m quenrik4.fit, quenrik4.scan,
quenrik4.validate, quenrik4.plot, quenrik4.exfor_import.
"""

from pathlib import Path as _Path

from ._version import __version__

try:
    from . import _core
except ImportError as _missing_core:
    # The tools answer --help and refuse bad arguments in a build without the
    # compiled core; only the calculation needs it.
    _core_error = _missing_core
    __all__ = ["__version__"]

    def __getattr__(name):
        # A submodule (the tools) is imported as usual; only the core's names are missing.
        if not name.startswith("_") and not (_Path(__file__).parent / f"{name}.py").exists():
            raise ImportError(f"quenrik4.{name} needs the compiled core quenrik4._core, which could not be "
                              f"imported: {_core_error}")
        raise AttributeError(f"module 'quenrik4' has no attribute {name!r}")
else:
    __all__ = ["__version__", *(name for name in dir(_core) if not name.startswith("_"))]
    globals().update({name: getattr(_core, name) for name in __all__[1:]})
