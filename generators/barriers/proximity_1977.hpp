#pragma once

#include <memory>

#include "model.hpp"

// Nucleus-nucleus potential of the proximity model (J. Blocki, J. Randrup,
// W.J. Swiatecki, C.F. Tsang, Ann. Phys. 105 (1977) 427) plus the Coulomb
// potential of a uniformly charged sphere, and the barrier parameters derived
// from it.  Every coefficient below is the paper's but the Coulomb radius.
// Lengths in fm, energies in MeV.
namespace barriers {

inline constexpr double kB = 1.0;  // surface width b (fm)

// Universal proximity function and its first two derivatives in xi.
double phi(double xi);
double phi_prime(double xi);
double phi_second(double xi);

// Effective sharp radius R = 1.28 A^(1/3) - 0.76 + 0.8 A^(-1/3) and the
// central radius C = R (1 - (b/R)^2).
double sharp_radius(double A);
double central_radius(double A);

// gamma = 0.9517 (1 - 1.7826 I^2) MeV/fm^2, I the neutron excess of the pair.
double surface_tension(const Reaction& reaction);

class Potential {
 public:
  explicit Potential(const Reaction& reaction);

  double nuclear(double r) const;
  double coulomb(double r) const;
  double operator()(double r) const { return nuclear(r) + coulomb(r); }
  double derivative(double r) const;
  double second_derivative(double r) const;

  double contact() const { return C1_ + C2_; }
  double Rc() const { return Rc_; }

 private:
  double C1_, C2_, Rbar_, gamma_, Rc_, ZZe2_;
};

// The model behind the common interface.  V'' is analytic here; the search
// walks a 0.01 fm grid from 20 fm beyond contact in to where the cubic
// branch of phi turns, and takes the contact point when V has no minimum
// inside the barrier.
class Proximity1977 : public Model {
 public:
  std::unique_ptr<ReactionPotential> potential(const Reaction& reaction) override;
};

}  // namespace barriers
