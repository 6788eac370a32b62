#include "proximity_1977.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using barriers::Reaction;

const Reaction kO16Pb208{16, 8, 208, 82};

std::optional<barriers::BarrierParameters> proximity_barrier(const Reaction& reaction) {
  return barriers::barrier_of(*barriers::Proximity1977().potential(reaction), reaction).parameters;
}
const Reaction kCa48Pb208{48, 20, 208, 82};

TEST(Proximity, PhiAndSlopeOnBothBranches) {
  struct Row {
    double xi, phi, slope;
  };
  // Cubic branch: u = xi - 2.54, phi = -u^2/2 - 0.0852 u^3, phi' = -u - 0.2556 u^2;
  // tail: phi = -3.437 exp(-xi/0.75), phi' = -phi/0.75.
  const Row rows[] = {
      {0.0, -1.8296221472, 0.89097104},  // u = -2.54
      {-1.0, -2.4861691872, 0.33692304},
      {1.2511, -0.648201181703361, 0.864281123524},  // last point of the cubic
      {2.0, -0.2388146218527689, 0.31841949580369183},
      {3.0, -0.06295085086057937, 0.08393446781410582},
      {2.54 - 1.0 / 0.2556, -2.5510974617192526, 0.0},  // turning point of the cubic
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.xi);
    EXPECT_NEAR(barriers::phi(row.xi), row.phi, 1e-12);
    EXPECT_NEAR(barriers::phi_prime(row.xi), row.slope, 1e-12);
  }
}

TEST(Proximity, BranchesMeetAtTheJoin) {
  // The published constants are rounded: the branches agree to about 1e-5.
  const double above = std::nextafter(1.2511, 2.0);
  EXPECT_NEAR(barriers::phi(1.2511), barriers::phi(above), 2e-5);
  EXPECT_NEAR(barriers::phi_prime(1.2511), barriers::phi_prime(above), 1e-5);
}

TEST(Proximity, RadiiAndSurfaceTension) {
  struct Row {
    double A, R, C;
  };
  const Row rows[] = {
      {16.0, 2.782878098124516, 2.423537888190801},
      {48.0, 4.111957200909919, 3.868764008194121},
      {208.0, 6.959011211358701, 6.815312635565666},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.A);
    EXPECT_NEAR(barriers::sharp_radius(row.A), row.R, 1e-12);
    EXPECT_NEAR(barriers::central_radius(row.A), row.C, 1e-12);
  }
  // I = 44/224 for 16O + 208Pb, 52/256 for 48Ca + 208Pb.
  EXPECT_NEAR(barriers::surface_tension(kO16Pb208), 0.8862419161926021, 1e-12);
  EXPECT_NEAR(barriers::surface_tension(kCa48Pb208), 0.881702790288086, 1e-12);
}

TEST(Potential, NuclearAndCoulombParts) {
  struct Row {
    Reaction reaction;
    double r, nuclear, coulomb;
  };
  // 16O + 208Pb: C1 + C2 = 9.23885 fm, Rbar = 1.78779 fm, Rc = 10.47159 fm,
  // Z1 Z2 e^2 = 944.616384 MeV fm.  48Ca + 208Pb: C1 + C2 = 10.68408 fm,
  // Rbar = 2.46786 fm, Rc = 11.85345 fm, Z1 Z2 e^2 = 2361.54096 MeV fm.
  const Row rows[] = {
      {kO16Pb208, 11.0, -6.538066591054893, 944.616384 / 11.0},  // tail, outside Rc
      {kO16Pb208, 9.0, -40.47298672193784, 101.99378095224534},  // overlap, inside Rc
      {kO16Pb208, 5.0, 70.96086243172454, 125.02808324896858},   // deep inside the turn
      {kCa48Pb208, 12.0, -16.256796471401948, 2361.54096 / 12.0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.r);
    const barriers::Potential V(row.reaction);
    EXPECT_NEAR(V.nuclear(row.r), row.nuclear, 1e-10);
    EXPECT_NEAR(V.coulomb(row.r), row.coulomb, 1e-10);
    EXPECT_NEAR(V(row.r), row.nuclear + row.coulomb, 1e-10);
  }
}

TEST(Potential, CoulombOfTheChargedSphere) {
  const barriers::Potential V(kCa48Pb208);
  const double k = 20.0 * 82.0 * generators::kE2;
  EXPECT_DOUBLE_EQ(V.coulomb(0.0), 1.5 * k / V.Rc());
  EXPECT_NEAR(V.coulomb(std::nextafter(V.Rc(), 0.0)), k / V.Rc(), 1e-9);
}

TEST(Potential, DerivativesMatchDifferences) {
  const std::vector<Reaction> reactions = {kO16Pb208, kCa48Pb208, {136, 54, 208, 82}, {40, 20, 40, 20}};
  const double h = 1e-4;
  for (const auto& reaction : reactions) {
    const barriers::Potential V(reaction);
    // Points on the cubic branch inside and outside Rc and on the tail, none
    // within h of the join or of Rc, where the second derivative jumps.
    for (const double xi : {-1.2, -0.4, 0.6, 1.7, 2.5, 4.0}) {
      const double r = V.contact() + xi;
      if (std::fabs(r - V.Rc()) < 10 * h) continue;
      SCOPED_TRACE(testing::Message() << reaction.A1 << "+" << reaction.A2 << " r=" << r);
      const double d1 = (V(r + h) - V(r - h)) / (2 * h);
      const double d2 = (V(r + h) - 2 * V(r) + V(r - h)) / (h * h);
      EXPECT_NEAR(V.derivative(r), d1, 1e-6);
      EXPECT_NEAR(V.second_derivative(r), d2, 1e-3);
    }
  }
}

