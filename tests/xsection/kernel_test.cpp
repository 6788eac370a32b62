#include "xsection/kernel.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace xsection {
namespace {

constexpr double f = single(0.926f);

TEST(Kernel, SingleFloatConstantsAreWidenedExactly) {
  EXPECT_EQ(kStep, 0.10000000149011612);
  EXPECT_EQ(f, 0.9259999990463257);
  EXPECT_EQ(kWidthFactor, 0.5600000023841858);
  EXPECT_EQ(kTwoPi, 6.283185005187988);
}

TEST(Kernel, WidthsAndGridOfTheWorkedExample) {
  const Widths w = widths(100.0, f, 4.0);
  EXPECT_EQ(w.Bs, 92.59999990463257);
  EXPECT_EQ(w.W1, 1.850000023841858);
  EXPECT_EQ(w.W2, 3.700000047683716);
  EXPECT_EQ(w.FWHM, 2.240000009536743);
  EXPECT_FALSE(small_width(w));

  const Distribution dist(w.Bs, w.W1, w.W2, 1.0);
  EXPECT_EQ(dist.Bc1, 94.44999992847443);
  EXPECT_EQ(dist.Bc2, 96.29999995231628);
  EXPECT_EQ(barrier_grid(dist).count, 444);  // 445 with the decimal 0.1
  EXPECT_EQ(energy_count(78.41, 138.25), 599);
}

TEST(Kernel, SmallWidthRuleNarrowsBothGaussians) {
  const Widths w = widths(100.0, f, 1.5);
  ASSERT_TRUE(small_width(w));
  EXPECT_EQ(w.FWHM, 0.8400000035762787);
  const Distribution dist(w.Bs, w.FWHM, w.FWHM, 1.0);
  EXPECT_EQ(dist.Bc1, dist.Bc2);
  EXPECT_EQ(barrier_grid(dist).count, 101);
}

TEST(Kernel, CombinedDistributionTakesTheLowerGaussianOnlyBelowTheSplit) {
  const Distribution dist(92.6, 1.85, 3.7, 1.0);
  EXPECT_EQ(dist.combined(90.0, 0.1, 0.2), 0.1);                // below Bs, D1 <= D2
  EXPECT_EQ(dist.combined(90.0, 0.3, 0.1), (0.3 + 0.1) * 0.5);  // below Bs, D1 > D2
  EXPECT_EQ(dist.combined(93.0, 0.1, 0.2), (0.1 + 0.2) * 0.5);  // at and above Bs, always the mean
}

TEST(Kernel, GaussiansAreNormalised) {
  for (const double d : {0.5, 1.0, 3.0}) {
    const Distribution dist(92.6, 1.85, 3.7, d);
    double sum1 = 0.0, sum2 = 0.0;
    for (double B = 50.0; B < 150.0; B += 0.01) {
      sum1 += dist.D1(B) * 0.01;
      sum2 += dist.D2(B) * 0.01;
    }
    EXPECT_NEAR(sum1, 1.0, 1e-6) << "d = " << d;
    EXPECT_NEAR(sum2, 1.0, 1e-6);
  }
}

TEST(Kernel, IntTruncatesTowardZeroAndSaturatesOutOfRange) {
  EXPECT_EQ(INT(49.9), 49);
  EXPECT_EQ(INT(-0.9), 0);
  EXPECT_EQ(INT(-2.5), -2);
  EXPECT_EQ(INT(2147483647.9), 2147483647);
  EXPECT_EQ(INT(2147483648.0), INT32_MIN);
  EXPECT_EQ(INT(-1e300), INT32_MIN);
  EXPECT_EQ(INT(std::numeric_limits<double>::quiet_NaN()), INT32_MIN);
}

}  // namespace
}  // namespace xsection
