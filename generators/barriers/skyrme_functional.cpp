#include "skyrme_functional.hpp"

#include "extremum.hpp"
#include "physical_constants.hpp"

namespace barriers::skyrme {

namespace {

// 3/5 (3 pi^2)^(2/3)
const double kThomasFermi =
    0.6 * std::cbrt(3.0 * std::numbers::pi * std::numbers::pi) * std::cbrt(3.0 * std::numbers::pi * std::numbers::pi);
// 3/4 (3/pi)^(1/3)
const double kSlater = 0.75 * std::cbrt(3.0 / std::numbers::pi);

double norm2(Vec v) { return dot(v, v); }

Vec grad_f(const LocalDensities& d, int q, const SkyrmeForce& force) {
  return (1.0 / force.hbar2_over_2m) * (force.C_rho() * d.grad() + force.C_q() * d[q].grad);
}
double lap_f(const LocalDensities& d, int q, const SkyrmeForce& force) {
  return (force.C_rho() * d.lap() + force.C_q() * d[q].lap) / force.hbar2_over_2m;
}

}  // namespace

double thomas_fermi_tau(double rho_q) {
  const double c = std::cbrt(rho_q);
  return kThomasFermi * rho_q * c * c;
}

double inverse_effective_mass(const LocalDensities& d, int q, const SkyrmeForce& force) {
  return 1.0 + (force.C_rho() * d.rho() + force.C_q() * d[q].rho) / force.hbar2_over_2m;
}

Vec spin_orbit_field(const LocalDensities& d, int q, const SkyrmeForce& force) {
  return (0.5 * force.W0) * (d.grad() + d[q].grad);
}

double etf_tau(const LocalDensities& d, int q, const SkyrmeForce& force) {
  const NucleonDensity& x = d[q];
  // Where a density has underflowed, every term goes with it; only the
  // (grad rho)^2/rho term would otherwise divide zero by zero.
  if (!(x.rho > 0.0)) return 0.0;
  const double k = 1.0 / force.hbar2_over_2m;  // 2m/hbar^2
  const double f = inverse_effective_mass(d, q, force);
  const Vec df = grad_f(d, q, force);
  const Vec W = spin_orbit_field(d, q, force);
  return thomas_fermi_tau(x.rho) + norm2(x.grad) / (36.0 * x.rho) + x.lap / 3.0 +
         (dot(x.grad, df) + x.rho * lap_f(d, q, force)) / (6.0 * f) - x.rho * norm2(df) / (12.0 * f * f) +
         0.5 * k * k * x.rho * norm2(W) / (f * f);
}

Vec etf_spin_orbit_density(const LocalDensities& d, int q, const SkyrmeForce& force) {
  return (-d[q].rho / (force.hbar2_over_2m * inverse_effective_mass(d, q, force))) * spin_orbit_field(d, q, force);
}

double kinetic_term(const LocalDensities& d, const SkyrmeForce& force) {
  double sum = 0.0;
  for (const int q : {kNeutrons, kProtons}) {
    sum += force.hbar2_over_2m * inverse_effective_mass(d, q, force) * etf_tau(d, q, force);
  }
  return sum;
}

double t0_term(double rho_n, double rho_p, const SkyrmeForce& force) {
  const double rho = rho_n + rho_p;
  return 0.5 * force.t0 * ((1.0 + 0.5 * force.x0) * rho * rho - (force.x0 + 0.5) * (rho_n * rho_n + rho_p * rho_p));
}

double t3_term(double rho_n, double rho_p, const SkyrmeForce& force) {
  const double rho = rho_n + rho_p;
  // rho^(1/6) as sqrt(cbrt(rho)): several times cheaper than pow, and SkM*
  // is evaluated millions of times per reaction.
  const double rho_alpha = force.alpha == 1.0 / 6.0 ? std::sqrt(std::cbrt(rho)) : std::pow(rho, force.alpha);
  return force.t3 / 12.0 * rho_alpha *
         ((1.0 + 0.5 * force.x3) * rho * rho - (force.x3 + 0.5) * (rho_n * rho_n + rho_p * rho_p));
}

double gradient_term(const LocalDensities& d, const SkyrmeForce& force) {
  return force.C_g() * norm2(d.grad()) + force.C_gq() * (norm2(d.n.grad) + norm2(d.p.grad));
}

double spin_orbit_term(const LocalDensities& d, const SkyrmeForce& force) {
  double sum = 0.0;
  for (const int q : {kNeutrons, kProtons}) {
    sum += dot(spin_orbit_field(d, q, force), etf_spin_orbit_density(d, q, force));
  }
  return sum;
}

double coulomb_exchange_term(double rho_p) {
  const double c = std::cbrt(rho_p);
  return -kSlater * generators::kE2 * rho_p * c;
}

EnergyDensityTerms energy_density_terms(const LocalDensities& d, const SkyrmeForce& force) {
  return {kinetic_term(d, force),  t0_term(d.n.rho, d.p.rho, force), t3_term(d.n.rho, d.p.rho, force),
          gradient_term(d, force), spin_orbit_term(d, force),        coulomb_exchange_term(d.p.rho)};
}

double energy_density(const LocalDensities& d, const SkyrmeForce& force) {
  return energy_density_terms(d, force).total();
}

double nuclear_matter_energy_per_nucleon(double rho_n, double rho_p, const SkyrmeForce& force) {
  LocalDensities d;
  d.n.rho = rho_n;
  d.p.rho = rho_p;
  return (kinetic_term(d, force) + t0_term(rho_n, rho_p, force) + t3_term(rho_n, rho_p, force)) / (rho_n + rho_p);
}

NuclearMatter symmetric_nuclear_matter(const SkyrmeForce& force) {
  const auto symmetric = [&force](double rho) {
    return nuclear_matter_energy_per_nucleon(0.5 * rho, 0.5 * rho, force);
  };
  const auto at = [&symmetric](double rho) { return Point{rho, symmetric(rho)}; };
  const Point saturation = brent_minimum(symmetric, at(0.05), at(0.16), at(0.3), 1e-12);
  NuclearMatter m;
  m.rho0 = saturation.R;
  m.energy_per_nucleon = saturation.V;
  const double h = 1e-4 * m.rho0;
  m.incompressibility =
      9.0 * m.rho0 * m.rho0 * (symmetric(m.rho0 + h) - 2.0 * m.energy_per_nucleon + symmetric(m.rho0 - h)) / (h * h);
  LocalDensities d;
  d.n.rho = d.p.rho = 0.5 * m.rho0;
  m.effective_mass_ratio = 1.0 / inverse_effective_mass(d, kNeutrons, force);
  const double dI = 1e-3;
  const auto asymmetric = [&m, &force](double I) {
    return nuclear_matter_energy_per_nucleon(0.5 * m.rho0 * (1.0 + I), 0.5 * m.rho0 * (1.0 - I), force);
  };
  m.symmetry_energy = 0.5 * (asymmetric(dI) - 2.0 * m.energy_per_nucleon + asymmetric(-dI)) / (dI * dI);
  return m;
}

}  // namespace barriers::skyrme
