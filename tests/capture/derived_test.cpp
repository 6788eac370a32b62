#include "capture/derived.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "textio/edit_output.hpp"

namespace derived {
namespace {

std::string F(double value, int w, int d) {
  std::string out;
  textio::edit_real(out, value, w, d);
  return out;
}

TEST(Derived, RadiusFactorFollowsThePocketDepth) {
  EXPECT_EQ(radius_factor(2.0), 0.5);
  EXPECT_NEAR(radius_factor(0.0), 0.0786496, 5e-8);
  EXPECT_NEAR(width_factor(radius_factor(0.0)), 12.7146, 5e-5);
  EXPECT_EQ(radius_factor(100.0), 1.0);
  EXPECT_EQ(radius_factor(1e6), 1.0);
  EXPECT_TRUE(std::isnan(radius_factor(-1.0)));
  EXPECT_EQ(F(1.0 / width_factor(radius_factor(2.0)), 8, 3), "   0.500");
}

TEST(Derived, EnergyRange) {
  const auto [Emin, Emax] = energy_range(75.0);
  EXPECT_NEAR(Emin, 58.3075, 5e-5);
  EXPECT_NEAR(Emax, 108.6875, 5e-5);
  EXPECT_EQ(Emin, 75.0 * single(0.946f) * single(0.85f) - 2.0);
}

TEST(Derived, ShellFlagsTestTruncatedNeutronNumbersOnly) {
  const struct {
    double A, Z, flag;
  } cases[] = {
      {208, 82, 1.0}, {48, 20, 1.0},   {40, 20, 1.0},   {16, 8, 0.0},    {58, 28, 0.0},
      {136, 54, 1.0}, {69.9, 20, 0.0}, {70.9, 20, 1.0}, {298, 114, 0.0}, {0, -20, 1.0},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_flag(c.A, c.Z), c.flag) << c.A << " " << c.Z;
}

TEST(Derived, ReferenceSystemDecision) {
  EXPECT_FALSE(needs_reference_system(44, 0, 41, 211, 0, 208));   // exactly Aref + 3
  EXPECT_TRUE(needs_reference_system(44.5, 0, 41, 208, 0, 208));  // above by 3.5
  EXPECT_TRUE(needs_reference_system(41, 0, 41, 211.5, 0, 208));
  EXPECT_FALSE(needs_reference_system(30, 0, 41, 100, 0, 208));  // below the reference mass number
  EXPECT_TRUE(needs_reference_system(41, 1.0, 41, 208, 0, 208));
  EXPECT_TRUE(needs_reference_system(41, 0, 41, 208, 1.0, 208));
}

TEST(Derived, WidthFactorWithAReferenceSystem) {
  const double w = 0.6;
  EXPECT_EQ(width_factor(w, 0.0, 1.0, -5.0, -5.0), 1.5 / w);        // Q = Q0
  EXPECT_EQ(width_factor(w, 0.0, 0.0, 7.0, 7.0), width_factor(w));  // no flag, Q = Q0
  EXPECT_EQ(width_factor(w, 0.0, 0.0, 10.0, -10.0), 0.5);           // Q above Q0 by 20: a = -1, floor
  EXPECT_EQ(F(1.0 / width_factor(w, 0.0, 0.0, 10.0, -10.0), 8, 3), "   2.000");
  EXPECT_EQ(width_factor(w, 0.0, 0.0, 10.0, 12.0), 2.0 / w);  // Q below Q0 by 2
  EXPECT_EQ(width_factor(1.0, 1.0, 1.0, 20.0, 19.0), (1.0 + 1.0 - single(0.1f) * 1.0) / 1.0);
  EXPECT_EQ(width_factor(2.0, 0.0, 0.0, 0.0, 0.0), 0.5);  // exactly 0.5 stays
}

TEST(Derived, BassBarrier) {
  EXPECT_EQ(F(bass_barrier(16, 8, 208, 82), 12, 3), "      75.364");
  EXPECT_EQ(F(bass_barrier(70, 30, 208, 82), 12, 3), "     256.337");
}

}  // namespace
}  // namespace derived
