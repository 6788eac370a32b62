// Constants of nature and of the nuclear data the table generators use.
#pragma once

namespace generators {

inline constexpr double kAtomicMassUnit = 931.49410242;  // u c^2 (MeV), CODATA 2018
inline constexpr double kHbarC = 197.3269804;            // hbar c (MeV fm), CODATA 2018
inline constexpr double kE2 = 1.439964;                  // e^2 / (4 pi epsilon0) (MeV fm), CODATA 2018

// Mass excesses of the hydrogen-1 atom and of the neutron (MeV), AME2020
// (M. Wang et al., Chinese Phys. C 45 (2021) 030003).
inline constexpr double kMassExcessH1 = 7.288971064;
inline constexpr double kMassExcessNeutron = 8.07131806;

}  // namespace generators
