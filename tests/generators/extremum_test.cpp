#include "extremum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

namespace {

using barriers::SearchRange;

TEST(Extremum, BarrierPocketAndShoulderFromValues) {
  const double pi = std::numbers::pi;
  struct Row {
    const char* name;
    std::function<double(double)> V;
    SearchRange range;
    std::optional<double> barrier, pocket, shoulder;
  };
  const Row rows[] = {
      {"sine", [](double R) { return std::sin(R); }, {0.0, 10.0, 0.1}, 2.5 * pi, 1.5 * pi, std::nullopt},
      {"sine below the outer maximum",
       [](double R) { return std::sin(R); },
       {0.0, 7.0, 0.25},
       0.5 * pi,
       std::nullopt,
       std::nullopt},
      {"maximum on a grid point",
       [](double R) { return -(R - 2.0) * (R - 2.0); },
       {0.0, 4.0, 0.01},
       2.0,
       std::nullopt,
       std::nullopt},
      // V' = -3 (R - 5)^2 - 0.1: falls everywhere, least steeply at R = 5.
      {"shoulder",
       [](double R) { return -std::pow(R - 5.0, 3) - 0.1 * R; },
       {1.0, 9.0, 0.25},
       std::nullopt,
       std::nullopt,
       5.0},
      // A Coulomb tail over a narrow well: the pocket lies 1 fm inside.
      {"barrier and pocket close together",
       [](double R) { return 100.0 / R - 8.0 * std::exp(-(R - 10.0) * (R - 10.0)); },
       {5.0, 20.0, 0.25},
       NAN,
       NAN,
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto found = barriers::find_extrema(row.V, row.range);
    ASSERT_EQ(found.barrier.has_value(), row.barrier.has_value());
    ASSERT_EQ(found.pocket.has_value(), row.pocket.has_value());
    ASSERT_EQ(found.shoulder.has_value(), row.shoulder.has_value());
    // Located from values alone, to well below 1e-5 fm; where the place has
    // no closed form, V' vanishes there.
    const auto check = [&](const barriers::Point& p, double expected) {
      if (!std::isnan(expected)) {
        EXPECT_NEAR(p.R, expected, 1e-6);
      }
      const double h = 1e-4;
      EXPECT_NEAR((row.V(p.R + h) - row.V(p.R - h)) / (2 * h), 0.0, 1e-5);
      EXPECT_DOUBLE_EQ(p.V, row.V(p.R));
    };
    if (found.barrier) check(*found.barrier, *row.barrier);
    if (found.pocket) check(*found.pocket, *row.pocket);
    if (row.shoulder) {
      EXPECT_NEAR(found.shoulder->R, *row.shoulder, 1e-9);
    }
  }
}

TEST(Extremum, FivePointCurvatureIsExactForQuintics) {
  const auto V = [](double R) { return R * R * R * R * R - 3.0 * R * R; };
  for (const double R : {0.5, 2.0, 12.0}) {
    EXPECT_NEAR(barriers::five_point_curvature(V, R, 0.1), 20.0 * R * R * R - 6.0, 1e-6 * R * R * R);
  }
}

}  // namespace
