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

    def capture_calibrated(A1, Z1, A2, Z2, *, barriers=None, masses=None, shift_slope=None, width_slope=None,
                           z0=None, compression_slope=None, grid=True):
        """The compiled core's capture_calibrated with the fitted parameters of
        data/calibrated-capture.txt (or the installed share/quenrik4) for every
        one not given, and the shipped tables when none are given."""
        from . import _calibration, _tables

        given = dict(shift_slope=shift_slope, width_slope=width_slope, z0=z0, compression_slope=compression_slope)
        if any(value is None for value in given.values()):
            shipped = _calibration.read_parameters()
            given = {name: shipped[name] if value is None else value for name, value in given.items()}
        return _core.capture_calibrated(
            A1, Z1, A2, Z2, barriers=barriers if barriers is not None else str(_tables.shipped("oriented-barriers.txt")),
            masses=masses if masses is not None else str(_tables.shipped(_tables.MASS_TABLE)), grid=grid, **given)

    def calibrated_band(result, E, masses=None, bands=None):
        """(sigma, sigma_lo, sigma_hi) in mb at the energies E (MeV) of a calibrated result: the 68 % band from
        data/calibrated-bands.txt, the spread of the model's left-out misses on measured systems of the same
        family (Z1 Z2 below or from 1600) and region of Ecm / VBass; not a propagated parameter error."""
        import numpy as np

        from . import _calibration, _tables

        masses = masses if masses is not None else str(_tables.shipped(_tables.MASS_TABLE))
        nuclei = (result.A1, result.Z1, result.A2, result.Z2)
        VBass = _core.capture(*nuclei, masses=masses, R0=10.0, B0=100.0, hw0=4.0, Bcap=10.0).VBass
        E = np.asarray(E, dtype=float)
        sigma = np.asarray(result.sigma_at(E), dtype=float)
        lo, hi = _calibration.band_factors(nuclei, E, VBass, _calibration.read_bands(bands) if bands else None)
        return sigma, sigma * lo, sigma * hi

    __all__.append("calibrated_band")
