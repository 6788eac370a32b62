#pragma once

#include "physical_constants.hpp"

namespace barriers {

struct Reaction {
  int A1 = 0;
  int Z1 = 0;
  int A2 = 0;
  int Z2 = 0;
};

// Reduced mass of the pair, mu c^2 = A1 A2 / (A1 + A2) u c^2 (MeV).
inline double reduced_mass(const Reaction& r) {
  return double(r.A1) * r.A2 / (r.A1 + r.A2) * generators::kAtomicMassUnit;
}

}  // namespace barriers
