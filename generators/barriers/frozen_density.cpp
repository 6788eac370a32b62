#include "frozen_density.hpp"

#include <gsl/gsl_integration.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "owned.hpp"
#include "physical_constants.hpp"

namespace barriers::skyrme {

GaussLegendre::GaussLegendre(int order) {
  const generators::Owned<gsl_integration_glfixed_table, gsl_integration_glfixed_table_free> table(
      gsl_integration_glfixed_table_alloc(static_cast<std::size_t>(order)));
  for (int i = 0; i < order; ++i) {
    double x = 0.0, w = 0.0;
    gsl_integration_glfixed_point(-1.0, 1.0, static_cast<std::size_t>(i), &x, &w, table.get());
    nodes_.push_back(x);
    weights_.push_back(w);
  }
}

FrozenDensityPotential::Shells FrozenDensityPotential::charge_shells(const GroundState& g, double step) {
  Shells s;
  double total = 0.0;
  for (long i = 1;; ++i) {
    const double r = double(i) * step;
    const double rho = g.protons.density(r);
    s.r.push_back(r);
    s.charge.push_back(4.0 * std::numbers::pi * r * r * step * rho);
    total += s.charge.back();
    if (rho < kNegligibleDensity) break;
  }
  // The shells carry exactly Z, so that V_C is Z1 Z2 e^2/R once they part.
  for (auto& q : s.charge) q *= g.Z / total;
  return s;
}

FrozenDensityPotential::FrozenDensityPotential(const GroundState& nucleus1, const GroundState& nucleus2,
                                               const TwoCentreGrid& grid)
    : nucleus1_(nucleus1),
      nucleus2_(nucleus2),
      grid_(grid),
      rule_(grid.order),
      reach1_(nucleus1.radius_where_density_falls_to(grid.negligible_density)),
      reach2_(nucleus2.radius_where_density_falls_to(grid.negligible_density)),
      shells1_(charge_shells(nucleus1, grid.coulomb_step)),
      shells2_(charge_shells(nucleus2, grid.coulomb_step)) {}

double FrozenDensityPotential::nuclear(double R) const {
  // The integrand vanishes wherever one of the densities does: integrate
  // over the lens where both nuclei reach.
  const double z_lo = std::max(-reach1_, R - reach2_);
  const double z_hi = std::min(reach1_, R + reach2_);
  if (!(z_lo < z_hi)) return 0.0;
  const auto perp_max = [&](double z) {
    const double a = reach1_ * reach1_ - z * z;
    const double b = reach2_ * reach2_ - (z - R) * (z - R);
    return std::sqrt(std::max(0.0, std::min(a, b)));
  };
  const auto difference = [&](double z, double perp) {
    const LocalDensities d1 = nucleus1_.at(z, perp);
    const LocalDensities d2 = nucleus2_.at(z - R, perp);
    return energy_density(d1 + d2) - energy_density(d1) - energy_density(d2);
  };
  return integrate_axial(difference, z_lo, z_hi, perp_max, rule_, grid_.panel);
}

namespace {

// Mean of 1/|x - y| for x on a sphere of radius r about the origin and y on
// one of radius s about a point at distance R.
double shell_shell(double r, double s, double R) {
  if (R >= r + s) return 1.0 / R;
  if (R <= std::fabs(r - s)) return 1.0 / std::max(r, s);
  const double d = R - r;
  return ((s * s - d * d) / (2.0 * s) + R + r - s) / (2.0 * r * R);
}

}  // namespace

double FrozenDensityPotential::coulomb(double R) const {
  // Every pair of shells, each pair exactly: 0.08 ms at the barrier, too
  // little against the nuclear part to be worth sorting out the pairs that
  // interact as point charges.
  const auto& s = shells2_.r;
  const auto& q2 = shells2_.charge;
  double sum = 0.0;
  for (std::size_t i = 0; i < shells1_.r.size(); ++i) {
    const double r = shells1_.r[i];
    double row = 0.0;
    for (std::size_t j = 0; j < s.size(); ++j) row += q2[j] * shell_shell(r, s[j], R);
    sum += shells1_.charge[i] * row;
  }
  return generators::kE2 * sum;
}

}  // namespace barriers::skyrme
