#include "textio/list_input.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace textio {
namespace {

using Status = RecordReader::Status;
constexpr double kUnchanged = -7.0;

// Reads one statement of items.size() values, starting from kUnchanged.
std::vector<double> read_one(std::string_view text, std::size_t n, Status expected = Status::ok) {
  RecordReader reader(text);
  std::vector<double> items(n, kUnchanged);
  EXPECT_EQ(reader.read_list(items), expected) << "text: " << text;
  return items;
}

TEST(ListInput, ReadsEveryFormOfValueAndSeparator) {
  const double U = kUnchanged;
  const struct {
    std::string_view text;
    std::vector<double> expected;
  } cases[] = {
      {"48 20 208 82", {48, 20, 208, 82}},
      {"48,20,208,82", {48, 20, 208, 82}},
      {"48, 20,208 ,82", {48, 20, 208, 82}},
      {"48\n20\n208\n82\n", {48, 20, 208, 82}},
      {"\t48\t20 ,\t208\t82", {48, 20, 208, 82}},
      {"48 20\r\n208 82\r\n", {48, 20, 208, 82}},
      {"\n\n  \n48 20 208 82", {48, 20, 208, 82}},  // empty records are passed over
      {"48 20 208 82 99 100", {48, 20, 208, 82}},   // the rest of the record is lost
      {"4*1.5", {1.5, 1.5, 1.5, 1.5}},
      {"2*,7 8", {U, U, 7, 8}},  // r* : r nulls
      {"2* 7 8", {U, U, 7, 8}},
      {"1 2*3 4", {1, 3, 3, 4}},
      {"9*2", {2, 2, 2, 2}},        // more copies than items
      {"1 2 / 3 4", {1, 2, U, U}},  // slash ends the statement
      {"1,2/", {1, 2, U, U}},
      {"/", {U, U, U, U}},
      {",5 6 7", {U, 5, 6, 7}},  // comma at the start: null
      {"1,,3 4", {1, U, 3, 4}},
      {"1, ,3 4", {1, U, 3, 4}},
      {"1,\n,3 4", {1, U, 3, 4}},
      {"1,2,\n3,4", {1, 2, 3, 4}},  // end of record after a comma is no null
      {"1.5e2 -2.5E-1 +3d1 4Q0", {150, -0.25, 30, 4}},
      {"1.d+2 .5 5. -.25e0", {100, 0.5, 5, -0.25}},
      {"7.0q-1 1D0 2e0 3", {0.7, 1, 2, 3}},
      {"48.0 20.0 208.0 82.0", {48, 20, 208, 82}},
      {"0.1 0.2 0.3 1e-320", {0.1, 0.2, 0.3, 1e-320}},
      {"1e999 -1e999 1e-999 -0",
       {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 0.0, -0.0}},
  };
  for (const auto& c : cases) {
    const auto items = read_one(c.text, c.expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i], c.expected[i]) << "text: \"" << c.text << "\" item " << i;
    }
  }
}

