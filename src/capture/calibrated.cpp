/*
 * Derives a calibration from how far a reaction's Coulomb parameter lies above the threshold z0: a
 * barrier shift, a width factor and a compression fraction. The calibration is then applied to
 * oriented-barrier capture. calibration checks the parameters and the resulting values and throws
 * CaptureError when a check fails. Both capture_calibrated overloads end in
 * detail::capture_corrected, which receives the orientations and the calibration.
 */
#include "quenrik4/calibrated.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "capture/corrected.hpp"

namespace quenrik4 {

namespace {
constexpr double kMaxWidthFactor = 4.0;
}

// Z1 Z2 / (A1^1/3 + A2^1/3); e.g. Z1 = 20, A1 = 48, Z2 = 82, A2 = 208 gives 1640 / (3.634 + 5.925)
// ≈ 171.6.
double coulomb_parameter(const Reaction& r) { return r.Z1 * r.Z2 / (std::cbrt(r.A1) + std::cbrt(r.A2)); }

Calibration calibration(const Reaction& reaction, const CalibrationParameters& p) {
  if (!std::isfinite(p.shift_slope) || !std::isfinite(p.width_slope) || !std::isfinite(p.z0) ||
      !std::isfinite(p.compression_slope)) {
    throw CaptureError("The calibration parameters must be finite numbers");
  }
  // A NaN Coulomb parameter also gives 0 here, because std::max returns its first argument when
  // the comparison is false.
  const double excess = std::max(0.0, coulomb_parameter(reaction) - p.z0);
  // At or below z0 the default Calibration is returned before the slope check, so a negative
  // compression slope raises only for reactions above z0.
  if (!(excess > 0.0)) return {};
  if (p.compression_slope < 0.0) {
    throw CaptureError("The calibration's compression slope must not be negative");
  }
  // The width factor exceeds 1 only for a negative width slope; e.g. excess 10 and slope -0.1 give
  // e^1 ≈ 2.72, which passes, while -0.15 gives ≈ 4.48, which is refused. Compression is capped at
  // 1.
  const Calibration c{p.shift_slope * excess, std::exp(-p.width_slope * excess),
                      std::min(1.0, p.compression_slope * excess)};
  if (!std::isfinite(c.shift)) throw CaptureError("The calibration's barrier shift overflows for this reaction");
  // Wider than that, a distribution of standard deviation 10 MeV spreads over
  // hundreds of MeV, and its fold's grid with it.
  if (!(c.width_factor <= kMaxWidthFactor)) {
    // The negated test also refuses an infinite factor.
    throw CaptureError("The calibration widens the barrier distribution more than fourfold for this reaction");
  }
  return c;
}

OrientedCaptureResult capture_calibrated(const Reaction& reaction, const OrientedBarrierTable& barriers,
                                         const MassTable& masses, const CalibrationParameters& parameters, Grid grid) {
  // Takes the reaction's orientations from the table, then shares the path of the second overload.
  return capture_calibrated(reaction, barriers.find(reaction), masses, parameters, grid);
}

OrientedCaptureResult capture_calibrated(const Reaction& reaction, std::vector<Orientation> orientations,
                                         const MassTable& masses, const CalibrationParameters& parameters, Grid grid) {
  const Calibration c = calibration(reaction, parameters);
  return detail::capture_corrected(reaction, std::move(orientations), masses, c, grid);
}

}  // namespace quenrik4
