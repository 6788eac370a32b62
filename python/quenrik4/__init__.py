"""Capture (fusion) cross sections of heavy-ion reactions from Coulomb-barrier and mass tables.

The calculation itself is the compiled core, quenrik4._core, whose public
names stand here: capture, capture_oriented, MassTable, BarrierTable,
OrientedBarrierTable, CaptureError and the result classes. The tools are
modules with a main(): python3 -m quenrik4.fit, quenrik4.scan,
quenrik4.validate, quenrik4.plot, quenrik4.exfor_import.
"""

from ._version import __version__

_CORE_NAMES = ("BarrierStatus", "BarrierTable", "CaptureError", "CaptureResult", "MassTable", "OrientedBarrierTable",
               "OrientedCaptureResult", "capture", "capture_oriented")
__all__ = ["__version__", *_CORE_NAMES]

try:
    from ._core import (BarrierStatus, BarrierTable, CaptureError, CaptureResult, MassTable, OrientedBarrierTable,
                        OrientedCaptureResult, capture, capture_oriented)
except ImportError as _missing_core:
    # The tools answer --help and refuse bad arguments in a build without the
    # compiled core; only the calculation needs it.
    _core_error = _missing_core

    def __getattr__(name):
        if name in _CORE_NAMES:
            raise ImportError(f"quenrik4.{name} needs the compiled core quenrik4._core, which could not be "
                              f"imported: {_core_error}")
        raise AttributeError(f"module 'quenrik4' has no attribute {name!r}")
