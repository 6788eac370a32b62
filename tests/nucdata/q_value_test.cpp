#include "nucdata/q_value.hpp"

#include <gtest/gtest.h>

#include "support/scratch.hpp"

namespace nucdata {
namespace {

using testing_support::Scratch;

struct Result {
  double Q = 0.0;
  int status = -1;  // -1: returned normally
  std::string err;
};

// q_value in a scratch folder holding `table` as Mexcess.WS4 (none when absent).
Result q_value_with(const char* table, double A1, double Z1, double A2, double Z2, QSystem system = QSystem::reaction) {
  Scratch scratch;
  if (table != nullptr) scratch.write("Mexcess.WS4", table);
  Result result;
  const testing_support::Outcome outcome = scratch.call([&](textio::Io& io) {
    result.Q = q_value(io, A1, Z1, A2, Z2, system);
    EXPECT_TRUE(std::filesystem::exists("Mexcess.WS4"));
    io.stop();
  });
  if (outcome.status != 0) result.status = outcome.status;
  result.err = outcome.err;
  return result;
}

TEST(QValue, SumOfMassExcessesMinusTheCompoundNucleus) {
  const struct {
    const char* table;
    double A1, Z1, A2, Z2;
    double Q;
  } cases[] = {
      {"1 1 1.0 0\n2 1 2.0 0\n3 2 0.5 0\n", 1, 1, 2, 1, 2.5},
      {"10 5 1.5 0\n10 5 9 9\n20 10 0 0.5\n", 10, 5, 10, 5, 2.5},   // first of a key listed twice
      {"10 5 1.5 2.5\n20 10 1 0\n", 10, 5, 10, 5, 4.0},             // column 4 unless it is 0.0
      {"12.0 6 1 0\n24 12 1.5 0", 12, 6, 12, 6, 0.5},               // last record without LF still matches
      {"12.0001 6 7 0\n12 6 1 0\n24 12 0 0\n", 12, 6, 12, 6, 2.0},  // keys compare exactly
      {"3 2 1 0\n1 1 1 0 99 99\n2 1 2 0\n", 1, 1, 2, 1, 2.0},       // extra values on a record skipped
      {"1 1\n1.0 0\n2 1 2.0 0\n3 2 0.5 0\n", 1, 1, 2, 1, 2.5},      // a record across lines
  };
  for (const auto& c : cases) {
    const Result r = q_value_with(c.table, c.A1, c.Z1, c.A2, c.Z2);
    EXPECT_EQ(r.status, -1) << c.table;
    EXPECT_EQ(r.Q, c.Q) << c.table;
  }
}

TEST(QValue, MissingNucleiCountAsZeroWithAWarning) {
  const Result missing = q_value_with(nullptr, 48, 20, 208, 82);
  EXPECT_EQ(missing.Q, 0.0);
  EXPECT_EQ(missing.err,
            "warning: no mass excess for A=48 Z=20 (projectile) in Mexcess.WS4; 0.0 used\r\n"
            "warning: no mass excess for A=208 Z=82 (target) in Mexcess.WS4; 0.0 used\r\n"
            "warning: no mass excess for A=256 Z=102 (compound nucleus) in Mexcess.WS4; 0.0 used\r\n");

  const Result partial = q_value_with("48 20 -44.2 0\n208 82 -21.7 0\n", 48, 20, 208, 82);
  EXPECT_EQ(partial.Q, -44.2 + -21.7);
  EXPECT_EQ(partial.err, "warning: no mass excess for A=256 Z=102 (compound nucleus) in Mexcess.WS4; 0.0 used\r\n");

  const Result reference = q_value_with("41 20 -35.1 0\n", 41, 20, 247, 97, QSystem::reference);
  EXPECT_EQ(reference.err,
            "warning: no mass excess for A=247 Z=97 (target of the reference system) in Mexcess.WS4; 0.0 used\r\n"
            "warning: no mass excess for A=288 Z=117 (compound nucleus of the reference system) in Mexcess.WS4; "
            "0.0 used\r\n");
}

TEST(QValue, TableDefectsEndTheRun) {
  const struct {
    const char* table;
    int status;
  } cases[] = {
      {"A Z excess\n48 20 -44.2 0\n", 59},
      {"48 20 -44.2 0\n\n", 24},            // empty line after the last record
      {"48 20 -44.2 0\n208 82 -21.7", 24},  // short last record
  };
  for (const auto& c : cases) {
    const Result r = q_value_with(c.table, 208, 82, 208, 82);
    EXPECT_EQ(r.status, c.status) << c.table;
    EXPECT_TRUE(r.err.find("unit 1, file /") != std::string::npos) << r.err;
    EXPECT_TRUE(r.err.find("Mexcess.WS4\r\n") != std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace nucdata