TEST(ListInput, AcceptsWordsForInfinityAndNotANumber) {
  const auto items = read_one("Infinity -inf NaN +INF", 4);
  EXPECT_EQ(items[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(items[1], -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(items[2]));
  EXPECT_EQ(items[3], std::numeric_limits<double>::infinity());
}

TEST(ListInput, RejectsFieldsThatAreNotNumbers) {
  using namespace std::string_view_literals;
  for (const std::string_view text :
       {"Ca 20 208 82"sv, "48 20 208 x"sv, "1.2.5 0 0 0"sv, "1+-2 0 0 0"sv, "1e 0 0 0"sv, "e5 0 0 0"sv, "+ 1 2 3"sv,
        ". 1 2 3"sv, "0*5 1 2 3"sv, "*5 1 2 3"sv, "-2*5 1 2 3"sv, "1e5.0 1 2 3"sv, "Inferno 1 2 3"sv, "1\0 2 3 4"sv}) {
    read_one(text, 4, Status::syntax_error);
  }
}

TEST(ListInput, RunsOutOfRecords) {
  for (const std::string_view text : {"", "\n\n", "1 2 3", "1 2 3\n", "1 2\r\n3\r\n"}) {
    read_one(text, 4, Status::end_of_file);
  }
}

TEST(ListInput, EachStatementStartsWithTheNextRecord) {
  RecordReader reader("1 2 3 4 5\n6 7 8 9\n10\n");
  std::vector<double> items(4);
  ASSERT_EQ(reader.read_list(items), Status::ok);
  EXPECT_EQ(items, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(reader.position(), 10u);
  ASSERT_EQ(reader.read_list(items), Status::ok);
  EXPECT_EQ(items, (std::vector<double>{6, 7, 8, 9}));
  EXPECT_EQ(reader.read_list(items), Status::end_of_file);
}

TEST(ListInput, NineValuesAcrossRecordsAndTheLastRecordWithoutLineFeed) {
  RecordReader reader("1 2 3 4 5\r\n6 7 8 9\r\n10 20 30 40 50 60 70 80 90 100\r\n1 2 3 4 5 6 7 8 9");
  std::vector<double> items(9);
  ASSERT_EQ(reader.read_list(items), Status::ok);
  EXPECT_EQ(items, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  ASSERT_EQ(reader.read_list(items), Status::ok);
  EXPECT_EQ(items, (std::vector<double>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
  EXPECT_FALSE(reader.met_end());
  ASSERT_EQ(reader.read_list(items), Status::ok);
  EXPECT_TRUE(reader.met_end());
}

TEST(ParseNumber, ConvertsToTheNearestDouble) {
  double value = 0;
  ASSERT_TRUE(parse_number("0.926", value));
  EXPECT_EQ(value, 0.926);
  ASSERT_TRUE(parse_number("2.2250738585072011e-308", value));
  EXPECT_EQ(value, 2.2250738585072011e-308);
  ASSERT_TRUE(parse_number("9007199254740993", value));  // halfway: ties to even
  EXPECT_EQ(value, 9007199254740992.0);
  ASSERT_TRUE(parse_number("-12.5D+1", value));
  EXPECT_EQ(value, -125.0);
}

TEST(ListInput, QuickAndGeneralConversionsAgreeWithTheCLibrary) {
  // Around the limits of the one-operation conversion: 2^53, 19 and 20 digits,
  // powers of ten beyond 22, long exponents, D and Q exponents.
  const std::string_view texts[] = {
      "9007199254740992",
      "9007199254740993",
      "9007199254740995",
      "1234567890123456789",
      "12345678901234567890",
      "0.1234567890123456789",
      "1e22",
      "1e23",
      "123e-22",
      "123e-23",
      "4.9406564584124654e-324",
      "1.7976931348623157e308",
      "1e0308",
      "1e-0330",
      "17976931348623158e292",
      "0000000000000000000000000048.0",
      "2.5D-3",
      "7q2",
      "0.000000000000000000000000001",
  };
  for (const auto text : texts) {
    std::string with_e(text);
    for (char& c : with_e) {
      if (c == 'D' || c == 'q') c = 'e';
    }
    std::vector<double> items(2, kUnchanged);
    const std::string record = std::string(text) + " " + std::string(text);
    RecordReader reader(record);
    ASSERT_EQ(reader.read_list(items), Status::ok) << text;
    EXPECT_EQ(items[0], std::strtod(with_e.c_str(), nullptr)) << text;
    EXPECT_EQ(items[1], items[0]) << text;
  }
}

TEST(ListInput, ValuesAcrossBufferLoads) {
  // Through a pipe of small buffer loads every value straddles a load boundary
  // somewhere; the result must not depend on where.
  const std::string text = "  48 , 20.0e0\t208\r\n 8.2D1 12.345 -174.25 4*0.5\n";
  for (std::size_t capacity = 1; capacity <= 17; ++capacity) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    RecordReader reader(fds[0], capacity);
    std::vector<double> items(10);
    EXPECT_EQ(reader.read_list(items), Status::ok) << "capacity " << capacity;
    EXPECT_EQ(items, (std::vector<double>{48, 20, 208, 82, 12.345, -174.25, 0.5, 0.5, 0.5, 0.5}))
        << "capacity " << capacity;
    ::close(fds[0]);
  }
}

}  // namespace
}  // namespace textio
