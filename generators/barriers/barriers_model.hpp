#pragma once

#include <functional>
#include <optional>
#include <string>

// Nucleus-nucleus potential of the proximity model (Blocki, Randrup,
// Swiatecki and Tsang, 1977) plus the Coulomb potential of a uniformly
// charged sphere, and the barrier parameters derived from it.
// Lengths in fm, energies in MeV.
namespace barriers {

inline constexpr double kB = 1.0;                        // surface width b (fm)
inline constexpr double kE2 = 1.439964;                  // e^2 (MeV fm)
inline constexpr double kHbarC = 197.3269804;            // (MeV fm)
inline constexpr double kAtomicMassUnit = 931.49410242;  // (MeV)

struct Reaction {
  int A1 = 0;
  int Z1 = 0;
  int A2 = 0;
  int Z2 = 0;
};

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

enum class Extremum { maximum, minimum };

// The extremum of f nearest to hi in [lo, hi], given f' as dfdr: the grid
// of the given step is walked down from hi until f' changes sign the right
// way, then the bracket is halved to below 1e-9 fm.  Nothing when f' never
// changes sign that way.
std::optional<double> outermost_extremum(const std::function<double(double)>& dfdr, double lo, double hi, Extremum kind,
                                         double step = 0.01);

struct BarrierParameters {
  double R0 = 0.0;                 // barrier radius
  double B0 = 0.0;                 // barrier height
  double hw0 = 0.0;                // barrier curvature hbar omega, positive
  double R_pocket = 0.0;           // radius of the bottom of the capture pocket
  double V_pocket = 0.0;           // potential there
  bool pocket_at_contact = false;  // no minimum inside R0: contact values used
};

// Nothing when the potential has no barrier.
std::optional<BarrierParameters> barrier_parameters(const Reaction& reaction);

// One table record: "A1 Z1 A2 Z2 R0 B0 -hw0 R_pocket V_pocket", integers
// as %4d, the rest as %10.4f, blank-separated, without line end.
std::string format_record(const Reaction& reaction, const BarrierParameters& p);

}  // namespace barriers
