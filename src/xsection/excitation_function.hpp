// The excitation function of one reaction, written to fusion.dat and D.dat.
#pragma once

#include "textio/io.hpp"

namespace xsection {

using textio::kDistributionUnit;
using textio::kFusionUnit;
using textio::kSummaryUnit;

// Run-long values, zero when the program starts.
struct KeptValues {
  double average_barrier_height = 0.0;
  double W1 = 0.0;
  double W2 = 0.0;
};

// Writes the column header and one record per energy to fusion.dat, the
// barrier distribution to D.dat (at the first energy), and the average barrier
// height to the console and output.dat.
void excitation_function(textio::Io& io, KeptValues& kept, const double& Rm, const double& B0, const double& hw0,
                         const double& Emin, const double& Emax, const double& f, const double& d);

}  // namespace xsection
