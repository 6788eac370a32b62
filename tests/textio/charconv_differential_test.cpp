// The C library's conversions, which the WebAssembly build uses for lack of
// floating-point <charconv>, against <charconv> itself on random doubles:
// fixed with every precision in use, shortest round trip, and reading back.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "support/differential.hpp"
#include "textio/charconv.hpp"

namespace textio {
namespace {

using testing_support::Draws;

std::string text(std::to_chars_result r, char* first) {
  return r.ec == std::errc{} ? std::string(first, static_cast<std::size_t>(r.ptr - first)) : "(too long)";
}

// Random bits for any magnitude; a few digits at everyday magnitudes for the
// fields the program writes; now and then a special value.
double draw(Draws& draws) {
  const double inf = std::numeric_limits<double>::infinity();
  const double specials[] = {0.0, -0.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 5e-324, 1e23, 0.5, 2.5};
  switch (draws.between(0, 9)) {
    case 0: return draws.pick(specials);
    case 1:
    case 2:
    case 3: return std::bit_cast<double>(draws.bits());
    default: {
      const auto digits = static_cast<double>(draws.between(0, 99'999'999));
      const double value = digits * std::pow(10.0, static_cast<double>(draws.between(-14, 6)));
      return draws.chance(0.5) ? -value : value;
    }
  }
}

TEST(CharconvDifferential, CLibraryAgreesWithCharconv) {
  Draws draws(0x5eed'0021);
  int failures = 0;
  const auto fail = [&](const char* what, double value, const std::string& got, const std::string& expected) {
    if (++failures <= 10)
      ADD_FAILURE() << what << " of " << std::bit_cast<std::uint64_t>(value) << ": \"" << got << "\", expected \""
                    << expected << "\"";
  };
  for (int n = 0; n < testing_support::kDraws / 4; ++n) {
    const double value = draw(draws);
    char a[400], b[400];
    const int d = static_cast<int>(draws.between(0, 12));
    const std::string fixed = text(c_library::to_chars_fixed(a, a + sizeof a - 1, value, d), a);
    const std::string fixed_expected =
        std::isnan(value) ? fixed : text(std::to_chars(b, b + sizeof b - 1, value, std::chars_format::fixed, d), b);
    if (fixed != fixed_expected) fail("fixed", value, fixed, fixed_expected);

    const std::string shortest = text(c_library::to_chars_shortest(a, a + 32, value), a);
    const std::string shortest_expected = text(std::to_chars(b, b + 32, value), b);
    if (shortest != shortest_expected && !std::isnan(value)) fail("shortest", value, shortest, shortest_expected);

    if (std::isfinite(value) && !std::signbit(value)) {
      // Read back its 17-digit form, and a form with a long tail of digits.
      for (const int p : {16, 30}) {
        char e[64];
        const int length = std::snprintf(e, sizeof e, "%.*e", p, value);
        double got = -1.0, expected = -1.0;
        const auto r = c_library::from_chars_double(e, e + length, got);
        const auto s = std::from_chars(e, e + length, expected);
        const bool same = r.ec == s.ec && r.ptr == s.ptr && (r.ec != std::errc{} || got == expected);
        if (!same) fail("reading", value, std::to_string(got), std::to_string(expected));
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// Text that strtod reads but from_chars refuses, and the words it reads alike.
TEST(CharconvDifferential, CLibraryRefusesWhatCharconvRefuses) {
  for (const std::string_view text :
       {"+1", " 1", "0x1p3", "-0x10", "", "-", "e5", "nan", "inf", "-infinity", "nan(12)", "1e", "1.5x"}) {
    double got = 7.0, expected = 7.0;
    const auto r = c_library::from_chars_double(text.data(), text.data() + text.size(), got);
    const auto s = std::from_chars(text.data(), text.data() + text.size(), expected);
    EXPECT_EQ(r.ec, s.ec) << '"' << text << '"';
    EXPECT_EQ(r.ptr - text.data(), s.ptr - text.data()) << '"' << text << '"';
    if (r.ec == std::errc{}) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected)) << '"' << text << '"';
    }
  }
}

}  // namespace
}  // namespace textio
