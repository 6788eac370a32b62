#include "proximity_1977.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "physical_constants.hpp"

namespace barriers {

namespace {

// phi(xi), xi the gap between the surfaces in units of b (all dimensionless):
// -(xi - 2.54)^2 / 2 - 0.0852 (xi - 2.54)^3 up to the join, -3.437 exp(-xi/0.75)
// beyond it.
constexpr double kXiJoin = 1.2511;
constexpr double kPhiCentre = 2.54;
constexpr double kPhiCubic = 0.0852;
constexpr double kPhiTail = 3.437;
constexpr double kPhiDecay = 0.75;

// Rc = r_C (A1^(1/3) + A2^(1/3)).  The paper gives only the nuclear part: the
// radius of the charged sphere is this model's choice, and the table's.
constexpr double kCoulombRadius = 1.24;  // r_C (fm)

// The cubic branch of phi turns at xi = 2.54 - 1/(3 * 0.0852) = -1.3724:
// deeper inside, phi' < 0 and the Coulomb force pushes outward as well, so
// V' < 0 there and no minimum of V can lie below that point.
constexpr double kXiTurn = kPhiCentre - 1.0 / (3.0 * kPhiCubic);
// Far enough out that the nuclear tail (exp(-xi/0.75)) is negligible
// against the Coulomb force for any pair of charged nuclei.
constexpr double kXiFar = 20.0;
// Keeps the search at positive distances for the lightest pairs, whose
// contact distance is below 1.37 fm.
constexpr double kRNear = 0.1;  // fm
constexpr double kStep = 0.01;  // fm

}  // namespace

double phi(double xi) {
  if (xi <= kXiJoin) {
    const double u = xi - kPhiCentre;
    return -0.5 * u * u - kPhiCubic * u * u * u;
  }
  return -kPhiTail * std::exp(-xi / kPhiDecay);
}

double phi_prime(double xi) {
  if (xi <= kXiJoin) {
    const double u = xi - kPhiCentre;
    return -u - 3.0 * kPhiCubic * u * u;
  }
  return kPhiTail / kPhiDecay * std::exp(-xi / kPhiDecay);
}

double phi_second(double xi) {
  if (xi <= kXiJoin) {
    const double u = xi - kPhiCentre;
    return -1.0 - 6.0 * kPhiCubic * u;
  }
  return -kPhiTail / (kPhiDecay * kPhiDecay) * std::exp(-xi / kPhiDecay);
}

double sharp_radius(double A) {
  const double a3 = std::cbrt(A);
  return 1.28 * a3 - 0.76 + 0.8 / a3;
}

double central_radius(double A) {
  const double R = sharp_radius(A);
  const double q = kB / R;
  return R * (1.0 - q * q);
}

double surface_tension(const Reaction& reaction) {
  const double A = reaction.A1 + reaction.A2;
  const double I = (A - 2.0 * (reaction.Z1 + reaction.Z2)) / A;
  return 0.9517 * (1.0 - 1.7826 * I * I);
}

Potential::Potential(const Reaction& reaction)
    : C1_(central_radius(reaction.A1)),
      C2_(central_radius(reaction.A2)),
      Rbar_(C1_ * C2_ / (C1_ + C2_)),
      gamma_(surface_tension(reaction)),
      Rc_(kCoulombRadius * (std::cbrt(double(reaction.A1)) + std::cbrt(double(reaction.A2)))),
      ZZe2_(double(reaction.Z1) * reaction.Z2 * generators::kE2) {}

double Potential::nuclear(double r) const {
  const double xi = (r - contact()) / kB;
  return 4.0 * std::numbers::pi * gamma_ * kB * Rbar_ * phi(xi);
}

double Potential::coulomb(double r) const {
  if (r >= Rc_) return ZZe2_ / r;
  const double x = r / Rc_;
  return ZZe2_ * (3.0 - x * x) / (2.0 * Rc_);
}

double Potential::derivative(double r) const {
  const double xi = (r - contact()) / kB;
  const double nuclear = 4.0 * std::numbers::pi * gamma_ * Rbar_ * phi_prime(xi);
  const double coulomb = r >= Rc_ ? -ZZe2_ / (r * r) : -ZZe2_ * r / (Rc_ * Rc_ * Rc_);
  return nuclear + coulomb;
}

double Potential::second_derivative(double r) const {
  const double xi = (r - contact()) / kB;
  const double nuclear = 4.0 * std::numbers::pi * gamma_ * Rbar_ * phi_second(xi) / kB;
  const double coulomb = r >= Rc_ ? 2.0 * ZZe2_ / (r * r * r) : -ZZe2_ / (Rc_ * Rc_ * Rc_);
  return nuclear + coulomb;
}

namespace {

class ProximityPotential : public ReactionPotential {
 public:
  explicit ProximityPotential(const Reaction& reaction) : V_(reaction), reaction_(reaction) {}
  double operator()(double R) const override { return V_(R); }
  double curvature(double R) const override { return V_.second_derivative(R); }
  SearchRange search_range() const override {
    return {std::max(V_.contact() + kXiTurn * kB, kRNear), V_.contact() + kXiFar * kB, kStep};
  }
  std::optional<double> pocket_fallback() const override { return V_.contact(); }
  std::string describe() const override {
    std::ostringstream out;
    out << "# proximity-1977: C1 = " << central_radius(reaction_.A1) << " fm, C2 = " << central_radius(reaction_.A2)
        << " fm, gamma = " << surface_tension(reaction_) << " MeV/fm^2, Rc = " << V_.Rc() << " fm\n";
    return out.str();
  }

 private:
  Potential V_;
  Reaction reaction_;
};

}  // namespace

std::unique_ptr<ReactionPotential> Proximity1977::potential(const Reaction& reaction) {
  return std::make_unique<ProximityPotential>(reaction);
}

}  // namespace barriers
