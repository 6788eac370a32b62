#include "skyrme_functional.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_min.h>

#include <memory>

namespace barriers::skyrme {

namespace {

constexpr double k2mOverHbar2 = 1.0 / kHbar2Over2m;
// 3/5 (3 pi^2)^(2/3)
const double kThomasFermi =
    0.6 * std::cbrt(3.0 * std::numbers::pi * std::numbers::pi) * std::cbrt(3.0 * std::numbers::pi * std::numbers::pi);
// 3/4 (3/pi)^(1/3)
const double kSlater = 0.75 * std::cbrt(3.0 / std::numbers::pi);

double norm2(Vec v) { return dot(v, v); }

Vec grad_f(const LocalDensities& d, int q) { return k2mOverHbar2 * (C_rho * d.grad() + C_q * d[q].grad); }
double lap_f(const LocalDensities& d, int q) { return k2mOverHbar2 * (C_rho * d.lap() + C_q * d[q].lap); }

}  // namespace

double thomas_fermi_tau(double rho_q) {
  const double c = std::cbrt(rho_q);
  return kThomasFermi * rho_q * c * c;
}

double inverse_effective_mass(const LocalDensities& d, int q) {
  return 1.0 + k2mOverHbar2 * (C_rho * d.rho() + C_q * d[q].rho);
}

Vec spin_orbit_field(const LocalDensities& d, int q) { return (0.5 * W0) * (d.grad() + d[q].grad); }

double etf_tau(const LocalDensities& d, int q) {
  const NucleonDensity& x = d[q];
  // Where a density has underflowed, every term goes with it; only the
  // (grad rho)^2/rho term would otherwise divide zero by zero.
  if (!(x.rho > 0.0)) return 0.0;
  const double f = inverse_effective_mass(d, q);
  const Vec df = grad_f(d, q);
  const Vec W = spin_orbit_field(d, q);
  return thomas_fermi_tau(x.rho) + norm2(x.grad) / (36.0 * x.rho) + x.lap / 3.0 +
         (dot(x.grad, df) + x.rho * lap_f(d, q)) / (6.0 * f) - x.rho * norm2(df) / (12.0 * f * f) +
         0.5 * k2mOverHbar2 * k2mOverHbar2 * x.rho * norm2(W) / (f * f);
}

Vec etf_spin_orbit_density(const LocalDensities& d, int q) {
  return (-k2mOverHbar2 * d[q].rho / inverse_effective_mass(d, q)) * spin_orbit_field(d, q);
}

double kinetic_term(const LocalDensities& d) {
  double sum = 0.0;
  for (const int q : {kNeutrons, kProtons}) {
    sum += kHbar2Over2m * inverse_effective_mass(d, q) * etf_tau(d, q);
  }
  return sum;
}

double t0_term(double rho_n, double rho_p) {
  const double rho = rho_n + rho_p;
  return 0.5 * t0 * ((1.0 + 0.5 * x0) * rho * rho - (x0 + 0.5) * (rho_n * rho_n + rho_p * rho_p));
}

double t3_term(double rho_n, double rho_p) {
  const double rho = rho_n + rho_p;
  // rho^(1/6) = sqrt(cbrt(rho)), cheaper than pow and exact at 0.
  static_assert(alpha == 1.0 / 6.0);
  const double rho_alpha = std::sqrt(std::cbrt(rho));
  return t3 / 12.0 * rho_alpha * ((1.0 + 0.5 * x3) * rho * rho - (x3 + 0.5) * (rho_n * rho_n + rho_p * rho_p));
}

double gradient_term(const LocalDensities& d) {
  return C_g * norm2(d.grad()) + C_gq * (norm2(d.n.grad) + norm2(d.p.grad));
}

double spin_orbit_term(const LocalDensities& d) {
  double sum = 0.0;
  for (const int q : {kNeutrons, kProtons}) sum += dot(spin_orbit_field(d, q), etf_spin_orbit_density(d, q));
  return sum;
}

double coulomb_exchange_term(double rho_p) {
  const double c = std::cbrt(rho_p);
  return -kSlater * kE2 * rho_p * c;
}

EnergyDensityTerms energy_density_terms(const LocalDensities& d) {
  return {kinetic_term(d),  t0_term(d.n.rho, d.p.rho), t3_term(d.n.rho, d.p.rho),
          gradient_term(d), spin_orbit_term(d),        coulomb_exchange_term(d.p.rho)};
}

double energy_density(const LocalDensities& d) { return energy_density_terms(d).total(); }

double nuclear_matter_energy_per_nucleon(double rho_n, double rho_p) {
  LocalDensities d;
  d.n.rho = rho_n;
  d.p.rho = rho_p;
  return (kinetic_term(d) + t0_term(rho_n, rho_p) + t3_term(rho_n, rho_p)) / (rho_n + rho_p);
}

NuclearMatter symmetric_nuclear_matter() {
  const auto symmetric = [](double rho, void*) { return nuclear_matter_energy_per_nucleon(0.5 * rho, 0.5 * rho); };
  gsl_function F{symmetric, nullptr};
  std::unique_ptr<gsl_min_fminimizer, decltype(&gsl_min_fminimizer_free)> brent(
      gsl_min_fminimizer_alloc(gsl_min_fminimizer_brent), gsl_min_fminimizer_free);
  gsl_min_fminimizer_set(brent.get(), &F, 0.16, 0.05, 0.3);
  for (int i = 0; i < 200; ++i) {
    gsl_min_fminimizer_iterate(brent.get());
    if (gsl_min_test_interval(gsl_min_fminimizer_x_lower(brent.get()), gsl_min_fminimizer_x_upper(brent.get()), 1e-12,
                              0.0) == GSL_SUCCESS) {
      break;
    }
  }
  NuclearMatter m;
  m.rho0 = gsl_min_fminimizer_x_minimum(brent.get());
  m.energy_per_nucleon = symmetric(m.rho0, nullptr);
  const double h = 1e-4 * m.rho0;
  m.incompressibility = 9.0 * m.rho0 * m.rho0 *
                        (symmetric(m.rho0 + h, nullptr) - 2.0 * m.energy_per_nucleon + symmetric(m.rho0 - h, nullptr)) /
                        (h * h);
  LocalDensities d;
  d.n.rho = d.p.rho = 0.5 * m.rho0;
  m.effective_mass_ratio = 1.0 / inverse_effective_mass(d, kNeutrons);
  const double dI = 1e-3;
  const auto asymmetric = [&m](double I) {
    return nuclear_matter_energy_per_nucleon(0.5 * m.rho0 * (1.0 + I), 0.5 * m.rho0 * (1.0 - I));
  };
  m.symmetry_energy = 0.5 * (asymmetric(dI) - 2.0 * m.energy_per_nucleon + asymmetric(-dI)) / (dI * dI);
  return m;
}

}  // namespace barriers::skyrme
