// The list-directed reader against the C library's strtod on random number
// texts: digit strings of every length, exponents near and beyond the range
// of a double, exact midpoints between neighbouring doubles and texts just
// off them, subnormals, the words for infinity and not-a-number, and strings
// that are no number at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "support/differential.hpp"
#include "textio/list_input.hpp"

namespace textio {
namespace {

using testing_support::Draws;
using Status = RecordReader::Status;

static_assert(std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits,
              "a midpoint between two doubles must be exact in long double");

struct Expected {
  bool accepted = false;
  double value = 0.0;
};

// The C library reads E exponents only; D and Q are the reader's own letters
// for the same thing. A text is a number when strtod takes all of it.
Expected from_strtod(const std::string& text) {
  std::string c_text = text;
  for (char& c : c_text) {
    if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') c = 'e';
  }
  char* end = nullptr;
  const double value = std::strtod(c_text.c_str(), &end);
  return {!c_text.empty() && end == c_text.data() + c_text.size(), value};
}

// Bit for bit, the sign of zero included; any not-a-number with the same sign
// matches, as the payload is never shown.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Digits with a point before the digit numbered point_at, if there is one.
std::string digits(Draws& draws, std::int64_t count, std::int64_t point_at = -1) {
  std::string text;
  for (std::int64_t k = 0; k <= count; ++k) {
    if (k == point_at) text.push_back('.');
    if (k < count) text.push_back(static_cast<char>('0' + draws.between(0, 9)));
  }
  return text;
}

std::string sign(Draws& draws) {
  const char* const signs[] = {"", "", "-", "+"};
  return draws.pick(signs);
}

// Digits with the point anywhere or nowhere and an exponent of any letter,
// sign and length, often just past what one exact operation handles.
std::string decimal_text(Draws& draws) {
  const std::int64_t length = draws.chance(0.95) ? draws.between(1, 25) : draws.between(26, 800);
  std::string text = sign(draws);
  if (draws.chance(0.3)) text.append(static_cast<std::size_t>(draws.between(1, 30)), '0');
  text += digits(draws, length, draws.chance(0.7) ? draws.between(0, length) : -1);
  if (draws.chance(0.6)) {
    const char* const letters[] = {"e", "E", "d", "D", "q", "Q"};
    const std::int64_t exponent = draws.chance(0.7) ? draws.between(-40, 40) : draws.between(-400, 400);
    text += draws.pick(letters);
    text += exponent < 0 ? "-" : draws.chance(0.5) ? "+" : "";
    if (draws.chance(0.1)) text.append(static_cast<std::size_t>(draws.between(1, 3)), '0');
    text += draws.chance(0.01) ? digits(draws, draws.between(6, 26)) : std::to_string(std::abs(exponent));
  }
  return text;
}

// Any positive finite double: a sixth subnormal, a sixth in the top binade,
// a third of everyday size and a third anywhere.
double random_double(Draws& draws) {
  const std::uint64_t fraction = draws.bits() & ((std::uint64_t{1} << 52) - 1);
  std::int64_t biased_exponent = 0;
  switch (draws.between(0, 5)) {
    case 0: biased_exponent = 0; break;
    case 1: biased_exponent = 2046; break;
    case 2:
    case 3: biased_exponent = draws.between(1023 - 70, 1023 + 70); break;
    default: biased_exponent = draws.between(1, 2046); break;
  }
  return std::bit_cast<double>(static_cast<std::uint64_t>(biased_exponent) << 52 | fraction);
}

// A double as the C library and to_chars write it, with any exponent letter.
std::string printed_double(Draws& draws) {
  const double value = random_double(draws);
  char buffer[1200];
  int length = 0;
  switch (draws.between(0, 2)) {
    case 0: length = static_cast<int>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer); break;
    case 1: length = std::snprintf(buffer, sizeof buffer, "%.*e", static_cast<int>(draws.between(0, 25)), value); break;
    default:
      length = std::snprintf(buffer, sizeof buffer, "%.*g", static_cast<int>(draws.between(1, 40)), value);
      break;
  }
  std::string text(buffer, static_cast<std::size_t>(length));
  if (const auto e = text.find('e'); e != std::string::npos && draws.chance(0.5)) {
    text[e] = draws.chance(0.5) ? 'D' : 'q';
  }
  return sign(draws) + text;
}

// The exact decimal of the midpoint between a double and the next one up,
// which rounds to the even of the two, or that text nudged just below or
// above it. The midpoint above the largest double rounds to infinity.
std::string near_midpoint(Draws& draws) {
  const double low = draws.chance(0.02) ? DBL_MAX : random_double(draws);
  const int exponent = low < DBL_MIN ? DBL_MIN_EXP - DBL_MANT_DIG : std::ilogb(low) - (DBL_MANT_DIG - 1);
  const long double midpoint = static_cast<long double>(low) + std::ldexp(0.5L, exponent);
  // Its last bit is worth 2^(exponent - 1): as many decimals after the point,
  // and one more for a power of ten misjudged by log10.
  const int decimal_exponent = static_cast<int>(std::floor(std::log10(midpoint)));
  const int precision = decimal_exponent + std::max(0, 1 - exponent) + 1;
  char buffer[1200];
  std::snprintf(buffer, sizeof buffer, "%.*Le", precision, midpoint);
  const std::string text = buffer;
  const auto e = text.find('e');
  std::string mantissa = text.substr(0, e);
  mantissa.erase(mantissa.find_last_not_of('0') + 1);
  const auto nudge = static_cast<std::size_t>(draws.between(1, 30));
  switch (draws.between(0, 2)) {
    case 0: break;
    case 1: --mantissa[mantissa.find_last_of("123456789")], mantissa += std::string(nudge, '9'); break;
    default: mantissa += std::string(nudge, '0') + "1"; break;
  }
  return sign(draws) + mantissa + text.substr(e);
}

std::string word(Draws& draws) {
  const char* const words[] = {"inf", "infinity", "nan", "nan()", "nan(0x7ff_Ab9)", "infinit", "nana", "in"};
  std::string text = draws.pick(words);
  for (char& c : text) {
    if (draws.chance(0.3) && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return sign(draws) + text;
}

// Short strings of the characters numbers are made of, mostly no number.
std::string jumble(Draws& draws) {
  const char* const pieces[] = {"0", "1", "5", "9", ".", "+", "-", "e", "E", "d", "q", "Q", "7", "00", "i", "n", "f"};
  std::string text;
  for (std::int64_t k = draws.between(1, 10); k > 0; --k) text += draws.pick(pieces);
  return text;
}

std::string random_text(Draws& draws) {
  switch (draws.between(0, 9)) {
    case 0:
    case 1:
    case 2: return decimal_text(draws);
    case 3:
    case 4: return printed_double(draws);
    case 5:
    case 6: return near_midpoint(draws);
    case 7: return word(draws);
    default: return jumble(draws);
  }
}

// One statement: values spread over records by every kind of separator,
// ending with its last record.
std::string statement(Draws& draws, const std::vector<std::string>& values) {
  const char* const separators[] = {" ", "  ", "\t", ",", " , ", ",\t", "\n", "\r\n", " \n\n "};
  std::string text;
  for (const auto& value : values) {
    if (!text.empty()) text += draws.pick(separators);
    text += value;
  }
  return text + (draws.chance(0.5) ? "\n" : "\r\n");
}

struct Reading {
  std::string how;
  Status status;
  std::vector<double> items;
};

// The statement read from memory and, now and then, through a descriptor in
// a few dozen loads or fewer, so that values straddle loads at any byte.
std::vector<Reading> read_statement(Draws& draws, const std::string& text, std::size_t count, std::FILE* file) {
  std::vector<Reading> readings;
  std::vector<double> items(count, -7.0);
  RecordReader from_memory(text);
  readings.push_back({"from memory", from_memory.read_list(items), items});
  if (!draws.chance(0.25)) return readings;

  const int fd = ::fileno(file);
  EXPECT_EQ(::ftruncate(fd, 0), 0);
  EXPECT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  ::lseek(fd, 0, SEEK_SET);
  const std::size_t load = 1 + text.size() / static_cast<std::size_t>(draws.between(1, 40));
  std::fill(items.begin(), items.end(), -7.0);
  RecordReader from_file(fd, load);
  readings.push_back({"in loads of " + std::to_string(load) + " bytes", from_file.read_list(items), items});
  return readings;
}

std::string shown(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string shown(bool accepted, double value) { return accepted ? shown(value) : "no number"; }

TEST(ListInputDifferential, AgreesWithStrtodOnRandomTexts) {
  Draws draws(0x5eed'0001);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  int failures = 0;
  const auto report = [&](const std::string& what) {
    if (++failures <= 10) ADD_FAILURE() << what;
  };
  std::vector<std::string> texts;
  std::vector<double> values;
  std::size_t statement_size = 1;
  int accepted = 0;

  for (int n = 0; n < testing_support::kDraws; ++n) {
    const std::string text = random_text(draws);
    const Expected expected = from_strtod(text);
    double value = -7.0;
    const bool parsed = parse_number(text, value);
    if (parsed != expected.accepted || (parsed && !same(value, expected.value))) {
      report("\"" + text + "\": parse_number gives " + shown(parsed, value) + ", strtod " +
             shown(expected.accepted, expected.value));
    }
    if (!expected.accepted) {
      // A field that is no number ends the statement as a syntax error,
      // whichever path the reader takes it by.
      if (draws.chance(0.1)) {
        for (const auto& r : read_statement(draws, statement(draws, {"1.5", text, "2"}), 3, file)) {
          if (r.status != Status::syntax_error || r.items[0] != 1.5)
            report("\"" + text + "\" in a record is read " + r.how);
        }
      }
      continue;
    }
    ++accepted;
    texts.push_back(text);
    values.push_back(expected.value);
    if (texts.size() < statement_size) continue;
    const std::string record = statement(draws, texts);
    for (const auto& r : read_statement(draws, record, texts.size(), file)) {
      if (r.status != Status::ok) report("\"" + record + "\" fails " + r.how);
      for (std::size_t k = 0; r.status == Status::ok && k < texts.size(); ++k) {
        if (!same(r.items[k], values[k])) {
          report("\"" + texts[k] + "\" in a record read " + r.how + " gives " + shown(r.items[k]) + ", strtod " +
                 shown(values[k]));
        }
      }
    }
    texts.clear();
    values.clear();
    statement_size = static_cast<std::size_t>(draws.between(1, 40));
  }
  std::fclose(file);
  EXPECT_EQ(failures, 0);
  // The draws must not have drifted into texts that are mostly rejected.
  EXPECT_GT(accepted, testing_support::kDraws / 2);
}

}  // namespace
}  // namespace textio
