// Records far longer than the read buffer, and bytes that are no text at all.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fixture.hpp"

namespace faults {
namespace {

using testing_support::Outcome;

constexpr std::size_t kBuffer = std::size_t{1} << 16;  // the reader's buffer, for placing values across it
constexpr std::size_t kTenMegabytes = 10u << 20;

// Numbers and separators of every kind, until the text is `size` bytes long.
std::string numbers(std::size_t size) {
  constexpr std::string_view kPattern = " 1.5 -2.25e3,\t7 8d-2 , 4Q1 0.000001 65536";
  std::string text;
  text.reserve(size + kPattern.size());
  while (text.size() < size) text.append(kPattern);
  text.resize(size);
  text.back() = ' ';
  return text;
}

// The reaction's record with each value starting two bytes before a buffer
// boundary, blanks between: every value is split between two loads.
std::string record_across_loads() {
  constexpr std::string_view kValues[] = {"48", "20", "208", "82", "12.345", "174.0", "-4.5", "0", "170.0"};
  std::string text;
  std::size_t boundary = 0;
  for (const std::string_view value : kValues) {
    boundary += 17 * kBuffer;
    text.append(boundary - 2 - text.size(), ' ');
    text.append(value);
  }
  return text + "\n";
}

const std::string kReactionRecord(kBarrierTable.substr(0, kBarrierTable.size() - 1));

TEST_F(FaultTest, RecordsLongerThanTheReadBufferReadAsShortOnes) {
  const Records expected = undisturbed();
  const struct {
    const char* what;
    std::string barriers;
    std::string masses;
  } cases[] = {
      {"values spread over 10 MB, each across a buffer boundary", record_across_loads(), std::string(kMassTable)},
      {"the record's nine values followed by 10 MB of numbers", kReactionRecord + numbers(kTenMegabytes) + "\n",
       std::string(kMassTable)},
      {"a 10 MB record of another system before it",
       "1 2 3 4 5 6 7 8 9" + numbers(kTenMegabytes) + "\r\n" + std::string(kBarrierTable), std::string(kMassTable)},
      {"a table without any line feed", kReactionRecord + numbers(kTenMegabytes), std::string(kMassTable)},
      {"a mass table whose first record is 10 MB long", std::string(kBarrierTable),
       "48 20 -44.2 0" + numbers(kTenMegabytes) + "\n" + std::string(kMassTable.substr(14))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WorkDir work(c.barriers, c.masses);
    const Outcome outcome = work.run(kReaction);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const Records left = work.records_left(outcome);
    EXPECT_EQ(left.fusion, expected.fusion);
    EXPECT_EQ(left.distribution, expected.distribution);
    EXPECT_EQ(left.summary, expected.summary);
    EXPECT_EQ(left.console, expected.console);
  }
}

// A value may be 4096 characters long, no more, and the same holds whether it
// lies within one buffer load or across two: 48 written with leading zeros.
TEST_F(FaultTest, LongestValueIsTheSameWhereverItStands) {
  const Records expected = undisturbed();
  const struct {
    std::size_t length;
    std::size_t offset;
    int status;
  } cases[] = {
      {4096, 0, 0},
      {4096, kBuffer - 10, 0},
      {4097, 0, 59},
      {4097, kBuffer - 10, 59},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " characters at byte " << c.offset);
    const std::string value = std::string(c.length - 2, '0') + "48";
    const WorkDir work(std::string(c.offset, ' ') + value + std::string(kBarrierTable.substr(2)));
    const Outcome outcome = work.run(kReaction);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    if (c.status == 0) {
      EXPECT_EQ(work.records_left(outcome).summary, expected.summary);
    } else {
      EXPECT_EQ(outcome.first_error_line(),
                failure_line(59, "list-directed I/O syntax error", 2, work.path_of("ETF2_SkM.txt")));
    }
  }
}

TEST_F(FaultTest, NulBytesAndInvalidUtf8AreSyntaxErrors) {
  using namespace std::string_literals;
  const Records whole = undisturbed();
  const struct {
    const char* what;
    std::string barriers;
    std::string masses;
    std::string reply;
    int unit;
    const char* file;
    int summary_records;  // records in output.dat when the run ends
  } cases[] = {
      {"a NUL inside a number",
       "48 20 208 82 12.345 17\0"s
       "4.0 -4.5 0 170.0\n",
       std::string(kMassTable), std::string(kReaction), 2, "ETF2_SkM.txt", 1},
      {"a field of NULs", "\0\0\0 20 208 82 12.345 174.0 -4.5 0 170.0\n"s, std::string(kMassTable),
       std::string(kReaction), 2, "ETF2_SkM.txt", 1},
      {"bytes that are never UTF-8", "48 20 208 82 12.345 \xff\xfe -4.5 0 170.0\n", std::string(kMassTable),
       std::string(kReaction), 2, "ETF2_SkM.txt", 1},
      {"a truncated UTF-8 sequence", "48 20 208 82 \xc3 174.0 -4.5 0 170.0\n", std::string(kMassTable),
       std::string(kReaction), 2, "ETF2_SkM.txt", 1},
      {"a byte-order mark", "\xef\xbb\xbf" + std::string(kBarrierTable), std::string(kMassTable),
       std::string(kReaction), 2, "ETF2_SkM.txt", 1},
      {"full-width digits", "48 20 208 82 12.345 \xef\xbc\x91\xef\xbc\x97 -4.5 0 170.0\n", std::string(kMassTable),
       std::string(kReaction), 2, "ETF2_SkM.txt", 1},
      {"a NUL in the mass table", std::string(kBarrierTable), "48 20 -44.2\0 0\n208 82 -21.7 0\n"s,
       std::string(kReaction), 1, "Mexcess.WS4", 3},
      {"a NUL in the reply", std::string(kBarrierTable), std::string(kMassTable),
       "48 20 2\0"s
       "08 82\n",
       -4, "CONIN$", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WorkDir work(c.barriers, c.masses);
    const Outcome outcome = work.run(c.reply);
    EXPECT_EQ(outcome.status, 59) << outcome.err;
    const std::string file = c.unit < 0 ? std::string(c.file) : work.path_of(c.file);
    EXPECT_EQ(outcome.first_error_line(), failure_line(59, "list-directed I/O syntax error", c.unit, file));
    EXPECT_EQ(work.contents("output.dat"), first_records(whole.summary, c.summary_records));
  }
}

}  // namespace
}  // namespace faults
