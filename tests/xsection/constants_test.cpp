// The kernel's constants against the arithmetic they came from.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "xsection/kernel.hpp"

namespace xsection {
namespace {

TEST(KernelConstants, NormalisationIsTheSinglePrecisionPiDerivation) {
  EXPECT_EQ(kTwoPi, static_cast<double>(2.0f * 3.1415925f));
  EXPECT_EQ(K, std::sqrt(kTwoPi) * std::sqrt(2.0));
  // The derivations it is easily mistaken for give other doubles, and other printed digits.
  EXPECT_NE(K, 2.0 * std::sqrt(kTwoPi / 2.0));
  EXPECT_NE(K, 2.0 * std::sqrt(std::numbers::pi));
  EXPECT_NE(K, static_cast<double>(2.0f * std::sqrt(3.1415925f)));
}

}  // namespace
}  // namespace xsection
