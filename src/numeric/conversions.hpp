// Conversions that every part of the calculation shares.
#pragma once

#include <cstdint>

namespace numeric {

// A constant that the physics gives in single precision, widened exactly.
constexpr double single(float value) { return static_cast<double>(value); }

// Truncation toward zero to a 32-bit integer; a value out of range or not a
// number gives the most negative integer, as the processor's conversion does.
constexpr std::int32_t INT(double x) noexcept {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<std::int32_t>(x);
}

}  // namespace numeric
