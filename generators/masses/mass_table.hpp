// The mass table Mexcess.WS4: evaluated masses where there are some, the
// corrected formula over the whole chart between the drip lines and at every
// nucleus of a reference system beyond them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "correction.hpp"
#include "evaluated.hpp"

namespace masses {

// The settings the table is made with, chosen by the held-out test of
// held_out_report().
inline constexpr CorrectionSettings kTableCorrection{Method::rbf, 3.0, 0.01};

// Evaluated minus formula mass excess of each record.
std::vector<Residual> residuals(const std::vector<Evaluated>& evaluated);

// The neutron numbers of element Z bound by the formula: walking out from
// the most bound nucleus per nucleon, the first N where the one-neutron (up)
// or the one-proton (down) separation energy is no longer positive ends the
// range, and is not in it.
struct BoundRange {
  int N_min = 0;
  int N_max = -1;
};
BoundRange bound_range(int Z);

struct Record {
  int A = 0;
  int Z = 0;
  double formula = 0.0;             // corrected formula mass excess (MeV)
  std::optional<double> evaluated;  // the evaluated one, where there is one
};

// Every Z from 1 to kMaxZ over its bound range, every reference nucleus and
// every evaluated nuclide, sorted by Z then A.
std::vector<Record> build_table(const std::vector<Evaluated>& evaluated, const CorrectionSettings& settings);

// "A Z formula evaluated" per record, %4d %4d %10.3f and %12.6f or 0.0 where
// there is no evaluated mass (the program then takes column 3); column 3 is
// 0.0 too where the evaluated mass excess is 0.0 (12C), LF after each record.
std::string format_table(const std::vector<Record>& records);

// The formula's rms deviations from the evaluated masses and the held-out
// test of the corrections, as text for data/README.md.
std::string held_out_report(const std::vector<Evaluated>& evaluated);

}  // namespace masses
