// The program's units: every unit number and file name in one place.
#pragma once

#include <string_view>

namespace textio {

inline constexpr int kMassTableUnit = 1;
inline constexpr std::string_view kMassTableName = "Mexcess.WS4";
inline constexpr int kBarrierTableUnit = 2;
inline constexpr std::string_view kBarrierTableName = "ETF2_SkM.txt";
inline constexpr int kFusionUnit = 3;
inline constexpr std::string_view kFusionName = "fusion.dat";
inline constexpr int kDistributionUnit = 4;
inline constexpr std::string_view kDistributionName = "D.dat";
inline constexpr int kSummaryUnit = 5;
inline constexpr std::string_view kSummaryName = "output.dat";

inline constexpr int kConsoleOutput = -1;
inline constexpr int kConsoleInput = -4;

}  // namespace textio
