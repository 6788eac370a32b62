/*
 * Closed-form helpers of the capture model, each independent of the others and working on plain
 * doubles. Constants pass through numeric::single, so they carry single-precision values rather
 * than the decimal literals.
 */
#include "derived.hpp"

#include <cmath>

#include "numeric/conversions.hpp"

namespace derived {

double radius_factor(double Bcap) noexcept {
  // Bcap = 2 gives t = 0 and a factor of 0.5; Bcap = 0 gives t = -1, so (erf(-1) + 1) / 2 ≈
  // 0.0786.
  const double t = std::sqrt(0.5 * Bcap) - 1.0;
  return (std::erf(t) + 1.0) * 0.5;
}

EnergyRange energy_range(double B0) noexcept {
  // For B0 = 100, P ≈ 94.6, giving Emin ≈ 94.6 × 0.85 − 2 ≈ 78.4 and Emax ≈ 94.6 × 1.25 + 20 ≈
  // 138.25.
  const double P = B0 * single(0.946f);
  return {P * single(0.85f) - 2.0, P * 1.25 + 20.0};
}

double shell_flag(double A, double Z) noexcept {
  switch (numeric::INT(A - Z)) {
    case 20:
    case 28:
    case 50:
    case 82:
    case 126: return 1.0;
    default: return 0.0;
  }
}

bool needs_reference_system(double A1, double s1, std::int32_t Aref1, double A2, double s2,
                            std::int32_t Aref2) noexcept {
  // Aref + 3 as an exact integer, compared with the double mass number.
  const auto above = [](double A, std::int32_t Aref) { return A > static_cast<double>(std::int64_t{Aref} + 3); };
  return above(A1, Aref1) || s1 == 1.0 || above(A2, Aref2) || s2 == 1.0;
}

double width_factor(double w) noexcept { return 1.0 / w; }

double width_factor(double w, double s1, double s2, double Q, double Q0) noexcept {
  const double dQ = Q - Q0;
  // The slope is 0.1 when Q exceeds Q0 and 0.5 otherwise. With s1 = s2 = 0, dQ = −2 and w = 1: a =
  // 1 + 1 = 2, so d = 2. Results below 0.5 are raised to 0.5.
  const double u = dQ > 0.0 ? single(0.1f) : 0.5;
  const double a = (s1 + s2) * 0.5 + 1.0 - u * dQ;
  const double d = a / w;
  return d < 0.5 ? 0.5 : d;
}

double bass_barrier(double A1, double Z1, double A2, double Z2) noexcept {
  // The exponent is the single-precision 0.333333, not one third.
  constexpr double e = single(0.333333f);
  const double a1 = std::pow(A1, e);
  const double a2 = std::pow(A2, e);
  const double S = a1 + a2;
  return ((single(1.44f) * Z1) * Z2) / (single(1.07f) * S + single(2.7f)) - ((a1 * a2) * single(2.9f)) / S;
}

}  // namespace derived
