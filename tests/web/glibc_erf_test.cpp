// The WebAssembly module's erf (src/web/glibc_erf.cpp) compiled
// natively against glibc's own, bit for bit, over every branch of the
// algorithm: the module's downloads are the program's bytes only if they are
// the same function. Both sides call this process' exp, so its FMA variant on
// processors with FMA cannot hide a difference in the port itself.
#include "web/glibc_erf.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

std::uint64_t bits(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

std::string hex(double x) {
  char text[40];
  std::snprintf(text, sizeof text, "%a", x);
  return text;
}

struct Xorshift {
  std::uint64_t state = 0x9e3779b97f4a7c15u;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

// First difference of the port from the C library on these arguments, or "".
std::string first_difference(const std::vector<double>& arguments) {
  for (const double x : arguments) {
    if (bits(glibc::erf(x)) != bits(std::erf(x)))
      return "erf(" + hex(x) + ") = " + hex(glibc::erf(x)) + ", glibc " + hex(std::erf(x));
  }
  return "";
}

TEST(GlibcErf, SameBitsAsTheCLibraryInEveryBranch) {
#if !defined(__GLIBC__) || !defined(__x86_64__)
  GTEST_SKIP() << "the port reproduces glibc's erf on x86_64";
#endif
  // |x| from..to, uniform, or log-uniform where the range spans many octaves.
  struct Range {
    const char* name;
    double from, to;
    bool log_uniform;
  };
  const Range ranges[] = {
      {"subnormal", 0x1p-1074, DBL_MIN, true},    {"|x| < 2^-28", DBL_MIN, 0x1p-28, true},
      {"|x| < 0.84375", 0x1p-28, 0.84375, false}, {"|x| < 0.84375, log", 0x1p-28, 0.84375, true},
      {"|x| < 1.25", 0.84375, 1.25, false},       {"|x| < 1/0.35", 1.25, 1 / 0.35, false},
      {"|x| < 6", 1 / 0.35, 6.0, false},          {"|x| >= 6", 6.0, DBL_MAX, true},
  };
  Xorshift random;
  for (const Range& range : ranges) {
    std::vector<double> arguments;
    for (int k = 0; k < 300'000; ++k) {
      const double u = random.unit();
      double x = range.log_uniform
                     ? std::exp2(std::log2(range.from) + u * (std::log2(range.to) - std::log2(range.from)))
                     : range.from + u * (range.to - range.from);
      arguments.push_back(random.next() & 1 ? -x : x);
    }
    // A few ulps either side of each branch's bound, where the other branch takes over.
    double near = range.from;
    for (int k = 0; k < 8; ++k) near = std::nextafter(near, 0.0);
    for (int k = 0; k < 16; ++k, near = std::nextafter(near, DBL_MAX)) {
      arguments.push_back(near);
      arguments.push_back(-near);
    }
    EXPECT_EQ(first_difference(arguments), "") << range.name;
  }
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(first_difference({0.0, -0.0, inf, -inf, nan, -nan, DBL_MAX, -DBL_MAX, 0x1p-1074, -0x1p-1074}), "")
      << "special values";
}

}  // namespace
