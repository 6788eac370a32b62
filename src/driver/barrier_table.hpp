// The barrier parameters of a reaction, from ETF2_SkM.txt or from the user.
#pragma once

#include "quenrik4/capture.hpp"
#include "textio/io.hpp"

namespace driver {

using textio::kBarrierTableName;
using textio::kBarrierTableUnit;

using quenrik4::BarrierParameters;

// Scans the table for the reaction in either order of its nuclei, asks the
// user where the table fails, rewinds the table, and writes the summary record.
BarrierParameters barrier_parameters(textio::Io& io, const double& A1, const double& Z1, const double& A2,
                                     const double& Z2);

}  // namespace driver
