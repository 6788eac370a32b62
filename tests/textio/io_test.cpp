#include "textio/io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "support/scratch.hpp"

namespace textio {
namespace {

using testing_support::records;
using testing_support::Scratch;

class IoTest : public ::testing::Test {
 protected:
  // Runs body with a fresh Io; returns the status it ended with (-1: it did not end).
  template <class Body>
  int with_io(Body body, std::string_view input = {}) {
    console_ = scratch_.call(body, input);
    return console_.status;
  }

  Scratch scratch_;
  testing_support::Outcome console_;
};

TEST_F(IoTest, EndOfFileTestComparesPositionWithSize) {
  const struct {
    std::string_view table;
    int records_before_end;  // reads after which the test turns true; -1: a read fails first
  } cases[] = {
      {"", 0},
      {"1 2 3 4\r\n", 1},
      {"1 2 3 4", 1},
      {"1 2 3 4\n5 6 7 8\n", 2},
      {"1 2\n3 4\n5 6 7 8", 2},
      {"1 2 3 4\r\n\r\n", -1},
      {"1 2 3 4\n\n\n", -1},
  };
  for (const auto& c : cases) {
    scratch_.write("table", c.table);
    int reads = 0;
    const int status = with_io([&](Io& io) {
      io.open(2, "table");
      std::array<double, 4> items{};
      while (!io.at_end(2)) {
        io.read_list(2, items);
        ++reads;
      }
      io.stop();
    });
    if (c.records_before_end < 0) {
      EXPECT_EQ(status, 24) << c.table;
      EXPECT_EQ(console_.first_error_line(),
                "forrtl: severe (24): end-of-file during read, unit 2, file " + scratch_.path_of("table") + "\r\n");
    } else {
      EXPECT_EQ(status, 0) << c.table;
      EXPECT_EQ(reads, c.records_before_end) << c.table;
    }
  }
}

TEST_F(IoTest, OpenCreatesMissingFilesAndKeepsUnwrittenOnes) {
  scratch_.write("kept", "old content\n");
  EXPECT_EQ(with_io([](Io& io) {
              io.open(2, "missing");
              io.open(3, "kept");
              EXPECT_TRUE(io.at_end(2));
              EXPECT_FALSE(io.at_end(3));
              io.stop();
            }),
            0);
  EXPECT_TRUE(std::filesystem::exists(scratch_ / "missing"));
  EXPECT_EQ(scratch_.read("missing"), "");
  EXPECT_EQ(scratch_.read("kept"), "old content\n");
}

TEST_F(IoTest, FirstRecordWrittenCutsTheOldContent) {
  scratch_.write("fusion.dat", std::string(5000, 'x'));
  EXPECT_EQ(with_io([](Io& io) {
              io.open(3, "fusion.dat");
              io.write_list(3, {"first"});
              io.write_list(3, {"second"});
              io.stop();
            }),
            0);
  EXPECT_EQ(scratch_.read("fusion.dat"), records({" first", " second"}));
}

TEST_F(IoTest, RewindReadsFromTheFirstRecordAgain) {
  scratch_.write("table", "1 2\n3 4\n");
  EXPECT_EQ(with_io([](Io& io) {
              io.open(1, "table");
              std::array<double, 2> items{};
              io.read_list(1, items);
              io.read_list(1, items);
              EXPECT_TRUE(io.at_end(1));
              io.rewind(1);
              EXPECT_FALSE(io.at_end(1));
              io.read_list(1, items);
              EXPECT_EQ(items, (std::array<double, 2>{1, 2}));
              io.close(1);
              io.open(1, "table");
              io.read_list(1, items);
              io.read_list(1, items);
              EXPECT_EQ(items, (std::array<double, 2>{3, 4}));
              io.stop();
            }),
            0);
}

TEST_F(IoTest, ConsoleRecordsEndInCarriageReturnLineFeed) {
  EXPECT_EQ(with_io(
                [](Io& io) {
                  io.write_list(kConsoleOutput, {"INPUT REACTION: A1, Z1, A2, Z2"});
                  std::array<double, 4> reply{};
                  io.read_list(kConsoleInput, reply);
                  EXPECT_EQ(reply, (std::array<double, 4>{48, 20, 208, 82}));
                  io.stop();
                },
                "48,20,\n208 82\n"),
            0);
  EXPECT_EQ(console_.out, " INPUT REACTION: A1, Z1, A2, Z2\r\n");
  EXPECT_EQ(console_.err, "");
}

TEST_F(IoTest, FailuresNameTheUnitAndFileAndKeepEarlierRecords) {
  const struct {
    std::string_view input;
    int status;
    std::string_view line;
  } cases[] = {
      {"", 24, "forrtl: severe (24): end-of-file during read, unit -4, file CONIN$\r\n"},
      {"48 20 208", 24, "forrtl: severe (24): end-of-file during read, unit -4, file CONIN$\r\n"},
      {"48 Ca 208 82", 59, "forrtl: severe (59): list-directed I/O syntax error, unit -4, file CONIN$\r\n"},
  };
  for (const auto& c : cases) {
    const int status = with_io(
        [](Io& io) {
          io.open(3, "fusion.dat");
          io.write_list(3, {"header"});
          io.write_list(kConsoleOutput, {"prompt"});
          std::array<double, 4> reply{};
          io.read_list(kConsoleInput, reply);
          io.stop();
        },
        c.input);
    EXPECT_EQ(status, c.status) << c.input;
    EXPECT_EQ(console_.first_error_line(), c.line) << c.input;
    EXPECT_EQ(scratch_.read("fusion.dat"), records({" header"}));
    EXPECT_EQ(console_.out, records({" prompt"}));
  }
}

TEST_F(IoTest, WriteToReadOnlyFileFails) {
  scratch_.write("fusion.dat", "old\n");
  ::chmod((scratch_ / "fusion.dat").c_str(), 0444);
  if (::geteuid() == 0) GTEST_SKIP() << "root can write to any file; the read-only fallback is not taken";
  EXPECT_EQ(with_io([](Io& io) {
              io.open(3, "fusion.dat");
              io.write_list(3, {"header"});
              io.stop();
            }),
            47);
  EXPECT_EQ(console_.first_error_line(),
            "forrtl: severe (47): write to READONLY file, unit 3, file " + scratch_.path_of("fusion.dat") + "\r\n");
  EXPECT_EQ(scratch_.read("fusion.dat"), "old\n");
}

}  // namespace
}  // namespace textio
