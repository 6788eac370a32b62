#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ground_state.hpp"

// The frozen-density potential of two nuclei in their ground states,
// nucleus 1 at the origin and nucleus 2 at distance R on the z axis:
//   V(R) = int { H[rho1 + rho2] - H[rho1] - H[rho2] } d^3r + V_C,dir(R),
// with the ETF tau and J of the summed density (which carries the Pauli
// repulsion that makes the capture pocket).
namespace barriers::skyrme {

// Gauss-Legendre nodes and weights on [-1, 1].
class GaussLegendre {
 public:
  explicit GaussLegendre(int order);
  const std::vector<double>& nodes() const { return nodes_; }
  const std::vector<double>& weights() const { return weights_; }

 private:
  std::vector<double> nodes_, weights_;
};

// Steps of the two-centre integration; halving both shows convergence.
struct TwoCentreGrid {
  double panel = 1.0;          // width of the Gauss-Legendre panels in z and r_perp (fm)
  int order = 8;               // nodes per panel and direction
  double coulomb_step = 0.05;  // radial step of the charge shells (fm)
  // Outside the region where both nuclei are denser than this, the
  // integrand differs from zero by less than about 1e-10 MeV fm^-3 (fm^-3).
  double negligible_density = 1e-12;
};

// int over z in [z_lo, z_hi] and r_perp in [0, perp_max(z)] of f(z, r_perp)
// 2 pi r_perp dr_perp dz, by Gauss-Legendre panels of width `panel`, for an
// integrand negligible at the edge of that region.
template <class Integrand, class PerpMax>
double integrate_axial(const Integrand& f, double z_lo, double z_hi, const PerpMax& perp_max, const GaussLegendre& rule,
                       double panel);

class FrozenDensityPotential {
 public:
  FrozenDensityPotential(const GroundState& nucleus1, const GroundState& nucleus2, const TwoCentreGrid& grid = {});

  // The nuclear part, Coulomb exchange included (MeV).
  double nuclear(double R) const;
  // Direct Coulomb interaction of the two proton densities, exact at any
  // overlap (MeV).
  double coulomb(double R) const;
  double operator()(double R) const { return nuclear(R) + coulomb(R); }

  const GroundState& nucleus1() const { return nucleus1_; }
  const GroundState& nucleus2() const { return nucleus2_; }

 private:
  struct Shells {
    std::vector<double> r;       // radii (fm)
    std::vector<double> charge;  // protons in each shell, summing to Z
  };
  static Shells charge_shells(const GroundState& g, double step);

  GroundState nucleus1_, nucleus2_;
  TwoCentreGrid grid_;
  GaussLegendre rule_;
  double reach1_, reach2_;  // radii where the densities fall below grid.negligible_density
  Shells shells1_, shells2_;
};

template <class Integrand, class PerpMax>
double integrate_axial(const Integrand& f, double z_lo, double z_hi, const PerpMax& perp_max, const GaussLegendre& rule,
                       double panel) {
  // The panels sit on a lattice fixed in space (multiples of `panel` in z
  // and r_perp) and cover the region whole: as the region moves, only
  // panels where the integrand is negligible come and go, so the integral
  // is a smooth function of where the region lies.
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  const auto& x = rule.nodes();
  const auto& w = rule.weights();
  const auto first = static_cast<long>(std::floor(z_lo / panel));
  const auto end = static_cast<long>(std::ceil(z_hi / panel));
  double sum = 0.0;
  for (long iz = first; iz < end; ++iz) {
    for (std::size_t kz = 0; kz < x.size(); ++kz) {
      const double z = panel * (double(iz) + 0.5 * (1.0 + x[kz]));
      const auto nr = static_cast<long>(std::ceil(perp_max(z) / panel));
      double row = 0.0;
      for (long ir = 0; ir < nr; ++ir) {
        for (std::size_t kr = 0; kr < x.size(); ++kr) {
          const double perp = panel * (double(ir) + 0.5 * (1.0 + x[kr]));
          row += w[kr] * perp * f(z, perp);
        }
      }
      sum += w[kz] * row;
    }
  }
  return kTwoPi * 0.25 * panel * panel * sum;
}

}  // namespace barriers::skyrme
