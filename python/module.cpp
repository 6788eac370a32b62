// The capture calculation for Python: tables, one call, numpy arrays out,
// the library's refusals as quenrik4.CaptureError (a ValueError).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quenrik4/capture.hpp"
#include "quenrik4/oriented.hpp"
#include "textio/edit_output.hpp"

namespace py = pybind11;
void bind_calibrated(py::module_& m);  // calibrated.cpp
using quenrik4::BarrierParameters;
using quenrik4::BarrierTable;
using quenrik4::CaptureError;
using quenrik4::CaptureResult;
using quenrik4::MassTable;
using quenrik4::Reaction;

namespace {

// A mass or charge number as a Python int when it is integral (always, for
// integral arguments), else as the float it is.
py::object number_of(double value) {
  if (value == std::trunc(value) && std::abs(value) < 1e15) return py::int_(static_cast<long long>(value));
  return py::float_(value);
}

py::array_t<double> array_of(const std::vector<double>& values) {
  return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

std::string path_of(const py::handle& path) {
  return py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>();
}

template <class Table>
Table table_of(const py::object& given) {
  if (py::isinstance<Table>(given)) return given.cast<Table>();
  const std::string path = path_of(given);
  py::gil_scoped_release unlocked;
  return Table::read(path);
}

// For a CaptureResult and an OrientedCaptureResult alike.
template <class Result>
py::object sigma_at(const Result& r, const py::object& E) {
  if (py::isinstance<py::float_>(E) || py::isinstance<py::int_>(E)) return py::float_(r.sigma_at(E.cast<double>()));
  const auto energies = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(E);
  if (!energies) throw CaptureError("sigma_at takes an energy in MeV or an array of them");
  py::array_t<double> sigma(std::vector<py::ssize_t>(energies.shape(), energies.shape() + energies.ndim()));
  const double* in = energies.data();
  double* out = sigma.mutable_data();
  const auto n = static_cast<std::size_t>(energies.size());
  {
    py::gil_scoped_release unlocked;
    const std::vector<double> values = r.sigma_at(std::span<const double>(in, n));
    std::memcpy(out, values.data(), n * sizeof(double));
  }
  return sigma;
}

CaptureResult capture(double A1, double Z1, double A2, double Z2, const py::object& masses, const py::object& barriers,
                      std::optional<double> R0, std::optional<double> B0, std::optional<double> hw0,
                      std::optional<double> Bcap) {
  const Reaction reaction{A1, Z1, A2, Z2};
  const int given = R0.has_value() + B0.has_value() + hw0.has_value() + Bcap.has_value();
  if (given != 0 && given != 4) throw CaptureError("R0, B0, hw0 and Bcap go together: give all four or none");
  const MassTable mass_table = table_of<MassTable>(masses);
  if (given == 4) {
    // The barrier table stores -hw0; a value copied from it with its sign would
    // fold to zero everywhere, so a negative curvature is refused.
    if (*hw0 < 0.0) {
      std::string text = "hw0 = ";
      textio::edit_shortest(text, *hw0);
      throw CaptureError(text + " MeV is negative: give the curvature itself (the barrier table stores -hw0)");
    }
    const BarrierParameters p{*R0, *B0, *hw0, *Bcap};
    py::gil_scoped_release unlocked;
    return quenrik4::capture(reaction, p, mass_table);
  }
  if (barriers.is_none()) throw CaptureError("The barrier parameters for this system are not available!");
  const BarrierTable barrier_table = table_of<BarrierTable>(barriers);
  py::gil_scoped_release unlocked;
  return quenrik4::capture(reaction, barrier_table, mass_table);
}

// In the order of quenrik4::Distribution.
constexpr const char* kDistributionNames[] = {"single", "empirical", "reduced"};

quenrik4::Distribution distribution_of(const std::string& name) {
  for (std::size_t k = 0; k < std::size(kDistributionNames); ++k) {
    if (name == kDistributionNames[k]) return static_cast<quenrik4::Distribution>(k);
  }
  throw CaptureError("distribution must be \"single\", \"empirical\" or \"reduced\", not \"" + name + '"');
}

quenrik4::OrientedCaptureResult capture_oriented(double A1, double Z1, double A2, double Z2, const py::object& barriers,
                                                 const py::object& masses, const std::string& distribution,
                                                 double B0_shift, bool grid) {
  const auto how = distribution_of(distribution);
  if (!std::isfinite(B0_shift)) throw CaptureError("B0_shift must be a finite number of MeV");
  const MassTable mass_table = table_of<MassTable>(masses);
  const auto table = table_of<quenrik4::OrientedBarrierTable>(barriers);
  py::gil_scoped_release unlocked;
  const quenrik4::Reaction reaction{A1, Z1, A2, Z2};
  // The whole potential near the barrier moves: the pocket with it, so that
  // its depth Bcap = B0 - V_pocket is held as tools/fit holds it.
  auto orientations = table.find(reaction);
  for (auto& o : orientations) {
    o.B0 += B0_shift;
    o.V_pocket += B0_shift;
  }
  return quenrik4::capture_oriented(reaction, std::move(orientations), mass_table, how,
                                    grid ? quenrik4::Grid::full : quenrik4::Grid::none);
}

template <class Result>
py::list missing_nuclei(const Result& r) {
  py::list missing;
  for (const auto& n : r.missing) missing.append(py::make_tuple(number_of(n.A), number_of(n.Z)));
  return missing;
}

template <class Result>
py::list missing_roles(const Result& r) {
  py::list roles;
  for (const auto& n : r.missing) roles.append(py::str(n.role.data(), n.role.size()));
  return roles;
}

constexpr const char* kMissingDoc = "(A, Z) of each nucleus missing from the mass table (0.0 used), as ints";
constexpr const char* kMissingRolesDoc =
    "the role of each nucleus of `missing`: projectile, target or compound nucleus, "
    "possibly followed by 'of the reference system'";

}  // namespace

PYBIND11_MODULE(quenrik4, m) {
  m.doc() = "Capture (fusion) cross section of a heavy-ion reaction from Coulomb-barrier and mass tables.";
  py::register_exception<CaptureError>(m, "CaptureError", PyExc_ValueError);
  // pybind11 looks numpy's C API up on the first array, in a function-local
  // static: threads making their first arrays at once (the scan's workers,
  // after calls that let the GIL go) deadlock there, one holding the static's
  // guard and waiting for the GIL, another holding the GIL and waiting for the
  // guard. The import holds the GIL throughout, so look it up now.
  py::array_t<double>(0);

  py::class_<MassTable>(m, "MassTable", "Mass excesses (MeV) by A and Z, read once from a file.")
      .def(py::init([](const py::object& path) { return table_of<MassTable>(path); }), py::arg("path"))
      .def(
          "mass_excess",
          [](const MassTable& t, double A, double Z) {
            const auto M = t.mass_excess(A, Z);
            if (!M) {
              std::string text = "no mass excess for A=";
              textio::edit_shortest(text, A);
              text += " Z=";
              textio::edit_shortest(text, Z);
              throw CaptureError(text);
            }
            return *M;
          },
          py::arg("A"), py::arg("Z"));

  py::class_<BarrierTable>(m, "BarrierTable", "Coulomb-barrier parameters by reaction, read once from a file.")
      .def(py::init([](const py::object& path) { return table_of<BarrierTable>(path); }), py::arg("path"))
      .def(
          "lookup",
          [](const BarrierTable& t, double A1, double Z1, double A2, double Z2) {
            const BarrierParameters p = t.lookup({A1, Z1, A2, Z2});
            return py::make_tuple(p.R0, p.B0, p.hw0, p.Bcap);
          },
          py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"), "(R0, B0, hw0, Bcap) of the reaction");

  py::class_<CaptureResult>(m, "CaptureResult", "Every figure of one run of the calculation.")
      .def_property_readonly("A1", [](const CaptureResult& r) { return r.reaction.A1; })
      .def_property_readonly("Z1", [](const CaptureResult& r) { return r.reaction.Z1; })
      .def_property_readonly("A2", [](const CaptureResult& r) { return r.reaction.A2; })
      .def_property_readonly("Z2", [](const CaptureResult& r) { return r.reaction.Z2; })
      .def_property_readonly("R0", [](const CaptureResult& r) { return r.barrier.R0; })
      .def_property_readonly("B0", [](const CaptureResult& r) { return r.barrier.B0; })
      .def_property_readonly("hw0", [](const CaptureResult& r) { return r.barrier.hw0; })
      .def_property_readonly("Bcap", [](const CaptureResult& r) { return r.barrier.Bcap; })
      .def_readonly("Rm", &CaptureResult::Rm)
      .def_readonly("Q", &CaptureResult::Q)
      .def_property_readonly("reference",
                             [](const CaptureResult& r) -> py::object {
                               if (!r.reference) return py::none();
                               const auto& s = *r.reference;
                               return py::make_tuple(s.A1, s.Z1, s.A2, s.Z2);
                             })
      .def_readonly("Q0", &CaptureResult::Q0)
      .def_readonly("g", &CaptureResult::g)
      .def_readonly("d", &CaptureResult::d)
      .def_readonly("W1", &CaptureResult::W1)
      .def_readonly("W2", &CaptureResult::W2)
      .def_readonly("FWHM", &CaptureResult::FWHM)
      .def_readonly("small_width", &CaptureResult::small_width)
      .def_readonly("average_barrier", &CaptureResult::average_barrier)
      .def_readonly("VBass", &CaptureResult::VBass)
      .def_readonly("Ex_VBass", &CaptureResult::Ex_VBass)
      .def_property_readonly("energies", [](const CaptureResult& r) { return array_of(r.energies); })
      .def_property_readonly("sigma", [](const CaptureResult& r) { return array_of(r.sigma); })
      .def_property_readonly("B", [](const CaptureResult& r) { return array_of(r.B); })
      .def_property_readonly("D", [](const CaptureResult& r) { return array_of(r.D); })
      .def_property_readonly("missing", &missing_nuclei<CaptureResult>, kMissingDoc)
      .def_property_readonly("missing_roles", &missing_roles<CaptureResult>, kMissingRolesDoc)
      .def("sigma_at", &sigma_at<CaptureResult>, py::arg("E"),
           "sigma (mb) at E (MeV): a float or an array of any shape");

  py::class_<quenrik4::OrientedBarrierTable>(m, "OrientedBarrierTable",
                                             "Barriers per orientation of deformed nuclei, read once from a file.")
      .def(py::init([](const py::object& path) { return table_of<quenrik4::OrientedBarrierTable>(path); }),
           py::arg("path"));

  using quenrik4::OrientedCaptureResult;
  py::class_<OrientedCaptureResult>(m, "OrientedCaptureResult",
                                    "The capture cross section averaged over the orientations of deformed nuclei.")
      .def_property_readonly("A1", [](const OrientedCaptureResult& r) { return r.reaction.A1; })
      .def_property_readonly("Z1", [](const OrientedCaptureResult& r) { return r.reaction.Z1; })
      .def_property_readonly("A2", [](const OrientedCaptureResult& r) { return r.reaction.A2; })
      .def_property_readonly("Z2", [](const OrientedCaptureResult& r) { return r.reaction.Z2; })
      .def_property_readonly("distribution",
                             [](const OrientedCaptureResult& r) {
                               return kDistributionNames[static_cast<int>(r.distribution)];
                             })
      .def_readonly("barrier_variance", &OrientedCaptureResult::barrier_variance)
      .def_readonly("mean_barrier", &OrientedCaptureResult::mean_barrier)
      .def_readonly("weight_used", &OrientedCaptureResult::weight_used)
      .def_property_readonly("energies", [](const OrientedCaptureResult& r) { return array_of(r.energies); })
      .def_property_readonly("sigma", [](const OrientedCaptureResult& r) { return array_of(r.sigma); })
      .def_property_readonly(
          "orientations",
          [](const OrientedCaptureResult& r) {
            py::array_t<double> out({static_cast<py::ssize_t>(r.orientations.size()), py::ssize_t{8}});
            auto view = out.mutable_unchecked<2>();
            for (std::size_t i = 0; i < r.orientations.size(); ++i) {
              const auto& o = r.orientations[i];
              const double row[] = {o.c1, o.c2, o.weight, o.R0, o.B0, o.hw0, o.R_pocket, o.V_pocket};
              for (py::ssize_t k = 0; k < 8; ++k) view(static_cast<py::ssize_t>(i), k) = row[k];
            }
            return out;
          },
          "one row per orientation: c1 c2 weight R0 B0 hw0 R_pocket V_pocket (NaN where it lacks them)")
      .def_property_readonly("missing", &missing_nuclei<OrientedCaptureResult>, kMissingDoc)
      .def_property_readonly("missing_roles", &missing_roles<OrientedCaptureResult>, kMissingRolesDoc)
      .def("sigma_at", &sigma_at<OrientedCaptureResult>, py::arg("E"),
           "sigma (mb) at E (MeV): a float or an array of any shape");

  m.def("capture_oriented", &capture_oriented, py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"),
        py::kw_only(), py::arg("barriers"), py::arg("masses"), py::arg("distribution") = "reduced",
        py::arg("B0_shift") = 0.0, py::arg("grid") = true,
        "The capture cross section averaged over the orientations of deformed nuclei. barriers: an "
        "OrientedBarrierTable or the path of one (data/oriented-barriers.txt); masses: a table or a path; "
        "B0_shift (MeV): added to every orientation's B0 and V_pocket (the pocket's depth held); "
        "distribution: \"single\" (Wong's formula per orientation), \"empirical\" (the program's "
        "barrier distribution per orientation) or \"reduced\" (that distribution narrowed in quadrature by "
        "the orientations' spread of B0; the default, which describes the measured deformed-target sets best); "
        "grid=False leaves energies and sigma empty and skips computing them on the 0.1 MeV grid, by far the "
        "largest cost for deformed nuclei: sigma_at gives the same numbers, and mean_barrier is kept.");

  bind_calibrated(m);

  m.def("capture", &capture, py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"), py::kw_only(),
        py::arg("masses"), py::arg("barriers") = py::none(), py::arg("R0") = py::none(), py::arg("B0") = py::none(),
        py::arg("hw0") = py::none(), py::arg("Bcap") = py::none(),
        "The calculation of one run. masses and barriers: a table or a path; R0, B0, hw0 and Bcap "
        "(all four; fm and MeV) replace the barrier table. hw0 is the curvature itself: a negative hw0 "
        "(the sign the barrier table stores) raises CaptureError.");
}
