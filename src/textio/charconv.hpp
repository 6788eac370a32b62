// Conversions between doubles and their decimal text. The C++ library's
// <charconv> does them where it has them for floating point (libstdc++,
// newer libc++); the WebAssembly build's libc++ lacks them, and there the C
// library stands in: its strtod and printf("%.*f") are exact (correctly
// rounded, ties to even), as <charconv> is, so the digits are the same.
#pragma once

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace textio {

// The C library's way, compiled everywhere so that the tests can compare it
// with <charconv> on the native build.
namespace c_library {

inline std::to_chars_result to_chars_fixed(char* first, char* last, double value, int d) noexcept {
  const int length = std::snprintf(first, static_cast<std::size_t>(last - first), "%.*f", d, value);
  if (length < 0 || length >= last - first) return {last, std::errc::value_too_large};
  return {first + length, std::errc{}};
}

inline std::to_chars_result to_chars_shortest(char* first, char* last, double value) noexcept {
  std::string best;
  if (value != value || value - value != 0.0 || value == 0.0) {
    // NaN, the infinities and the zeros print alike everywhere.
    std::array<char, 16> text{};
    best = std::string(text.data(), static_cast<std::size_t>(std::snprintf(text.data(), text.size(), "%g", value)));
  } else {
    // The fewest significant digits that read back as the value.
    std::array<char, 40> e{};
    for (int p = 0; p < 17; ++p) {
      std::snprintf(e.data(), e.size(), "%.*e", p, value);
      if (std::strtod(e.data(), nullptr) == value) break;
    }
    // e holds [-]d[.ddd]e±XX.
    std::string_view s(e.data());
    const bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    const std::size_t mark = s.find('e');
    std::string digits;
    for (const char c : s.substr(0, mark)) {
      if (c != '.') digits.push_back(c);
    }
    const int exponent = std::atoi(s.data() + mark + 1);
    std::string scientific(negative ? "-" : "");
    scientific.push_back(digits[0]);
    if (digits.size() > 1) scientific.append(".").append(digits, 1);
    scientific.push_back('e');
    scientific.push_back(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) scientific.push_back('0');
    scientific.append(std::to_string(magnitude));
    std::string fixed(negative ? "-" : "");
    const auto n = static_cast<int>(digits.size());
    if (exponent < 0) {
      fixed.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    } else if (exponent + 1 >= n) {
      // A whole number prints all its digits exactly, not the shortest ones padded with zeros.
      std::array<char, 320> whole{};
      fixed.assign(whole.data(), static_cast<std::size_t>(std::snprintf(whole.data(), whole.size(), "%.0f", value)));
    } else {
      const auto point = static_cast<std::size_t>(exponent + 1);
      fixed.append(digits, 0, point).append(".").append(digits, point);
    }
    // Fixed or scientific, whichever is shorter; fixed on a tie.
    best = fixed.size() <= scientific.size() ? fixed : scientific;
  }
  if (static_cast<std::ptrdiff_t>(best.size()) > last - first) return {last, std::errc::value_too_large};
  std::memcpy(first, best.data(), best.size());
  return {first + best.size(), std::errc{}};
}

// Beyond the range of a double (overflow, or underflow to zero) the result is
// out of range and the value untouched, as from_chars does.
inline std::from_chars_result from_chars_double(const char* first, const char* last, double& value) noexcept {
  // from_chars takes no sign '+' and no blanks before the number, and reads
  // "0x..." as the 0 alone; strtod would take all three.
  const bool negative = first != last && *first == '-';
  const char* const digits = negative ? first + 1 : first;
  if (digits == last || *digits == '+' || *digits == ' ' || *digits == '\t')
    return {first, std::errc::invalid_argument};
  if (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    value = negative ? -0.0 : 0.0;
    return {digits + 1, std::errc{}};
  }
  std::array<char, 4100> copy;
  const auto size = std::min(static_cast<std::size_t>(last - first), copy.size() - 1);
  std::memcpy(copy.data(), first, size);
  copy[size] = '\0';
  char* end = nullptr;
  errno = 0;
  const double parsed = std::strtod(copy.data(), &end);
  if (end == copy.data()) return {first, std::errc::invalid_argument};
  const char* const stop = first + (end - copy.data());
  if (errno == ERANGE && (parsed == 0.0 || parsed - parsed != 0.0)) return {stop, std::errc::result_out_of_range};
  // A NaN's payload, nan(...), is not kept.
  const double nan = negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
  value = parsed == parsed ? parsed : nan;
  return {stop, std::errc{}};
}

}  // namespace c_library

#if defined(__cpp_lib_to_chars)
// The value with d digits after the point.
inline std::to_chars_result to_chars_fixed(char* first, char* last, double value, int d) noexcept {
  return std::to_chars(first, last, value, std::chars_format::fixed, d);
}
// The shortest text that reads back as the value: fixed or scientific,
// whichever is shorter, fixed on a tie.
inline std::to_chars_result to_chars_shortest(char* first, char* last, double value) noexcept {
  return std::to_chars(first, last, value);
}
// A decimal number (already checked to be one) or inf/nan, to the nearest double.
inline std::from_chars_result from_chars_double(const char* first, const char* last, double& value) noexcept {
  return std::from_chars(first, last, value);
}
#else
using c_library::from_chars_double;
using c_library::to_chars_fixed;
using c_library::to_chars_shortest;
#endif

}  // namespace textio