// The barrier and the pocket of every shipped reaction, checked against a
// fine scan of V that knows nothing of derivatives.
TEST(BarrierParameters, AgreeWithAFineScan) {
  const std::vector<Reaction> reactions = {
      {16, 8, 208, 82},  {40, 20, 40, 20},  {58, 28, 58, 28},   {48, 20, 208, 82}, {50, 22, 208, 82},
      {54, 24, 208, 82}, {64, 28, 208, 82}, {70, 30, 208, 82},  {48, 20, 238, 92}, {48, 20, 244, 94},
      {48, 20, 248, 96}, {86, 36, 208, 82}, {136, 54, 208, 82},
  };
  for (const auto& reaction : reactions) {
    SCOPED_TRACE(testing::Message() << reaction.A1 << "+" << reaction.A2);
    const barriers::Potential V(reaction);
    const auto p = proximity_barrier(reaction);
    ASSERT_TRUE(p.has_value());
    ASSERT_FALSE(p->pocket_at_contact);
    EXPECT_DOUBLE_EQ(p->B0, V(p->R0));
    EXPECT_DOUBLE_EQ(p->V_pocket, V(p->R_pocket));

    // Coarse scan from the turn of the cubic out to 20 fm beyond contact:
    // the last local maximum and the last local minimum inside it.
    const double step = 1e-3;
    const double lo = V.contact() - 1.3;
    const long n = static_cast<long>(21.3 / step);
    double r_max = 0.0;
    for (long i = 1; i < n; ++i) {
      const double r = lo + double(i) * step;
      if (V(r) > V(r - step) && V(r) >= V(r + step)) r_max = r;
    }
    double r_min = 0.0;
    for (long i = 1; lo + double(i) * step < r_max; ++i) {
      const double r = lo + double(i) * step;
      if (V(r) < V(r - step) && V(r) <= V(r + step)) r_min = r;
    }
    ASSERT_NEAR(p->R0, r_max, step);
    ASSERT_NEAR(p->R_pocket, r_min, step);

    // Fine scan around each: nothing higher than B0, nothing lower than the
    // pocket, and the scan's extremum within 2e-6 fm of the one found.
    const auto fine = [&V](double centre, double sign) {
      const double h = 1e-6;
      double best_r = centre - 2e-3;
      for (long i = 0; i <= 4000; ++i) {
        const double r = centre - 2e-3 + double(i) * h;
        if (sign * V(r) > sign * V(best_r)) best_r = r;
      }
      return best_r;
    };
    const double r_top = fine(r_max, 1.0);
    const double r_bottom = fine(r_min, -1.0);
    // Located from values, the extremum is as good as the scan's best up to
    // the rounding of V itself.
    EXPECT_GE(p->B0, V(r_top) - 1e-12 * p->B0);
    EXPECT_LE(p->V_pocket, V(r_bottom) + 1e-12 * p->B0);
    EXPECT_NEAR(p->R0, r_top, 2e-6);
    EXPECT_NEAR(p->R_pocket, r_bottom, 2e-6);

    const double h = 1e-3;
    const double curvature = (V(p->R0 + h) - 2 * p->B0 + V(p->R0 - h)) / (h * h);
    const double mu = double(reaction.A1) * reaction.A2 / (reaction.A1 + reaction.A2) * generators::kAtomicMassUnit;
    EXPECT_NEAR(p->hw0, generators::kHbarC * std::sqrt(-curvature / mu), 1e-5);
  }
}

TEST(BarrierParameters, NoneWhereCoulombOutweighsTheNuclearPull) {
  EXPECT_FALSE(proximity_barrier({238, 92, 238, 92}).has_value());
}

TEST(Record, FixedColumns) {
  struct Row {
    Reaction reaction;
    barriers::BarrierParameters p;
    const char* text;
  };
  const Row rows[] = {
      {kCa48Pb208,
       {12.23876, 181.13149, 4.44628, 9.92106, 163.85312, false},
       "  48   20  208   82    12.2388   181.1315    -4.4463     9.9211   163.8531"},
      // Decimal ties are rounded as the binary value lies: 2.00005 is stored
      // just below the tie, 1.00005 and -16.35835 just beyond it.
      {{4, 2, 4, 2},
       {2.00005, 1.00005, 1.0, 0.0, -16.35835, false},
       "   4    2    4    2     2.0000     1.0001    -1.0000     0.0000   -16.3584"},
      // Too wide for 10 columns: the field grows rather than losing digits.
      {{136, 54, 208, 82},
       {13.4697, 123456.0, 1.8944, 12.671, 437.0032, true},
       " 136   54  208   82    13.4697 123456.0000    -1.8944    12.6710   437.0032"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(barriers::format_record(row.reaction, row.p), row.text);
  }
}

}  // namespace
