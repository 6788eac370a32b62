// quenrik4.capture_calibrated: the reduced orientation average corrected for
// heavy systems, with its parameters as keywords.
#include "quenrik4/calibrated.hpp"

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

namespace py = pybind11;

namespace {

// A table as given, or read from a path by the module's own class, which
// knows how to take one.
template <class Table>
Table table_of(const py::object& given, const char* class_name) {
  // When given is already an instance of the bound class it is cast straight back. Anything else,
  // such as a path, goes through the quenrik4 package's class of that name, so its constructor
  // resolves and reads the path. The package must therefore expose class_name, and this runs while
  // the GIL is held.
  if (py::isinstance<Table>(given)) return given.cast<Table>();
  return py::module_::import("quenrik4").attr(class_name)(given).template cast<Table>();
}

// The braces fill the parameters in this order: shift_slope, width_slope, z0, compression_slope.
// Reordering the struct's members would silently swap the Python keywords.
quenrik4::CalibrationParameters parameters_of(double shift_slope, double width_slope, double z0,
                                              double compression_slope) {
  return {shift_slope, width_slope, z0, compression_slope};
}

}  // namespace

void bind_calibrated(py::module_& m) {
  // A default-constructed CalibrationParameters supplies every keyword default of both bindings.
  // The Python defaults therefore follow the C++ defaults, read once when the module is bound.
  const quenrik4::CalibrationParameters placeholder;
  m.def(
      "capture_calibrated",
      [](double A1, double Z1, double A2, double Z2, const py::object& barriers, const py::object& masses,
         double shift_slope, double width_slope, double z0, double compression_slope, bool grid) {
        // Both tables are resolved before the GIL is let go, because table_of calls into Python
        // objects.
        const auto parameters = parameters_of(shift_slope, width_slope, z0, compression_slope);
        const auto table = table_of<quenrik4::OrientedBarrierTable>(barriers, "OrientedBarrierTable");
        const auto mass_table = table_of<quenrik4::MassTable>(masses, "MassTable");
        // Only the calculation runs without the GIL. The result is converted to Python after the
        // lambda returns and the GIL is taken back.
        py::gil_scoped_release unlocked;
        return quenrik4::capture_calibrated({A1, Z1, A2, Z2}, table, mass_table, parameters,
                                            grid ? quenrik4::Grid::full : quenrik4::Grid::none);
      },
      py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"), py::kw_only(), py::arg("barriers"), py::arg("masses"),
      py::arg("shift_slope") = placeholder.shift_slope, py::arg("width_slope") = placeholder.width_slope,
      py::arg("z0") = placeholder.z0, py::arg("compression_slope") = placeholder.compression_slope,
      py::arg("grid") = true,
      "capture_oriented's reduced average corrected for heavy systems (docs/model.md, section 10): above z0 of "
      "z = Z1 Z2/(A1^1/3 + A2^1/3), every orientation's barrier distribution moves up by shift_slope (z - z0) MeV "
      "plus min(1, compression_slope (z - z0)) of its B0's distance below the mean B0, and its widths scale by "
      "exp(-width_slope (z - z0)). Zero slopes are reduced itself; the package's quenrik4.capture_calibrated "
      "fills in the fitted ones. barriers: an OrientedBarrierTable or a path; masses: a MassTable or a path; "
      "grid as for capture_oriented. Returns an OrientedCaptureResult.");
  m.def(
      "calibration",
      [](double A1, double Z1, double A2, double Z2, double shift_slope, double width_slope, double z0,
         double compression_slope) {
        // The tuple is ordered (shift, width_factor, compression), as the docstring below names it
        // for Python callers.
        const auto c =
            quenrik4::calibration({A1, Z1, A2, Z2}, parameters_of(shift_slope, width_slope, z0, compression_slope));
        return py::make_tuple(c.shift, c.width_factor, c.compression);
      },
      py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"), py::kw_only(),
      py::arg("shift_slope") = placeholder.shift_slope, py::arg("width_slope") = placeholder.width_slope,
      py::arg("z0") = placeholder.z0, py::arg("compression_slope") = placeholder.compression_slope,
      "(common barrier shift in MeV, width factor, compression) that capture_calibrated applies to this reaction");
  m.def(
      "coulomb_parameter",
      [](double A1, double Z1, double A2, double Z2) {
        // This is exposed so that Python can compute the z that calibration compares with z0.
        return quenrik4::coulomb_parameter({A1, Z1, A2, Z2});
      },
      py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"), "z = Z1 Z2 / (A1^1/3 + A2^1/3)");
}
