/*
 * Computes a reaction's capture cross section from barrier parameters. stages::begin derives the
 * radius, the width factors, the barrier widths and the Bass barrier. set_Q, then set_Q0 when a
 * reference system is needed, add Q-values from the mass table and record any nucleus missing from
 * it. A fold of the barrier distribution is then built and, if asked, tabulated on an energy grid.
 * CaptureResult::sigma_at evaluates the stored fold at any energy later.
 */
#include "quenrik4/capture.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include "capture/derived.hpp"
#include "capture/stages.hpp"
#include "nucdata/elements.hpp"
#include "nucdata/records.hpp"
#include "textio/edit_output.hpp"
#include "xsection/kernel.hpp"

namespace quenrik4 {

namespace detail {
// Inherits xsection::Fold's constructors, so the shared pointer in a result holds a type of this
// library's detail namespace.
struct Fold : xsection::Fold {
  using xsection::Fold::Fold;
};
}  // namespace detail

namespace stages {
namespace {

// Assembles "what name = value limits", with the value in its shortest decimal form.
std::string number_error(const char* what, const char* name, double value, const char* limits) {
  std::string text = std::string(what) + " " + name + " = ";
  textio::edit_shortest(text, value);
  return text + " " + limits;
}

// E.g. 32767.9 truncates to 32767 and passes, while 32768.0 fails.
bool fits_16_bits(double A) {
  // Not a number truncates to the most negative integer, outside 16 bits too.
  const std::int32_t truncated = numeric::INT(A);
  return truncated >= std::numeric_limits<std::int16_t>::min() && truncated <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace

// Checks A1, Z1, A2 and Z2 in that order and reports only the first failure; an empty string means
// all four passed.
std::string reaction_error(const Reaction& r) {
  const char* const mass = "does not fit a 16-bit integer (-32768 to 32767)";
  const char* const charge = "is outside the element table (1 to 110)";
  if (!fits_16_bits(r.A1)) return number_error("mass number", "A1", r.A1, mass);
  // Z is truncated before the lookup, so 1.5 counts as hydrogen.
  if (!nucdata::in_element_table(numeric::INT(r.Z1))) return number_error("charge number", "Z1", r.Z1, charge);
  if (!fits_16_bits(r.A2)) return number_error("mass number", "A2", r.A2, mass);
  if (!nucdata::in_element_table(numeric::INT(r.Z2))) return number_error("charge number", "Z2", r.Z2, charge);
  return {};
}

CaptureResult begin(const Reaction& reaction, const BarrierParameters& barrier) {
  const auto& [A1, Z1, A2, Z2] = reaction;
  CaptureResult r;
  r.reaction = reaction;
  r.barrier = barrier;
  // The same radius factor w scales R0 into Rm and gives the first width factor.
  const double w = derived::radius_factor(barrier.Bcap);
  r.Rm = barrier.R0 * w;
  const std::int32_t Aref1 = nucdata::reference_mass_number(numeric::INT(Z1));
  const std::int32_t Aref2 = nucdata::reference_mass_number(numeric::INT(Z2));
  const double s1 = derived::shell_flag(A1, Z1);
  const double s2 = derived::shell_flag(A2, Z2);
  // A reference system recorded here later makes calculate compute Q0 as well.
  if (derived::needs_reference_system(A1, s1, Aref1, A2, s2, Aref2)) {
    r.reference = ReferenceSystem{Aref1, Z1, Aref2, Z2};
  }
  // This width factor lacks shell and Q information; set_Q0 replaces it when a reference system
  // exists.
  r.d = derived::width_factor(w);
  r.g = 1.0 / r.d;
  const xsection::Widths widths = xsection::widths(barrier.B0, split_factor(), barrier.hw0);
  r.W1 = widths.W1;
  r.W2 = widths.W2;
  r.FWHM = widths.FWHM;
  r.small_width = xsection::small_width(widths);
  r.VBass = derived::bass_barrier(A1, Z1, A2, Z2);
  return r;
}

void set_Q(CaptureResult& r, double Q) {
  r.Q = Q;
  r.Ex_VBass = Q + r.VBass;
}

void set_Q0(CaptureResult& r, double Q0) {
  const auto& [A1, Z1, A2, Z2] = r.reaction;
  r.Q0 = Q0;
  const double w = derived::radius_factor(r.barrier.Bcap);
  // Reads r.Q, so set_Q must run first.
  r.d = derived::width_factor(w, derived::shell_flag(A1, Z1), derived::shell_flag(A2, Z2), r.Q, Q0);
  r.g = 1.0 / r.d;
}

Range energy_range(const CaptureResult& r) {
  const auto [Emin, Emax] = derived::energy_range(r.barrier.B0);
  return {Emin, Emax};
}

double split_factor() { return derived::kSplitFactor; }

// A non-finite energy throws; zero or a negative energy returns false, and the callers then give a
// cross section of 0.
bool positive_energy(double E) {
  if (!std::isfinite(E)) throw CaptureError(number_error("sigma_at: energy", "E", E, "MeV is not a finite number"));
  return E > 0.0;
}

double fold_sigma(const xsection::Fold& fold, double E) {
  const double sigma = fold.sigma(E);
  // When the plain fold is not finite, the saturated form is tried, and only a second failure
  // throws.
  return std::isfinite(sigma) ? sigma : finite_sigma(fold.sigma_saturated(E), E);
}

double finite_sigma(double sigma, double E) {
  if (std::isfinite(sigma)) return sigma;
  throw CaptureError(number_error("sigma_at: energy", "E", E, "MeV is too close to 0 for the fold"));
}

}  // namespace stages

namespace {

// A missing nucleus is recorded with its role and counts as 0 MeV, so the Q-value is still
// computed and r.missing must be checked.
double mass_excess(const MassTable& masses, std::vector<Nucleus>& missing, double A, double Z, std::string_view role) {
  if (const auto M = masses.mass_excess(A, Z)) return *M;
  missing.push_back({A, Z, role});
  return 0.0;
}

double q_value(const MassTable& masses, std::vector<Nucleus>& missing, double A1, double Z1, double A2, double Z2,
               nucdata::QSystem system) {
  const double M1 = mass_excess(masses, missing, A1, Z1, nucdata::nucleus_role(system, 0));
  const double M2 = mass_excess(masses, missing, A2, Z2, nucdata::nucleus_role(system, 1));
  // The compound nucleus has A1+A2 and Z1+Z2.
  const double Mcn = mass_excess(masses, missing, A1 + A2, Z1 + Z2, nucdata::nucleus_role(system, 2));
  return nucdata::fusion_q(M1, M2, Mcn);
}

}  // namespace

namespace {

CaptureResult calculate(const Reaction& reaction, const BarrierParameters& barrier, const MassTable& masses,
                        bool grids) {
  // The barrier is checked before any stage runs.
  if (const std::string error = check_barrier(reaction, barrier); !error.empty()) throw CaptureError(error);
  const auto& [A1, Z1, A2, Z2] = reaction;
  CaptureResult r = stages::begin(reaction, barrier);
  stages::set_Q(r, q_value(masses, r.missing, A1, Z1, A2, Z2, nucdata::QSystem::reaction));
  if (r.reference) {
    // The reference mass numbers go through double, as the program passes them.
    const double Aref1 = r.reference->A1;
    const double Aref2 = r.reference->A2;
    stages::set_Q0(r, q_value(masses, r.missing, Aref1, Z1, Aref2, Z2, nucdata::QSystem::reference));
  }

  const xsection::Widths widths = xsection::widths(barrier.B0, stages::split_factor(), barrier.hw0);
  // Built after set_Q0, so the fold uses the final width factor r.d.
  r.fold = std::make_shared<const detail::Fold>(xsection::barrier_distribution(widths, r.d), r.Rm, barrier.hw0);
  const auto [Emin, Emax] = stages::energy_range(r);
  // Without grids only the average barrier is computed; B, D, energies and sigma stay empty.
  if (!grids) {
    r.average_barrier = xsection::average_barrier(*r.fold, Emin, Emax);
    return r;
  }
  const std::int32_t nE = xsection::energy_count(Emin, Emax);
  // A count of zero or less skips the reserve; fold_grids still runs.
  if (nE > 0) {
    r.energies.reserve(static_cast<std::size_t>(nE));
    r.sigma.reserve(static_cast<std::size_t>(nE));
  }
  // The average barrier's sum starts from 0.0, the program's kept value at the start of a run.
  r.average_barrier = xsection::fold_grids(
      *r.fold, Emin, Emax, 0.0,
      [&](double B, double D) {
        r.B.push_back(B);
        r.D.push_back(D);
      },
      [&](double E, double sigma) {
        r.energies.push_back(E);
        r.sigma.push_back(sigma);
      });
  return r;
}

}  // namespace

CaptureResult capture(const Reaction& reaction, const BarrierParameters& barrier, const MassTable& masses) {
  return calculate(reaction, barrier, masses, true);
}

CaptureResult stages::capture_without_grids(const Reaction& reaction, const BarrierParameters& barrier,
                                            const MassTable& masses) {
  return calculate(reaction, barrier, masses, false);
}

CaptureResult capture(const Reaction& reaction, const BarrierTable& barriers, const MassTable& masses) {
  // The reaction is checked before the table lookup.
  if (const std::string error = reaction_refusal(reaction); !error.empty()) throw CaptureError(error);
  return capture(reaction, barriers.lookup(reaction), masses);
}

namespace {
const detail::Fold& fold_of(const CaptureResult& r) {
  // A default-constructed result has no fold to evaluate.
  if (!r.fold) throw CaptureError("sigma_at: this result holds no calculation");
  return *r.fold;
}
}  // namespace

double CaptureResult::sigma_at(double E) const {
  const detail::Fold& fold = fold_of(*this);
  return stages::positive_energy(E) ? stages::fold_sigma(fold, E) : 0.0;
}

std::vector<double> CaptureResult::sigma_at(std::span<const double> E) const {
  const detail::Fold& fold = fold_of(*this);
  std::vector<double> sigma;
  sigma.reserve(E.size());
  // A non-finite energy throws mid-loop, and no partial vector is returned.
  for (const double e : E) sigma.push_back(stages::positive_energy(e) ? stages::fold_sigma(fold, e) : 0.0);
  return sigma;
}

}  // namespace quenrik4
