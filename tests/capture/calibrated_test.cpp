// The calibrated orientation average against the reduced one it corrects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <quenrik4/calibrated.hpp>
#include <vector>

namespace {

using quenrik4::CalibrationParameters;
using quenrik4::CaptureError;
using quenrik4::Reaction;

const quenrik4::MassTable& masses() {
  static const auto table = quenrik4::MassTable::read(QUENRIK4_DATA_DIR "/Mexcess.WS4");
  return table;
}

const quenrik4::OrientedBarrierTable& shipped() {
  static const auto table = quenrik4::OrientedBarrierTable::read(QUENRIK4_DATA_DIR "/oriented-barriers.txt");
  return table;
}

quenrik4::OrientedCaptureResult reduced(const Reaction& reaction) {
  return quenrik4::capture_oriented(reaction, shipped(), masses(), quenrik4::Distribution::reduced,
                                    quenrik4::Grid::none);
}

const Reaction k48Ca238U{48, 20, 238, 92}, k48Ca208Pb{48, 20, 208, 82}, k16O238U{16, 8, 238, 92};

TEST(CaptureCalibrated, NoCorrectionIsTheReducedAverageBitForBit) {
  const struct {
    Reaction reaction;
    CalibrationParameters parameters;
  } cases[] = {
      {k48Ca238U, {}},                       // the placeholder
      {k48Ca208Pb, {0.0, 0.0, 100.0}},       // slopes zero above the threshold
      {k16O238U, {0.3, 0.02, 160.0}},        // z = 84, below the threshold
      {k48Ca238U, {0.3, 0.02, 187.2}},       // z = 187.16, just below it
      {k48Ca238U, {0.0, 0.0, 187.2, 0.05}},  // a compression, below the threshold
  };
  const std::vector<double> E{150.0, 175.0, 180.05, 190.0, 260.0};
  for (const auto& c : cases) {
    const auto calibrated =
        quenrik4::capture_calibrated(c.reaction, shipped(), masses(), c.parameters, quenrik4::Grid::none);
    const auto plain = reduced(c.reaction);
    EXPECT_EQ(calibrated.sigma_at(E), plain.sigma_at(E));
    EXPECT_EQ(calibrated.mean_barrier, plain.mean_barrier);
    EXPECT_EQ(calibrated.distribution, quenrik4::Distribution::reduced);
  }
  const auto full = quenrik4::capture_calibrated(k48Ca208Pb, shipped(), masses());
  const auto plain = quenrik4::capture_oriented(k48Ca208Pb, shipped(), masses());
  EXPECT_EQ(full.energies, plain.energies);
  EXPECT_EQ(full.sigma, plain.sigma);
}

TEST(CaptureCalibrated, TheShiftMovesTheCurveByItsAmount) {
  // Wong's formula goes as 1/E at a given E - B: E sigma(E) moves rigidly.
  // The spherical pair's uncorrected fold is the program's, cut at 6 W2, so
  // only nearly the same.
  const struct {
    Reaction reaction;
    double tolerance;
  } cases[] = {{k48Ca238U, 1e-10}, {k48Ca208Pb, 1e-4}};
  const CalibrationParameters parameters{0.2, 0.0, 160.0};
  for (const auto& c : cases) {
    const double z = quenrik4::coulomb_parameter(c.reaction);
    const auto correction = quenrik4::calibration(c.reaction, parameters);
    EXPECT_DOUBLE_EQ(correction.shift, 0.2 * (z - 160.0));
    EXPECT_EQ(correction.width_factor, 1.0);
    const auto calibrated =
        quenrik4::capture_calibrated(c.reaction, shipped(), masses(), parameters, quenrik4::Grid::none);
    const auto plain = reduced(c.reaction);
    EXPECT_NEAR(calibrated.mean_barrier, plain.mean_barrier + correction.shift, 1e-3);
    for (const double E : {170.0, 180.0, 190.0, 200.0, 230.0}) {
      const double moved = E - correction.shift;
      EXPECT_NEAR(calibrated.sigma_at(E) * E / (plain.sigma_at(moved) * moved), 1.0, c.tolerance) << E;
    }
  }
}

TEST(CaptureCalibrated, TheWidthFactorActsNearTheTipsNotOnTheLevelAbove) {
  // For 48Ca + 238U the lower Gaussian of every orientation is narrower than
  // the orientations' spread and stays at its floor: the factor acts on the
  // upper one, which counts from the tip barrier, 183.1 MeV, upwards.
  const std::vector<double> E{180.0, 190.0, 240.0};
  const auto sigma = [&](double width_slope) {
    return quenrik4::capture_calibrated(k48Ca238U, shipped(), masses(), {0.0, width_slope, 160.0}, quenrik4::Grid::none)
        .sigma_at(E);
  };
  const auto plain = reduced(k48Ca238U).sigma_at(E), narrower = sigma(0.05), floored = sigma(1e3), wider = sigma(-0.03);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_LT(narrower[i], 0.95 * plain[i]);
    EXPECT_LT(floored[i], narrower[i]);
    EXPECT_GT(floored[i], 0.0);
    EXPECT_GT(wider[i], 1.05 * plain[i]);
  }
  for (const auto& other : {narrower, floored, wider}) EXPECT_NEAR(other[2] / plain[2], 1.0, 0.01);
}

