// The reduced orientation average with every orientation's barrier
// distribution moved and its widths scaled by a calibration.
#pragma once

#include <vector>

#include "quenrik4/calibrated.hpp"

namespace quenrik4::detail {

OrientedCaptureResult capture_corrected(const Reaction& reaction, std::vector<Orientation> orientations,
                                        const MassTable& masses, const Calibration& correction, Grid grid);

}  // namespace quenrik4::detail
