// The Q value of fusing two nuclei, from the mass-excess table Mexcess.WS4.
#pragma once

#include "nucdata/records.hpp"
#include "textio/io.hpp"

namespace nucdata {

using textio::kMassTableName;
using textio::kMassTableUnit;

// Opens the table, searches it for (A1, Z1), (A2, Z2) and the compound nucleus
// (A1 + A2, Z1 + Z2), rewinding after each search, and closes it. A nucleus
// that is not there counts with mass excess 0.0, with a warning on standard
// error that names its role in `system`.
double q_value(textio::Io& io, const double& A1, const double& Z1, const double& A2, const double& Z2, QSystem system);

}  // namespace nucdata
