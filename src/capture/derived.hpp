// Quantities derived from the barrier parameters: plain arithmetic over doubles.
#pragma once

#include <cstdint>

#include "numeric/conversions.hpp"

namespace derived {

using numeric::single;

// Rm = R0 w: w rises from 0.0786 for a flat pocket towards 1 for a deep one.
double radius_factor(double Bcap) noexcept;

struct EnergyRange {
  double Emin;
  double Emax;
};

EnergyRange energy_range(double B0) noexcept;

inline constexpr double kSplitFactor = single(0.926f);

// 1.0 when the neutron number A - Z, truncated, is 20, 28, 50, 82 or 126.
double shell_flag(double A, double Z) noexcept;

// A reference system is needed for a nucleus with a magic neutron number or
// more than three mass units above its element's reference mass number.
bool needs_reference_system(double A1, double s1, std::int32_t Aref1, double A2, double s2,
                            std::int32_t Aref2) noexcept;

// The width factor d without a reference system.
double width_factor(double w) noexcept;
// The width factor d with a reference system of Q value Q0; never below 0.5.
double width_factor(double w, double s1, double s2, double Q, double Q0) noexcept;

double bass_barrier(double A1, double Z1, double A2, double Z2) noexcept;

}  // namespace derived
