#pragma once

// Constants both barrier models use.  Units: MeV and fm.
namespace barriers {

inline constexpr double kE2 = 1.439964;                  // e^2 (MeV fm), CODATA 2018
inline constexpr double kHbarC = 197.3269804;            // hbar c (MeV fm), CODATA 2018
inline constexpr double kAtomicMassUnit = 931.49410242;  // u c^2 (MeV), CODATA 2018

struct Reaction {
  int A1 = 0;
  int Z1 = 0;
  int A2 = 0;
  int Z2 = 0;
};

// Reduced mass of the pair, mu c^2 = A1 A2 / (A1 + A2) u c^2 (MeV).
inline double reduced_mass(const Reaction& r) { return double(r.A1) * r.A2 / (r.A1 + r.A2) * kAtomicMassUnit; }

}  // namespace barriers
