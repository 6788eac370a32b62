// The reduced orientation average corrected for heavy systems: above a
// threshold of the Coulomb parameter z = Z1 Z2 / (A1^1/3 + A2^1/3), every
// orientation's barrier distribution moves by a common shift plus a pull
// toward the mean barrier, both growing with z - z0 (docs/model.md, section
// 10); the widths may be scaled as well. At or below the threshold, and with
// every slope zero, it is capture_oriented's reduced average itself.
#pragma once

#include <vector>

#include "quenrik4/oriented.hpp"

namespace quenrik4 {

// Zero slopes, which leave every reaction as capture_oriented computes it;
// the fitted values are data/calibrated-capture.txt, which the Python module
// reads.
struct CalibrationParameters {
  double shift_slope = 0.0;        // a: barrier shift per unit of z above z0, MeV
  double width_slope = 0.0;        // b: the widths scale by exp(-b (z - z0)) above z0
  double z0 = 160.0;               // threshold of z
  double compression_slope = 0.0;  // c: each B0 pulled toward the mean by min(1, c (z - z0)) of its distance
};

// Z1 Z2 / (A1^1/3 + A2^1/3).
double coulomb_parameter(const Reaction& reaction);

// What the parameters make of one reaction: the shift of every orientation's
// barrier distribution (both Gaussians' centres and the split point), and the
// factor on each Gaussian's standard deviation once the orientations' share is
// taken out.
struct Calibration {
  double shift = 0.0;  // MeV
  double width_factor = 1.0;
  double compression = 0.0;  // orientation i moves by shift + compression (mean B0 - B0_i)
  bool corrects() const { return shift != 0.0 || width_factor != 1.0 || compression != 0.0; }
};

// The correction the parameters make for this reaction; CaptureError when a
// parameter is not finite, the shift overflows, the width factor exceeds 4,
// or the compression would be negative (spreading the orientations apart).
Calibration calibration(const Reaction& reaction, const CalibrationParameters& parameters);

// The result is capture_oriented's, distribution reduced: sigma, sigma_at and
// mean_barrier carry the correction; empirical holds each orientation's own
// calculation, uncorrected. Throws CaptureError as capture_oriented does and
// as calibration() does. Two spherical nuclei (one orientation) get the same
// correction on the program's barrier distribution.
OrientedCaptureResult capture_calibrated(const Reaction& reaction, const OrientedBarrierTable& barriers,
                                         const MassTable& masses, const CalibrationParameters& parameters = {},
                                         Grid grid = Grid::full);
OrientedCaptureResult capture_calibrated(const Reaction& reaction, std::vector<Orientation> orientations,
                                         const MassTable& masses, const CalibrationParameters& parameters = {},
                                         Grid grid = Grid::full);

}  // namespace quenrik4
