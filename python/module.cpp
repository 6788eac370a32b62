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
#include "version.hpp"

namespace py = pybind11;

// The residue and calibration bindings are defined in their own files and are both called at the
// end of PYBIND11_MODULE.
void bind_residues(py::module_& m);  // residues.cpp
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
  // NaN fails the equality and stays a float. Infinity and anything of magnitude 1e15 or more also
  // stay floats, which keeps the cast to long long in range. For example, 48.0 gives the int 48
  // and 48.5 gives the float 48.5.
  if (value == std::trunc(value) && std::abs(value) < 1e15) return py::int_(static_cast<long long>(value));
  return py::float_(value);
}

py::array_t<double> array_of(const std::vector<double>& values) {
  // No base object is given, so numpy gets its own copy of the values. Each property read
  // therefore returns a fresh array that outlives the result.
  return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

std::string path_of(const py::handle& path) {
  // Anything os.fspath accepts, a str or a pathlib.Path for example, becomes the std::string that
  // Table::read takes.
  return py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>();
}

template <class Table>
Table table_of(const py::object& given) {
  // The path is converted while the GIL is held, and the file is then read without it so other
  // Python threads can run. A CaptureError from read unwinds through the release, which takes the
  // GIL back before Python sees it.
  if (py::isinstance<Table>(given)) return given.cast<Table>();
  const std::string path = path_of(given);
  py::gil_scoped_release unlocked;
  return Table::read(path);
}

// For a CaptureResult and an OrientedCaptureResult alike.
template <class Result>
py::object sigma_at(const Result& r, const py::object& E) {
  // A Python float or int is evaluated directly and returns a float. Anything else must convert to
  // a C-contiguous double array. ensure yields an empty handle when it cannot, and that becomes a
  // CaptureError.
  if (py::isinstance<py::float_>(E) || py::isinstance<py::int_>(E)) return py::float_(r.sigma_at(E.cast<double>()));
  const auto energies = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(E);
  if (!energies) throw CaptureError("sigma_at takes an energy in MeV or an array of them");
  // The output takes the input's shape, so a 2x3 array of energies gives a 2x3 array of sigma.
  // Both arrays are contiguous in C order, so the flat span and the copy below match element by
  // element.
  py::array_t<double> sigma(std::vector<py::ssize_t>(energies.shape(), energies.shape() + energies.ndim()));
  const double* in = energies.data();
  double* out = sigma.mutable_data();
  const auto n = static_cast<std::size_t>(energies.size());
  {
    // The raw pointers are taken before the GIL is released. The arrays stay alive through the
    // locals energies and sigma, and the n values copied are the cross sections of the n energies
    // in the same flat order.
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
  // Each optional that is set adds one. Giving only R0 and B0 yields 2 and is refused. A count of
  // 0 uses the barrier table, and 4 uses the explicit parameters.
  const int given = R0.has_value() + B0.has_value() + hw0.has_value() + Bcap.has_value();
  if (given != 0 && given != 4) throw CaptureError("R0, B0, hw0 and Bcap go together: give all four or none");
  // Both branches need the masses, so they are read first. A bad masses argument fails before the
  // barriers are looked at.
  const MassTable mass_table = table_of<MassTable>(masses);
  if (given == 4) {
    // Explicit parameters bypass the barriers argument entirely, even when a table is also given.
    const BarrierParameters p{*R0, *B0, *hw0, *Bcap};
    py::gil_scoped_release unlocked;
    return quenrik4::capture(reaction, p, mass_table);
  }
  // With neither a table nor four parameters there is nothing to take the barrier from.
  if (barriers.is_none()) throw CaptureError("The barrier parameters for this system are not available!");
  const BarrierTable barrier_table = table_of<BarrierTable>(barriers);
  py::gil_scoped_release unlocked;
  return quenrik4::capture(reaction, barrier_table, mass_table);
}

// In the order of quenrik4::Distribution.
constexpr const char* kDistributionNames[] = {"single", "empirical", "reduced"};

quenrik4::Distribution distribution_of(const std::string& name) {
  // The index k is cast to the enum, so the array's order must stay that of
  // quenrik4::Distribution. Names match exactly, so "Reduced" is refused.
  for (std::size_t k = 0; k < std::size(kDistributionNames); ++k) {
    if (name == kDistributionNames[k]) return static_cast<quenrik4::Distribution>(k);
  }
  throw CaptureError("distribution must be \"single\", \"empirical\" or \"reduced\", not \"" + name + '"');
}

quenrik4::OrientedCaptureResult capture_oriented(double A1, double Z1, double A2, double Z2, const py::object& barriers,
                                                 const py::object& masses, const std::string& distribution,
                                                 double B0_shift, bool grid) {
  // The name is checked first, so a misspelt distribution fails before any file is read.
  const auto how = distribution_of(distribution);
  const MassTable mass_table = table_of<MassTable>(masses);
  const auto table = table_of<quenrik4::OrientedBarrierTable>(barriers);
  py::gil_scoped_release unlocked;
  const quenrik4::Reaction reaction{A1, Z1, A2, Z2};
  // The vector overload is used so that B0_shift can move the barriers. For a reaction the table
  // lacks, find gives an empty list, and that overload then throws CaptureError. shift_barriers
  // throws first when B0_shift is not finite.
  return quenrik4::capture_oriented(reaction, quenrik4::shift_barriers(table.find(reaction), B0_shift), mass_table,
                                    how, grid ? quenrik4::Grid::full : quenrik4::Grid::none);
}

// A check's answer: None when it passes, else its one line.
py::object line_or_none(const std::string& error) {
  // An empty string from a check means it passed.
  if (error.empty()) return py::none();
  return py::str(error);
}

// Barrier parameters as the tools and the page type them.
py::object check_barrier(double A1, double Z1, double A2, double Z2, double R0, double B0, double hw0, double Bcap,
                         bool plausible) {
  // plausible=True selects the stricter plausibility check, which also applies the tools' limits,
  // instead of only what capture refuses.
  return line_or_none(quenrik4::check_barrier(
      {A1, Z1, A2, Z2}, {R0, B0, hw0, Bcap},
      plausible ? quenrik4::BarrierCheck::plausibility : quenrik4::BarrierCheck::refusal));
}

template <class Result>
py::list missing_nuclei(const Result& r) {
  py::list missing;
  // A and Z go through number_of, so the integral values usual for nuclei appear as Python ints.
  for (const auto& n : r.missing) missing.append(py::make_tuple(number_of(n.A), number_of(n.Z)));
  return missing;
}

template <class Result>
py::list missing_roles(const Result& r) {
  py::list roles;
  // The string is built from data and size, so the role needs no terminator.
  for (const auto& n : r.missing) roles.append(py::str(n.role.data(), n.role.size()));
  return roles;
}

constexpr const char* kMissingDoc = "(A, Z) of each nucleus missing from the mass table (0.0 used), as ints";
constexpr const char* kMissingRolesDoc =
    "the role of each nucleus of `missing`: projectile, target or compound nucleus, "
    "possibly followed by 'of the reference system'";

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "Capture (fusion) cross section of a heavy-ion reaction from Coulomb-barrier and mass tables.";
  m.attr("__version__") = QUENRIK4_VERSION;
  // Every CaptureError thrown from a binding reaches Python as quenrik4.CaptureError, which
  // subclasses ValueError.
  py::register_exception<CaptureError>(m, "CaptureError", PyExc_ValueError);
  // pybind11 looks numpy's C API up on the first array, in a function-local
  // static: threads making their first arrays at once (the scan's workers,
  // after calls that let the GIL go) deadlock there, one holding the static's
  // guard and waiting for the GIL, another holding the GIL and waiting for the
  // guard. The import holds the GIL throughout, so look it up now.
  py::array_t<double>(0);

  // Through table_of, the constructor accepts a path or an existing MassTable.
  py::class_<MassTable>(m, "MassTable", "Mass excesses (MeV) by A and Z, read once from a file.")
      .def(py::init([](const py::object& path) { return table_of<MassTable>(path); }), py::arg("path"))
      .def(
          "mass_excess",
          [](const MassTable& t, double A, double Z) {
            // An absent mass excess becomes a CaptureError with the numbers in their shortest
            // form, for example "no mass excess for A=48 Z=20".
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

  // These are the values that BarrierTable.find returns as the first item of its tuple.
  py::enum_<BarrierTable::Status>(m, "BarrierStatus", "What a barrier table holds for a reaction.")
      .value("found", BarrierTable::Status::found)
      .value("shallow", BarrierTable::Status::shallow)
      .value("unavailable", BarrierTable::Status::unavailable);

  py::class_<BarrierTable>(m, "BarrierTable", "Coulomb-barrier parameters by reaction, read once from a file.")
      .def(py::init([](const py::object& path) { return table_of<BarrierTable>(path); }), py::arg("path"))
      .def(
          "lookup",
          [](const BarrierTable& t, double A1, double Z1, double A2, double Z2) {
            // The tuple keeps the order of BarrierParameters: R0, B0, hw0, Bcap.
            const BarrierParameters p = t.lookup({A1, Z1, A2, Z2});
            return py::make_tuple(p.R0, p.B0, p.hw0, p.Bcap);
          },
          py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"), "(R0, B0, hw0, Bcap) of the reaction")
      .def(
          "find",
          [](const BarrierTable& t, double A1, double Z1, double A2, double Z2) {
            const BarrierTable::Lookup found = t.find({A1, Z1, A2, Z2});
            // Only unavailable gives None. A shallow record still returns its values, so callers
            // must check the status.
            if (found.status == BarrierTable::Status::unavailable) return py::make_tuple(found.status, py::none());
            const BarrierParameters& p = found.parameters;
            return py::make_tuple(found.status, py::make_tuple(p.R0, p.B0, p.hw0, p.Bcap));
          },
          py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"),
          "(status, (R0, B0, hw0, Bcap)) of the reaction without raising for a missing or shallow record: "
          "BarrierStatus.found, .shallow (Bcap < 1 MeV; the record's values) or .unavailable (None)");

  // The barrier and reaction fields are flattened into properties. The arrays are copied anew on
  // every read, so a loop should read them once.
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
                               // When there is no reference system this reads as None, otherwise
                               // as its (A1, Z1, A2, Z2).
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
      .def_property_readonly("Ex_VBass_negative", &CaptureResult::Ex_VBass_negative,
                             "True when Ex_VBass = Q + VBass < 0: the Bass barrier lies below the threshold of "
                             "fusion, and Ex_VBass is no excitation energy (a front end should say so)")
      .def_property_readonly("energies", [](const CaptureResult& r) { return array_of(r.energies); })
      .def_property_readonly("sigma", [](const CaptureResult& r) { return array_of(r.sigma); })
      .def_property_readonly("B", [](const CaptureResult& r) { return array_of(r.B); })
      .def_property_readonly("D", [](const CaptureResult& r) { return array_of(r.D); })
      .def_property_readonly("missing", &missing_nuclei<CaptureResult>, kMissingDoc)
      .def_property_readonly("missing_roles", &missing_roles<CaptureResult>, kMissingRolesDoc)
      .def("sigma_at", &sigma_at<CaptureResult>, py::arg("E"),
           "sigma (mb) at E (MeV): a float or an array of any shape; 0 at E <= 0, finite far above the "
           "barrier, CaptureError for an energy that is not a finite number");

  // Through table_of, the constructor accepts a path or an existing table.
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
                               // The enum's value indexes kDistributionNames, which mirrors
                               // distribution_of.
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
            // There is one row per orientation of the table, used or not, with eight columns in
            // the order of the docstring. NaN marks the fields an orientation lacks.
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
           "sigma (mb) at E (MeV): a float or an array of any shape")
      .def(
          "orientation_sigma_at",
          [](const OrientedCaptureResult& r, const py::object& E) {
            // Only a one-dimensional array, or something that converts to one, is taken. A scalar
            // is refused here, unlike in sigma_at.
            const auto energies = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(E);
            if (!energies || energies.ndim() != 1) {
              throw CaptureError("orientation_sigma_at takes a one-dimensional array of energies in MeV");
            }
            const auto n = static_cast<std::size_t>(energies.size());
            // The list holds one pair per orientation used, so a call at 1 MeV gives the row count
            // before any requested energy is evaluated.
            const std::size_t used = r.orientation_sigma_at(1.0).size();
            py::array_t<double> weights(static_cast<py::ssize_t>(used));
            py::array_t<double> sigma({static_cast<py::ssize_t>(used), static_cast<py::ssize_t>(n)});
            auto w = weights.mutable_unchecked<1>();
            auto out = sigma.mutable_unchecked<2>();
            const auto in = energies.unchecked<1>();
            // Column j gets each used orientation's sigma at the j-th energy. The weights are
            // rewritten on every pass with the same values.
            for (std::size_t j = 0; j < n; ++j) {
              const auto row = r.orientation_sigma_at(in(static_cast<py::ssize_t>(j)));
              for (std::size_t k = 0; k < used; ++k) {
                w(static_cast<py::ssize_t>(k)) = row[k].first;
                out(static_cast<py::ssize_t>(k), static_cast<py::ssize_t>(j)) = row[k].second;
              }
            }
            return py::make_tuple(weights, sigma);
          },
          py::arg("E"),
          "(weights, sigma): each used orientation's weight and its own sigma (mb) at the energies E (MeV), one "
          "row per orientation; sigma_at is the weighted mean of the rows");

  // Everything after Z2 is keyword-only. The GIL is held while the tables are resolved and let go
  // for the calculation.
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

  m.def(
      "parse_reaction",
      [](const std::string& text) {
        // The parsed numbers go through number_of, so "48Ca+208Pb" gives (48, 20, 208, 82) as
        // ints.
        const Reaction r = quenrik4::parse_reaction(text);
        return py::make_tuple(number_of(r.A1), number_of(r.Z1), number_of(r.A2), number_of(r.Z2));
      },
      py::arg("text"),
      "(A1, Z1, A2, Z2) as ints from \"48Ca+208Pb\" (symbols in any case, '+' or blanks between the nuclei) or "
      "\"48 20 208 82\" (blanks or commas); CaptureError with one line for anything else, an element outside the "
      "table or a mass number below its charge number");
  m.def(
      "element_symbol", [](int Z) { return std::string(quenrik4::element_symbol(Z)); }, py::arg("Z"),
      "the element's symbol (\"Ca\"); \"\" outside the element table (Z = 1 to 110)");
  m.def("element_number", &quenrik4::element_number, py::arg("symbol"),
        "the charge number of an element symbol in any case; 0 when there is none");
  m.def(
      "reaction_refusal",
      [](double A1, double Z1, double A2, double Z2) {
        // An empty refusal line maps to None.
        return line_or_none(quenrik4::reaction_refusal({A1, Z1, A2, Z2}));
      },
      py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"),
      "None when every call takes the reaction, else the line it is refused with");
  m.def("check_barrier", &check_barrier, py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"), py::kw_only(),
        py::arg("R0"), py::arg("B0"), py::arg("hw0"), py::arg("Bcap"), py::arg("plausible") = false,
        "None when the barrier parameters (fm, MeV) pass, else one line naming the first that fails. "
        "plausible=False: what capture refuses (a value not finite, R0, B0 or hw0 not above 0, Bcap below 0, "
        "the reaction's refusal); plausible=True: also the tools' limits (PLAUSIBLE)");
  // Only the mass numbers are taken from Python, and the charges are passed as 0.0.
  m.def(
      "touching_distance", [](double A1, double A2) { return quenrik4::touching_distance({A1, 0.0, A2, 0.0}); },
      py::arg("A1"), py::arg("A2"), "1.2 (A1^1/3 + A2^1/3) fm, the scale of a plausible R0");
  // PLAUSIBLE exposes the limits that check_barrier applies with plausible=True: (low, high) pairs
  // for hw0 and for R0 over the touching distance, plus the radius constant.
  py::dict plausible;
  plausible["hw0"] = py::make_tuple(quenrik4::kPlausibleHw0[0], quenrik4::kPlausibleHw0[1]);
  plausible["R0_per_touching_distance"] = py::make_tuple(quenrik4::kPlausibleRadius[0], quenrik4::kPlausibleRadius[1]);
  plausible["touching_radius_constant"] = quenrik4::kTouchingRadiusConstant;
  m.attr("PLAUSIBLE") = plausible;
  // The calibrated bindings look their table classes up in the quenrik4 package when called, not
  // when bound.
  bind_calibrated(m);

  // Barriers and the four parameters default to None, and capture decides between them by how many
  // parameters are given.
  m.def("capture", &capture, py::arg("A1"), py::arg("Z1"), py::arg("A2"), py::arg("Z2"), py::kw_only(),
        py::arg("masses"), py::arg("barriers") = py::none(), py::arg("R0") = py::none(), py::arg("B0") = py::none(),
        py::arg("hw0") = py::none(), py::arg("Bcap") = py::none(),
        "The calculation of one run. masses and barriers: a table or a path; R0, B0, hw0 and Bcap "
        "(all four; fm and MeV) replace the barrier table and are refused as check_barrier refuses them: hw0 is "
        "the curvature itself, and a negative hw0 (the sign the barrier table stores) raises CaptureError.");

  // The residue bindings are added last, to the same module.
  bind_residues(m);
}
