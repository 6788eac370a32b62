// The barrier parameters of a reaction, from ETF2_SkM.txt or from the user.
#pragma once

#include "textio/io.hpp"

namespace driver {

inline constexpr int kBarrierTableUnit = 2;
inline constexpr std::string_view kBarrierTableName = "ETF2_SkM.txt";

struct BarrierParameters {
  double B0 = 0.0;    // barrier height, MeV
  double R0 = 0.0;    // barrier radius, fm
  double hw0 = 0.0;   // barrier curvature, MeV
  double Bcap = 0.0;  // depth of the capture pocket, MeV
};

// Scans the table for the reaction in either order of its nuclei, asks the
// user where the table fails, rewinds the table, and writes the summary record.
BarrierParameters barrier_parameters(textio::Io& io, const double& A1, const double& Z1, const double& A2,
                                     const double& Z2);

}  // namespace driver
