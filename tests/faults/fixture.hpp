// Small tables of one reaction, a working directory holding them, and the
// records of an undisturbed run to compare a disturbed one with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/scratch.hpp"

namespace faults {

inline constexpr std::string_view kReaction = "48 20 208 82\n";
inline constexpr std::string_view kBarrierTable = "48 20 208 82 12.345 174.0 -4.5 0 170.0\n";
inline constexpr std::string_view kMassTable =
    "48 20 -44.2 0\n208 82 -21.7 0\n256 102 87.8 0\n41 20 -35.1 0\n249 102 80.0 0\n";

// What a run leaves behind.
struct Records {
  std::string fusion, distribution, summary, console;
};

// The first `count` records (each ending in CR LF) of `text`.
inline std::string first_records(const std::string& text, int count) {
  std::size_t end = 0;
  for (int k = 0; k < count; ++k) {
    const std::size_t lf = text.find("\r\n", end);
    if (lf == std::string::npos) return text;
    end = lf + 2;
  }
  return text.substr(0, end);
}

inline std::string failure_line(int number, std::string_view text, int unit, std::string_view file) {
  return "forrtl: severe (" + std::to_string(number) + "): " + std::string(text) + ", unit " + std::to_string(unit) +
         ", file " + std::string(file) + "\r\n";
}

// A working directory holding the two tables.
struct WorkDir : testing_support::Scratch {
  explicit WorkDir(std::string_view barriers = kBarrierTable, std::string_view masses = kMassTable) {
    write("ETF2_SkM.txt", barriers);
    write("Mexcess.WS4", masses);
  }

  // What the three result files and standard output hold.
  Records records_left(const testing_support::Outcome& outcome) const {
    return {contents("fusion.dat"), contents("D.dat"), contents("output.dat"), outcome.out};
  }
};

class FaultTest : public ::testing::Test {
 protected:
  // The records of the same tables run undisturbed.
  static Records undisturbed(std::string_view barriers = kBarrierTable, std::string_view masses = kMassTable) {
    const WorkDir work(barriers, masses);
    const testing_support::Outcome outcome = work.run(kReaction);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return work.records_left(outcome);
  }
};

}  // namespace faults