TEST(CaptureCalibrated, WideDistributionsStayFiniteFarAboveTheirLowestBarriers) {
  // Tripled widths reach 200 MeV below the barriers, where Wong's exponential
  // overflows at the highest energies.
  const Reaction reaction{64, 28, 238, 92};
  const double z = quenrik4::coulomb_parameter(reaction);
  const std::vector<quenrik4::Orientation> orientations{{1.0, 1.0, 0.5, 12.5, 250.0, 2.0, 10.0, 240.0},
                                                        {0.0, 0.0, 0.5, 12.3, 254.0, 2.0, 9.9, 244.0}};
  const auto r = quenrik4::capture_calibrated(reaction, orientations, masses(), {0.0, -std::log(3.0) / 10.0, z - 10.0},
                                              quenrik4::Grid::none);
  double last = 0.0;
  for (const double E : {250.0, 300.0, 350.0, 400.0}) {
    const double sigma = r.sigma_at(E);
    EXPECT_TRUE(std::isfinite(sigma) && sigma > last) << E;
    last = sigma;
  }
}

TEST(CaptureCalibrated, CompressionPullsEveryOrientationTowardTheMeanBarrier) {
  // 48Ca + 238U: z - z0 = 27.16; c = 0.02 pulls each orientation 54 % of the
  // way to the mean B0, c = 1 all the way (capped). The shifted orientation
  // is the uncorrected one at E - dB_i, times (E - dB_i)/E.
  const double excess = quenrik4::coulomb_parameter(k48Ca238U) - 160.0;
  const auto plain = reduced(k48Ca238U);
  double B0_mean = 0.0;
  double weights = 0.0;
  for (const auto& o : plain.orientations) {
    if (o.has_barrier() && o.has_pocket()) {
      B0_mean += o.weight * o.B0;
      weights += o.weight;
    }
  }
  B0_mean /= weights;
  for (const double c : {0.02, 1.0}) {
    const CalibrationParameters parameters{0.01, 0.0, 160.0, c};
    const double kappa = std::min(1.0, c * excess);
    EXPECT_DOUBLE_EQ(quenrik4::calibration(k48Ca238U, parameters).compression, kappa);
    const auto calibrated =
        quenrik4::capture_calibrated(k48Ca238U, shipped(), masses(), parameters, quenrik4::Grid::none);
    for (const double E : {178.0, 186.0, 200.0}) {
      const auto moved = calibrated.orientation_sigma_at(E);
      std::size_t k = 0;
      double sum = 0.0;
      for (const auto& o : plain.orientations) {
        if (!(o.has_barrier() && o.has_pocket())) continue;
        const double shifted = E - (0.01 * excess + kappa * (B0_mean - o.B0));
        const double expected = plain.orientation_sigma_at(shifted)[k].second * shifted / E;
        EXPECT_NEAR(moved[k].second / expected, 1.0, 1e-9) << c << " " << E << " " << k;
        sum += moved[k].first * moved[k].second;
        ++k;
      }
      EXPECT_NEAR(sum / weights / calibrated.sigma_at(E), 1.0, 1e-12);
    }
  }
}

TEST(CaptureCalibrated, Refusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    Reaction reaction;
    CalibrationParameters parameters;
    const char* message;
  } cases[] = {
      {k48Ca238U, {nan, 0.0, 160.0}, "The calibration parameters must be finite numbers"},
      {k48Ca238U, {0.0, 0.0, HUGE_VAL}, "The calibration parameters must be finite numbers"},
      {k48Ca238U,
       {0.0, -1e3, 160.0},
       "The calibration widens the barrier distribution more than fourfold for this reaction"},
      {k48Ca238U,
       {0.0, -0.06, 160.0},
       "The calibration widens the barrier distribution more than fourfold for this reaction"},
      {k48Ca238U, {1e307, 0.0, 0.0}, "The calibration's barrier shift overflows for this reaction"},
      {k48Ca238U, {0.0, 0.0, 160.0, -0.01}, "The calibration's compression slope must not be negative"},
      {k48Ca238U, {0.0, 0.0, 160.0, nan}, "The calibration parameters must be finite numbers"},
      {{48, 20, 207, 82}, {0.1, 0.0, 160.0}, "The orientation table lacks this reaction"},
  };
  for (const auto& c : cases) {
    try {
      quenrik4::capture_calibrated(c.reaction, shipped(), masses(), c.parameters);
      ADD_FAILURE() << c.message;
    } catch (const CaptureError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
