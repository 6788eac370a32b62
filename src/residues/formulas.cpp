/*
 * Formulas for how a hot compound nucleus decays. The pairing shift moves the excitation energy
 * before the level density is evaluated. The level density splits into a spin-free logarithm and a
 * spin cut-off. The fission barrier loses its shell part as energy rises and is lowered by
 * rotation. The neutron and fission widths are trapezoidal integrals of the daughter's or saddle's
 * level density over the emitted energy, divided by the parent's density. The fissility,
 * fusion-probability and separation-energy helpers feed the reaction code. No state is shared;
 * each function depends only on its arguments and the file's constants.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "quenrik4/residues.hpp"
#include "residues/internal.hpp"

namespace quenrik4::residues {

namespace {

constexpr double kPairing = 12.0;           // delta = 12/sqrt(A), MeV
constexpr double kLevelDensityDivisor = 12.0;  // a = A/12 per MeV
constexpr double kSpinMoment = 0.24;        // m^2 = 0.24 A^2/3

// Trapezoidal integral of f over [0, T] in steps of about h.
template <class F>
double integrate(double T, double h, F&& f) {
  // T at or below zero, or NaN, means a closed channel and gives 0. Otherwise the step is shrunk
  // to fit: for T = 1 and h = 0.3, n = ceil(3.33) = 4 and dx = 0.25, so five points are used with
  // the ends halved.
  if (!(T > 0.0)) return 0.0;
  const auto n = static_cast<long>(std::ceil(T / h));
  const double dx = T / static_cast<double>(n);
  double sum = 0.5 * (f(0.0) + f(T));
  for (long i = 1; i < n; ++i) sum += f(static_cast<double>(i) * dx);
  return sum * dx;
}

}  // namespace

double pairing_shift(int A, int Z) {
  const int N = A - Z;
  // Odd A gets no shift. For A = 256: Z = 102 and N = 154 give +12/16 = +0.75 MeV, while Z = 101
  // and N = 155 give -0.75 MeV.
  if (A % 2 != 0) return 0.0;
  const double delta = kPairing / std::sqrt(static_cast<double>(A));
  return Z % 2 == 0 && N % 2 == 0 ? delta : -delta;
}

double level_density_parameter(double A) { return A / kLevelDensityDivisor; }

double spin_cutoff_squared(double U, double a, double A) {
  const double m2 = kSpinMoment * std::cbrt(A) * std::cbrt(A);
  // The energy is floored at kLowestU, so the cut-off never falls to zero as U goes to zero.
  return 6.0 * m2 * std::sqrt(a * std::max(U, kLowestU)) / (std::numbers::pi * std::numbers::pi);
}

LevelDensityTerms level_density_terms(double U, double a, double A) {
  // Returning log_base = -infinity makes at() give exactly 0 for any J, with no NaN.
  if (!(U > 0.0)) return {-INFINITY, 0.0};
  const double Um = std::max(U, kLowestU);
  const double s2 = spin_cutoff_squared(U, a, A);
  const double prefactor = 1.0 / (24.0 * std::numbers::sqrt2 * s2 * std::sqrt(s2) * std::sqrt(std::sqrt(a)) *
                                  Um * std::sqrt(std::sqrt(Um)));
  // The density is kept as a logarithm so that exp(2 sqrt(aU)) cannot overflow before it is
  // combined with the small prefactor. The floored Um appears only in the prefactor, while U
  // itself drives the exponent.
  return {2.0 * std::sqrt(a * U) + std::log(prefactor), 1.0 / (2.0 * s2)};
}

double level_density(double U, double J, double a, double A) {
  const LevelDensityTerms t = level_density_terms(U, a, A);
  return t.at(J);
}

double damping_energy(double A, const SurvivalParameters& p) {
  return p.damping_scale * std::cbrt(A) / (1.0 + p.damping_shape / std::cbrt(A));
}

double moment_of_inertia(double A, double beta2) {
  const double R = kRadius * std::cbrt(A);
  return 0.4 * A * kAtomicMassUnit * R * R * (1.0 + beta2 / 3.0) / (kHbarC * kHbarC);
}

double rotational_coefficient(const WmmNucleus& n) {
  return 1.0 / (2.0 * moment_of_inertia(n.A, n.b2_gs)) - 1.0 / (2.0 * moment_of_inertia(n.A, n.b2_sd));
}

double fission_barrier(const WmmNucleus& n, double E, double J, const SurvivalParameters& p) {
  const double dmic = n.Emic_sd - n.Emic_gs;
  const double dmac = n.Bf - dmic;
  // The shell part dmic is damped with energy, while the rest, Bf - dmic, stays. At E = 0 and J =
  // 0 the barrier equals the table's Bf. Rotation subtracts the difference of the two rotational
  // energies.
  return dmac + dmic * std::exp(-E / damping_energy(n.A, p)) - rotational_coefficient(n) * J * (J + 1.0);
}

double fission_transmission(double epsilon) {
  // Gives 0.5 at epsilon = 0 and tends to 1 above the barrier top and to 0 below it.
  return 1.0 / (1.0 + std::exp(-2.0 * std::numbers::pi * epsilon / kFissionCurvature));
}

double neutron_prefactor(double A) {
  const double R = kRadius * std::cbrt(A);
  return 2.0 * kNeutronMass * R * R / (std::numbers::pi * kHbarC * kHbarC);
}

namespace {

double ground_state_density(int A, int Z, double E, double J) {
  return level_density(E - pairing_shift(A, Z), J, level_density_parameter(A), A);
}

}  // namespace

double neutron_width(int A, int Z, double E, double J, double Sn, double h) {
  const double rho = ground_state_density(A, Z, E, J);
  // A zero parent density would divide by zero, so the width is 0 instead.
  if (!(rho > 0.0)) return 0.0;
  // The daughter has A-1 nucleons, the same Z and the same J, and is left with T - eps after a
  // neutron carries away eps. If E < Sn then T < 0 and the integral, and so the width, is 0.
  const double T = E - Sn;
  const double flux =
      integrate(T, h, [&](double eps) { return eps * ground_state_density(A - 1, Z, T - eps, J); });
  return neutron_prefactor(A) * flux / rho;
}

double mean_neutron_energy(int A, int Z, double E, double J, double Sn, double h) {
  const double T = E - Sn;
  const double first = integrate(T, h, [&](double eps) { return eps * ground_state_density(A - 1, Z, T - eps, J); });
  const double second =
      integrate(T, h, [&](double eps) { return eps * eps * ground_state_density(A - 1, Z, T - eps, J); });
  // The ratio of the second to the first energy moment of the neutron spectrum; it is 0 when the
  // channel is closed.
  return first > 0.0 ? second / first : 0.0;
}

double fission_width(int A, int Z, double E, double J, double Bf, const SurvivalParameters& p, double h) {
  const double rho = ground_state_density(A, Z, E, J);
  if (!(rho > 0.0)) return 0.0;
  const double delta = pairing_shift(A, Z);
  // The saddle's level density parameter is the ground state's scaled by the given ratio; the same
  // pairing shift lowers the energy above the barrier.
  const double a_sd = p.saddle_level_density_ratio * level_density_parameter(A);
  const double T = E - Bf;
  const double flux = integrate(
      T, h, [&](double eps) { return level_density(T - eps - delta, J, a_sd, A) * fission_transmission(eps); });
  return flux / (2.0 * std::numbers::pi * rho);
}

double effective_fissility(double A1, double Z1, double A2, double Z2) {
  const double A = A1 + A2, Z = Z1 + Z2;
  const double I = (A - 2.0 * Z) / A;
  const double critical = 50.883 * (1.0 - 1.7826 * I * I);
  const double K = std::cbrt(A1 / A2);
  // f is 1 when K is 1, so equal partners leave the bracket at 1 and x_eff = (Z²/A)/critical.
  const double f = 4.0 / (K * K + K + 1.0 / K + 1.0 / (K * K));
  constexpr double alpha = 1.0 / 3.0;
  return (Z * Z / A) / critical * (1.0 - alpha + alpha * f);
}

double fusion_plateau(double x_eff, const FusionParameters& p) {
  // Logistic in x_eff: it gives 0.5 at x_eff = xi and falls toward 0 above xi when c > 0.
  return 1.0 / (1.0 + std::exp(p.c * (x_eff - p.xi)));
}

double fusion_probability(double Estar, double Estar_Bass, double x_eff, const FusionParameters& p) {
  // At Estar equal to Estar_Bass the energy factor is exactly 1/2 of the plateau.
  return fusion_plateau(x_eff, p) / (1.0 + std::exp((Estar_Bass - Estar) / p.Delta));
}

double neutron_separation(const MassTable& masses, int A, int Z) {
  const auto excess = [&](int a) {
    const auto M = masses.mass_excess(a, Z);
    if (!M) {
      throw CaptureError("no mass excess for A=" + std::to_string(a) + " Z=" + std::to_string(Z) +
                         " in the mass table: the neutron separation energy of A=" + std::to_string(A) + " Z=" +
                         std::to_string(Z) + " needs it");
    }
    return *M;
  };
  const double parent = excess(A);
  // Sn = M(A-1) + M_n - M(A) from mass excesses. A missing nucleus throws with both A values
  // named, and the parent is looked up first.
  return excess(A - 1) + kNeutronMassExcess - parent;
}

}  // namespace quenrik4::residues
