// Evaporation residues for Python: the survival of one compound nucleus and
// the residue cross sections of a reaction, numpy arrays out.
#include "quenrik4/residues.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

namespace py = pybind11;

namespace {

using quenrik4::CaptureError;

// A table given as itself or as the path (a str or os.PathLike) to read it from.
template <class Table, class Read>
Table given_or_read(const py::object& given, Read&& read) {
  // An object of the bound Table type is copied out directly. Anything else goes through
  // os.fspath, which raises for objects that are not path-like before any file is opened.
  if (py::isinstance<Table>(given)) return given.cast<Table>();
  const auto path = py::str(py::module_::import("os").attr("fspath")(given)).cast<std::string>();
  // The GIL is released only for the read, after the last Python call, so read must not touch
  // Python objects.
  py::gil_scoped_release unlocked;
  return read(path);
}

// Fixes the table type and its reader: a MassTable comes from one file.
quenrik4::MassTable masses_of(const py::object& m) {
  return given_or_read<quenrik4::MassTable>(m, [](const std::string& p) { return quenrik4::MassTable::read(p); });
}

// WmmTables are read from a folder rather than a single file.
quenrik4::WmmTables wmm_of(const py::object& w) {
  return given_or_read<quenrik4::WmmTables>(w,
                                            [](const std::string& p) { return quenrik4::WmmTables::read_folder(p); });
}

// Only these four fields are set; the rest keep whatever a default-constructed SurvivalParameters
// holds.
quenrik4::SurvivalParameters survival_parameters(double a_sd_ratio, double damping_scale, double damping_shape,
                                                 double step) {
  quenrik4::SurvivalParameters p;
  p.saddle_level_density_ratio = a_sd_ratio, p.damping_scale = damping_scale, p.damping_shape = damping_shape,
  p.step = step;
  return p;
}

// With no base object given, pybind11 copies the data, so the array does not share the result's
// storage.
py::array_t<double> row_array(const std::vector<double>& v) {
  return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data());
}

// Seven rows x = 0..6, one column per energy, each times factor.
py::array_t<double> channel_array(const std::array<std::vector<double>, 7>& rows, double factor) {
  // The column count comes from row 0, and the unchecked view does no bounds checking, so every
  // row must hold at least that many values; e.g. 121 energies give shape (7, 121).
  const auto n = static_cast<py::ssize_t>(rows[0].size());
  py::array_t<double> out({py::ssize_t{7}, n});
  auto view = out.mutable_unchecked<2>();
  for (py::ssize_t x = 0; x < 7; ++x) {
    for (py::ssize_t i = 0; i < n; ++i)
      view(x, i) = rows[static_cast<std::size_t>(x)][static_cast<std::size_t>(i)] * factor;
  }
  return out;
}

// The capture source is chosen by priority: a ready capture result first, then oriented_barriers,
// then barriers. Once one source is found, the others are not looked at.
quenrik4::BarrierComponents capture_of(const quenrik4::Reaction& reaction, const quenrik4::MassTable& masses,
                                       const py::object& capture, const py::object& barriers,
                                       const py::object& oriented_barriers, const std::string& distribution) {
  if (!capture.is_none()) {
    if (py::isinstance<quenrik4::CaptureResult>(capture)) {
      return quenrik4::BarrierComponents::of(capture.cast<quenrik4::CaptureResult>());
    }
    if (py::isinstance<quenrik4::OrientedCaptureResult>(capture)) {
      return quenrik4::BarrierComponents::of(capture.cast<quenrik4::OrientedCaptureResult>());
    }
    // A capture argument of any other type raises rather than falling through to the tables.
    throw CaptureError("capture must be a CaptureResult or an OrientedCaptureResult");
  }
  // distribution is examined only on this path, so an invalid string given with barriers or a
  // capture result goes unnoticed.
  if (!oriented_barriers.is_none()) {
    const auto table = given_or_read<quenrik4::OrientedBarrierTable>(
        oriented_barriers, [](const std::string& p) { return quenrik4::OrientedBarrierTable::read(p); });
    quenrik4::Distribution how;
    // Matching is exact and case-sensitive.
    if (distribution == "single")
      how = quenrik4::Distribution::single;
    else if (distribution == "empirical")
      how = quenrik4::Distribution::empirical;
    else if (distribution == "reduced")
      how = quenrik4::Distribution::reduced;
    else
      throw CaptureError("distribution must be \"single\", \"empirical\" or \"reduced\", not \"" + distribution + '"');
    // The table is read and the string parsed before the release, so capture_oriented runs with no
    // Python calls.
    py::gil_scoped_release unlocked;
    return quenrik4::BarrierComponents::of(
        quenrik4::capture_oriented(reaction, table, masses, how, quenrik4::Grid::none));
  }
  if (!barriers.is_none()) {
    const auto table = given_or_read<quenrik4::BarrierTable>(
        barriers, [](const std::string& p) { return quenrik4::BarrierTable::read(p); });
    py::gil_scoped_release unlocked;
    return quenrik4::BarrierComponents::of(quenrik4::capture(reaction, table, masses));
  }
  throw CaptureError("give the capture: barriers, oriented_barriers or a capture result");
}

}  // namespace

