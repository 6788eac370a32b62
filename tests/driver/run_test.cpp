// The whole program, run in a scratch folder with small tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace {

using testing_support::Outcome;
using testing_support::read_file;
using testing_support::records;
using testing_support::Scratch;

constexpr std::string_view kBarrierTable =
    "  16   8 208  82   11.500   75.800   -4.200   9.000   60.000\n"
    " 208  82  48  20   12.345  174.000   -4.500   0.000  170.000\n"
    "  48  20 208  82   99.000   99.000   -9.000   0.000    0.000\n"  // a later duplicate: never used
    "  40  18  58  28   10.800   97.500    3.900   8.000   90.000\n"
    "  58  28  58  28   10.900  100.000    4.000   8.000   99.500\n"
    "  64  28 208  82   12.000  236.000    4.300   8.000  236.000";
constexpr std::string_view kMassTable =
    "16 8 -4.737 0\n208 82 -21.749 0\n224 90 16.3 0\n48 20 -44.214 0\n256 102 87.82 0\n41 20 -35.138 0\n"
    "249 102 77.8 0\n40 18 -35.04 0\n58 28 -60.23 0\n98 46 -75.3 0\n116 56 -68.1 0\n59 28 -61.15 0";

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("ETF2_SkM.txt", kBarrierTable);
    dir_.write("Mexcess.WS4", kMassTable);
  }
  Scratch dir_;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const auto end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST_F(RunTest, MatchesTheGoldenRecordsOfOneReaction) {
  const Outcome run = dir_.run("48 20 208 82\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string golden = GOLDEN_DIR "/48Ca_208Pb/";
  EXPECT_EQ(run.out, read_file(golden + "console.txt"));
  EXPECT_EQ(dir_.read("output.dat"), read_file(golden + "output.dat"));
  EXPECT_EQ(dir_.read("fusion.dat"), read_file(golden + "fusion.dat"));
  EXPECT_EQ(dir_.read("D.dat"), read_file(golden + "D.dat"));
  EXPECT_EQ(dir_.read("ETF2_SkM.txt"), kBarrierTable);
}

TEST_F(RunTest, EveryReplyFormGivesTheSameRun) {
  const Outcome reference = dir_.run("48 20 208 82\n");
  const std::string fusion = dir_.read("fusion.dat");
  for (const std::string_view reply :
       {"48,20,208,82\n", "48, 20,208 ,82\n", "48\n20\n208\n82\n", "  48\t20 208 82 17 3\n", "48 20 208 82"}) {
    const Outcome run = dir_.run(reply);
    EXPECT_EQ(run.status, 0) << reply;
    EXPECT_EQ(run.out, reference.out) << reply;
    EXPECT_EQ(dir_.read("fusion.dat"), fusion) << reply;
  }
}

TEST_F(RunTest, HeaderRecordOpensEveryOutput) {
  dir_.write("fusion.dat", std::string(100000, '#'));
  dir_.write("output.dat", std::string(100000, '#'));
  const Outcome run = dir_.run("48 20 208 82\n");
  const std::string header = "     48 Ca +     208 Pb   Quenrik-4";
  ASSERT_EQ(header.size(), 35u);
  EXPECT_EQ(lines_of(run.out)[0], " INPUT REACTION: A1, Z1, A2, Z2");
  EXPECT_EQ(lines_of(run.out)[1], header);
  EXPECT_TRUE(dir_.read("fusion.dat").starts_with(header + "\r\n ===="));
  EXPECT_TRUE(dir_.read("output.dat").starts_with(header + "\r\n B0, R0"));
  EXPECT_FALSE(contains(dir_.read("fusion.dat"), "#"));
  EXPECT_FALSE(contains(dir_.read("output.dat"), "#"));

  const Outcome light = dir_.run("1 1.9 1 1\n");  // no parameters: answered below
  EXPECT_EQ(lines_of(light.out)[1], "      1 H  +       1 H    Quenrik-4");
  const Outcome fractional = dir_.run("47.9 20.7 208 82\n");
  EXPECT_EQ(lines_of(fractional.out)[1], "     47 Ca +     208 Pb   Quenrik-4");
}

TEST_F(RunTest, FindsTheSystemInEitherOrderAndOnlyItsFirstRecord) {
  for (const std::string_view reply : {"48 20 208 82\n", "208 82 48 20\n"}) {
    const Outcome run = dir_.run(reply);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(lines_of(run.out)[2], " B0, R0, hw, Bcap=  174.000   12.345    4.500    4.000") << reply;
  }
}

TEST_F(RunTest, AsksForTheParametersOfAnUnknownSystem) {
  const Outcome run = dir_.run("50 22 208 82\n12.1 180.5 -4.7 6\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto console = lines_of(run.out);
  EXPECT_EQ(console[2], " The barrier parameters for this system are not available!");
  EXPECT_EQ(console[3], " Input R0, B0, hw0, Bcap");
  EXPECT_EQ(console[4], " B0, R0, hw, Bcap=  180.500   12.100   -4.700    6.000");
  EXPECT_EQ(lines_of(dir_.read("output.dat"))[1], console[4]);
  EXPECT_FALSE(contains(dir_.read("output.dat"), "available"));
}

TEST_F(RunTest, ShallowPocketThenUnavailableDialogue) {
  // 58Ni + 58Ni has Bcap = 0.5; answering the pocket prompt with B0 = 0 brings the second prompt.
  const Outcome run = dir_.run("58 28 58 28\n0 10.9 4.0 0.5\n11.2 101.5 4.1 3.2\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto console = lines_of(run.out);
  EXPECT_EQ(console[2], " Capture pocket too shallow! ");
  EXPECT_EQ(console[3], " Input B0, R0, hw0, Bcap");
  EXPECT_EQ(console[4], " The barrier parameters for this system are not available!");
  EXPECT_EQ(console[5], " Input R0, B0, hw0, Bcap");
  EXPECT_EQ(console[6], " B0, R0, hw, Bcap=  101.500   11.200    4.100    3.200");

  // The reply to the pocket prompt goes to B0, R0, hw0, Bcap in that order; nulls keep the table's values.
  const Outcome nulls = dir_.run("58 28 58 28\n,,-3.5,2\n");
  ASSERT_EQ(nulls.status, 0) << nulls.err;
  EXPECT_EQ(lines_of(nulls.out)[4], " B0, R0, hw, Bcap=  100.000   10.900   -3.500    2.000");
}

TEST_F(RunTest, ReferenceSystemRecordsOnlyWhereNeeded) {
  const Outcome magic = dir_.run("48 20 208 82\n");
  EXPECT_TRUE(contains(magic.out, " The reference system is:      41     20.     208     82.\r\n"));
  EXPECT_TRUE(contains(dir_.read("output.dat"), " Q0="));

  const Outcome plain = dir_.run("40 18 58 28\n");  // N = 22 and 30, A at or below Aref + 3
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(contains(plain.out, "reference"));
  EXPECT_FALSE(contains(plain.out, "Q0="));
  const auto summary = lines_of(dir_.read("output.dat"));
  ASSERT_EQ(summary.size(), 8u);  // header and 7 labelled records
  EXPECT_EQ(summary[3], " Q-value=     -19.970");
}

TEST_F(RunTest, BadRepliesEndTheRunWithTheirMessage) {
  dir_.write("fusion.dat", "old fusion\n");
  const struct {
    std::string_view reply;
    int status;
    std::string_view line;
  } cases[] = {
      {"48 Ca 208 82\n", 59, "forrtl: severe (59): list-directed I/O syntax error, unit -4, file CONIN$\r\n"},
      {"", 24, "forrtl: severe (24): end-of-file during read, unit -4, file CONIN$\r\n"},
      {"48 20 208\n", 24, "forrtl: severe (24): end-of-file during read, unit -4, file CONIN$\r\n"},
      {"50 22 208 82\n", 24, "forrtl: severe (24): end-of-file during read, unit -4, file CONIN$\r\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = dir_.run(c.reply);
    EXPECT_EQ(run.status, c.status) << c.reply;
    EXPECT_EQ(run.first_error_line(), c.line) << c.reply;
    EXPECT_TRUE(run.out.starts_with(" INPUT REACTION: A1, Z1, A2, Z2\r\n"));
  }
  // The last run failed at the barrier dialogue, after its header record.
  EXPECT_EQ(dir_.read("D.dat"), "");
  EXPECT_EQ(dir_.read("fusion.dat"), records({"     50 Ti +     208 Pb   Quenrik-4"}));
}

TEST_F(RunTest, EmptyFolderCreatesEmptyTables) {
  Scratch empty;
  const Outcome run = empty.run("48 20 208 82\n12.3 174 4.5 4\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(empty.read("ETF2_SkM.txt"), "");
  EXPECT_EQ(empty.read("Mexcess.WS4"), "");
  EXPECT_TRUE(contains(run.out, " The barrier parameters for this system are not available!\r\n"));
  EXPECT_TRUE(contains(run.out, " Q-value=       0.000\r\n"));
  EXPECT_TRUE(run.err.starts_with("warning: no mass excess for A=48 Z=20 (projectile) in Mexcess.WS4; 0.0 used\r\n"));
}

TEST_F(RunTest, TableDefectsEndTheRun) {
  const struct {
    std::string_view table;
    int status;
  } cases[] = {
      {"A1 Z1 A2 Z2 R0 B0 hw0 x Vcap\n48 20 208 82 12 174 4 0 170\n", 59},
      {"16 8 208 82 11.5 75.8 4.2 9 60\n\n", 24},                    // empty line after the last record
      {"16 8 208 82 11.5 75.8 4.2 9 60\n58 28 58 28 10 100 4", 24},  // short last record
  };
  for (const auto& c : cases) {
    dir_.write("ETF2_SkM.txt", c.table);
    const Outcome run = dir_.run("48 20 208 82\n");
    EXPECT_EQ(run.status, c.status) << c.table;
    EXPECT_TRUE(run.first_error_line().ends_with(", unit 2, file " + (dir_ / "ETF2_SkM.txt").string() + "\r\n"))
        << run.err;
    EXPECT_EQ(lines_of(dir_.read("fusion.dat"))[0], "     48 Ca +     208 Pb   Quenrik-4");
  }
  // Nothing after the first match is read: a defect there is harmless.
  dir_.write("ETF2_SkM.txt", "48 20 208 82 12.345 174 4.5 0 170\nnot numbers at all\n\n");
  EXPECT_EQ(dir_.run("48 20 208 82\n").status, 0);
}

TEST_F(RunTest, ReactionsOutsideTheBuiltInTablesAreRefused) {
  dir_.write("fusion.dat", "old fusion\n");
  const struct {
    std::string_view reply;
    std::string_view line;
  } cases[] = {
      {"48 120 208 82\n", "quenrik4: charge number Z1 = 120 is outside the element table (1 to 110)\r\n"},
      {"48 20 208 0.5\n", "quenrik4: charge number Z2 = 0.5 is outside the element table (1 to 110)\r\n"},
      {"48 20 208 nan\n", "quenrik4: charge number Z2 = nan is outside the element table (1 to 110)\r\n"},
      {"40000 20 208 82\n", "quenrik4: mass number A1 = 40000 does not fit a 16-bit integer (-32768 to 32767)\r\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = dir_.run(c.reply);
    EXPECT_EQ(run.status, 2) << c.reply;
    EXPECT_EQ(run.err, c.line);
    EXPECT_EQ(dir_.read("fusion.dat"), "old fusion\n");
  }
}

}  // namespace
