// Fw.d editing against the C library's "%*.*f" on random values and fields:
// every magnitude, exact ties, carries into a new digit, fields one column
// too narrow or wide, and the values that are not finite.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "support/differential.hpp"
#include "textio/edit_output.hpp"

namespace textio {
namespace {

using testing_support::Draws;

// The field as the record layer defines it, from snprintf's digits. Both round
// the exact binary value half to even and keep the sign of a negative value
// that rounds to zero, negative zero included. The field's own rules: the
// point stays when d is 0, the zero before the point goes when the field is
// one column short, a field still too narrow is asterisks, and NaN and
// Infinity are written as words.
std::string expected_field(double value, int w, int d) {
  std::string text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (std::isinf(value)) {
    const std::string sign = value < 0 ? "-" : "";
    text = static_cast<int>(sign.size()) + 8 <= w ? sign + "Infinity" : sign + "Inf";
  } else {
    char buffer[512];
    const int length = std::snprintf(buffer, sizeof buffer, "%#*.*f", w, d, value);
    text.assign(buffer, static_cast<std::size_t>(length));
    if (length == w + 1 && (text.starts_with("0.") || text.starts_with("-0."))) text.erase(text.find('0'), 1);
  }
  if (static_cast<int>(text.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

double random_sign(Draws& draws, double value) { return draws.chance(0.5) ? -value : value; }

// Any double at all; the zeros, infinities and not-a-number of either sign,
// which random bits all but never give, now and then.
double any_double(Draws& draws) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double specials[] = {0.0, -0.0, inf, -inf, nan, -nan};
  return draws.chance(0.05) ? draws.pick(specials) : std::bit_cast<double>(draws.bits());
}

// A few significant digits at a magnitude that shows in a field of d decimals.
double printable(Draws& draws, int d) {
  const double mantissa = static_cast<double>(draws.between(0, 999'999'999)) * 1e-9;
  return random_sign(draws, mantissa * std::pow(10.0, static_cast<double>(draws.between(-d - 2, 12))));
}

// n / 2^k with n odd has exactly k decimals, the last a 5: with d = k - 1 it
// is a tie at the last digit shown.
double exact_tie(Draws& draws, int d) {
  const auto odd = static_cast<double>(2 * draws.between(0, (std::int64_t{1} << 40) - 1) + 1);
  return random_sign(draws, std::ldexp(odd, -(d + 1)));
}

// Within a few steps of a value that rounds up into a new digit (9.9995 to
// 10.000 at d = 3) or from zero to the first unit of the last place.
double near_carry(Draws& draws, int d) {
  const double half_unit = 0.5 * std::pow(10.0, -d);
  double value = draws.chance(0.8) ? std::pow(10.0, static_cast<double>(draws.between(0, 15))) - half_unit : half_unit;
  for (auto steps = draws.between(-3, 3); steps != 0; steps += steps < 0 ? 1 : -1) {
    value = std::nextafter(value, steps < 0 ? 0.0 : DBL_MAX);
  }
  return random_sign(draws, value);
}

TEST(EditRealDifferential, AgreesWithSnprintfOnRandomFields) {
  Draws draws(0x5eed'0002);
  int failures = 0;
  for (int n = 0; n < testing_support::kDraws; ++n) {
    int d = static_cast<int>(draws.chance(0.9) ? draws.between(0, 12) : draws.between(13, 20));
    double value = 0.0;
    switch (draws.between(0, 9)) {
      case 0: value = any_double(draws); break;
      case 1:
      case 2:
      case 3:
      case 4:
      case 5: value = printable(draws, d); break;
      case 6:
      case 7:
        d = static_cast<int>(draws.between(0, 12));
        value = exact_tie(draws, d);
        break;
      default: value = near_carry(draws, d); break;
    }
    // Mostly a width within a few columns of what the value needs, where the
    // optional zero and the asterisks are decided.
    const double magnitude = std::fabs(value);
    const int integer_digits =
        std::isfinite(magnitude) && magnitude >= 1 ? 1 + static_cast<int>(std::log10(magnitude)) : 1;
    const int needed = (std::signbit(value) ? 1 : 0) + integer_digits + 1 + d;
    const int w = static_cast<int>(!std::isfinite(value) ? draws.between(1, 12)
                                   : draws.chance(0.8)   ? std::max<std::int64_t>(1, needed + draws.between(-3, 3))
                                                         : draws.between(1, 40));
    std::string field;
    edit_real(field, value, w, d);
    const std::string expected = expected_field(value, w, d);
    if (field != expected && ++failures <= 10) {
      char shown[32];
      const auto end = std::to_chars(shown, shown + sizeof shown, value).ptr;
      ADD_FAILURE() << "F" << w << "." << d << " of " << std::string_view(shown, end) << ": \"" << field
                    << "\", expected \"" << expected << "\"";
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace textio