// Registers four classes and two functions on m. Each function converts its Python arguments while
// holding the GIL and releases it only for the calculation.
void bind_residues(py::module_& m) {
  using quenrik4::DecayStep;
  using quenrik4::ResidueResult;
  using quenrik4::SurvivalResult;

  py::class_<quenrik4::WmmTables>(m, "WmmTables",
                                  "Ground states and saddles of superheavy nuclei (Warsaw macroscopic-microscopic "
                                  "model, RIPL-4), read once from the folder holding the two tables.")
      .def(py::init([](const py::object& folder) { return wmm_of(folder); }), py::arg("folder"))
      .def_property_readonly("size", [](const quenrik4::WmmTables& t) { return t.nuclei().size(); })
      .def(
          "static_barrier",
          [](const quenrik4::WmmTables& t, int A, int Z) {
            // A null return means the nucleus is not in the tables; the error names A and Z and
            // appends what t.range(Z) reports.
            const auto* n = t.find(A, Z);
            if (n == nullptr)
              throw CaptureError("A=" + std::to_string(A) + " Z=" + std::to_string(Z) + ": " + t.range(Z));
            return n->Bf;
          },
          py::arg("A"), py::arg("Z"), "the tables' static fission barrier, MeV");

  py::class_<DecayStep>(m, "DecayStep", "One nucleus of the cascade at the mean excitation the chain leaves it.")
      .def_readonly("A", &DecayStep::A)
      .def_readonly("Z", &DecayStep::Z)
      .def_readonly("E", &DecayStep::E, "excitation energy, MeV")
      .def_readonly("Sn", &DecayStep::Sn, "neutron separation energy, MeV")
      .def_readonly("Bf", &DecayStep::Bf, "fission barrier at E and J, MeV")
      .def_readonly("Gamma_n", &DecayStep::Gamma_n, "neutron width, MeV")
      .def_readonly("Gamma_f", &DecayStep::Gamma_f, "fission width, MeV")
      .def_readonly("mean_neutron_energy", &DecayStep::mean_neutron_energy, "MeV");

  // W is a fresh copy of the seven values in channels.W on every access.
  py::class_<SurvivalResult>(m, "SurvivalResult", "The channels of one compound nucleus at one E* and J.")
      .def_readonly("A", &SurvivalResult::A)
      .def_readonly("Z", &SurvivalResult::Z)
      .def_readonly("Estar", &SurvivalResult::Estar, "MeV")
      .def_readonly("J", &SurvivalResult::J)
      .def_property_readonly(
          "W", [](const SurvivalResult& r) { return py::array_t<double>(7, r.channels.W.data()); },
          "W_0..W_6: a residue after x neutrons")
      .def_property_readonly("W_gt6", [](const SurvivalResult& r) { return r.channels.W_gt6; })
      .def_property_readonly("W_fis", [](const SurvivalResult& r) { return r.channels.W_fis; })
      .def_readonly("steps", &SurvivalResult::steps);

  // Each property builds a new array on every access; the channel arrays have one row per x and
  // one column per energy.
  py::class_<ResidueResult>(m, "ResidueResult", "Evaporation-residue cross sections of one reaction per energy.")
      .def_property_readonly(
          "Estar", [](const ResidueResult& r) { return row_array(r.Estar); }, "E*, MeV")
      .def_property_readonly(
          "Ecm", [](const ResidueResult& r) { return row_array(r.Ecm); }, "MeV")
      .def_property_readonly(
          "Elab", [](const ResidueResult& r) { return row_array(r.Elab); }, "MeV")
      .def_property_readonly("sigma_cap_mb", [](const ResidueResult& r) { return row_array(r.sigma_cap); })
      .def_property_readonly("P_CN", [](const ResidueResult& r) { return row_array(r.P_CN); })
      .def_property_readonly(
          "W", [](const ResidueResult& r) { return channel_array(r.W, 1.0); },
          "shape (7, energies): W_x averaged over the captured partial waves, x = 0..6")
      .def_property_readonly(
          "sigma_xn_pb", [](const ResidueResult& r) { return channel_array(r.sigma, 1e9); },
          "shape (7, energies): sigma_x in pb, x = 0..6 (row 0: the compound nucleus below its S_n)")
      .def_readonly("Q", &ResidueResult::Q, "MeV")
      .def_readonly("Ex_VBass", &ResidueResult::Ex_VBass, "E* at the Bass barrier, MeV")
      .def_readonly("x_eff", &ResidueResult::x_eff)
      .def_readonly("P0", &ResidueResult::P0);

  m.def(
      "survival",
      [](int A, int Z, double Estar, int J, const py::object& masses, const py::object& wmm, double a_sd_ratio,
         double damping_scale, double damping_shape, double step) {
        // Given paths are read again on every call; passing MassTable or WmmTables objects avoids
        // the reads, though the objects are still copied.
        const auto mass_table = masses_of(masses);
        const auto tables = wmm_of(wmm);
        const auto p = survival_parameters(a_sd_ratio, damping_scale, damping_shape, step);
        py::gil_scoped_release unlocked;
        return quenrik4::survival(A, Z, Estar, J, tables, mass_table, p);
      },
      py::arg("A"), py::arg("Z"), py::arg("Estar"), py::arg("J"), py::kw_only(), py::arg("masses"), py::arg("wmm"),
      py::arg("a_sd_ratio") = 1.1, py::arg("damping_scale") = 5.48, py::arg("damping_shape") = 1.3,
      py::arg("step") = 0.05,
      "Survival of the compound nucleus (A, Z) at E* (MeV) and spin J: W_0..W_6, W_gt6 and W_fis add up to 1. "
      "masses: a MassTable or a path; wmm: a WmmTables or the folder of the two tables (data/wmm); "
      "a_sd_ratio = a_sd/a; E_D = damping_scale A^1/3 / (1 + damping_shape A^-1/3) MeV; step: the cascade's grid, "
      "MeV.");

  m.def(
      "evaporation_residues",
      [](double A1, double Z1, double A2, double Z2, const py::object& masses, const py::object& wmm,
         const py::object& barriers, const py::object& oriented_barriers, const std::string& distribution,
         const py::object& capture, const py::object& Estar, double c, double xi, double Delta, double a_sd_ratio,
         double damping_scale, double damping_shape, double step) {
        const quenrik4::Reaction reaction{A1, Z1, A2, Z2};
        const auto mass_table = masses_of(masses);
        const auto tables = wmm_of(wmm);
        // With no Estar, excitation_grid(10, 70, 0.5) supplies the energies; otherwise Estar must
        // cast to a list of floats, or the cast raises.
        std::vector<double> energies =
            Estar.is_none() ? quenrik4::excitation_grid(10.0, 70.0, 0.5) : Estar.cast<std::vector<double>>();
        // Resolving the capture may read tables and convert Python objects, so it runs before the
        // GIL is released below.
        const auto components = capture_of(reaction, mass_table, capture, barriers, oriented_barriers, distribution);
        // These feed the docstring's formulas; e.g. x_eff = xi gives P0 = 1/(1+e^0) = 0.5, and E*
        // at the Bass value halves it again to P_CN = 0.25.
        const quenrik4::FusionParameters fusion{c, xi, Delta};
        const auto p = survival_parameters(a_sd_ratio, damping_scale, damping_shape, step);
        py::gil_scoped_release unlocked;
        return quenrik4::evaporation_residues(reaction, components, mass_table, tables, energies, fusion, p);
      },
      py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"), py::kw_only(), py::arg("masses"), py::arg("wmm"),
      py::arg("barriers") = py::none(), py::arg("oriented_barriers") = py::none(), py::arg("distribution") = "reduced",
      py::arg("capture") = py::none(), py::arg("Estar") = py::none(), py::arg("c") = 136.5, py::arg("xi") = 0.79,
      py::arg("Delta") = 4.0, py::arg("a_sd_ratio") = 1.1, py::arg("damping_scale") = 5.48,
      py::arg("damping_shape") = 1.3, py::arg("step") = 0.05,
      "Evaporation-residue cross sections sigma_xn (pb), x = 0..6, of the reaction at each E* (MeV; default "
      "10 to 70 in steps of 0.5). The capture: a CaptureResult or OrientedCaptureResult given as capture, or "
      "computed from oriented_barriers (an OrientedBarrierTable or path, with distribution as capture_oriented "
      "takes it) or from barriers (a BarrierTable or path). P_CN = P0 / (1 + exp((E*_Bass - E*)/Delta)), "
      "P0 = 1 / (1 + exp(c (x_eff - xi))). The survival's parameters as survival() takes them.");
}
