// The checks of the orientation-dependent barriers: spherical limit, the
// order of tip and side, the Coulomb multipoles against a direct integral and
// Wong's second-order form, the V_N table, node convergence, and exchange.
#include "oriented.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "ground_state.hpp"
#include "physical_constants.hpp"
#include "skyrme_etf.hpp"

namespace {

using namespace barriers;
using barriers::skyrme::GroundState;

const GroundState& nucleus(int A, int Z) {
  static skyrme::SkyrmeEtf model;
  return model.ground_state_of(A, Z);
}

// Coulomb energy of Z_other charges at distance R, in the direction at cos c
// to the axis, with Z charges spread uniformly over the sharp body
// r(x) = R_C [1 + beta2 Y20(x) + beta4 Y40(x)]: the three-dimensional
// integral done by quadrature (Gauss-Legendre in cos theta' and r', the
// trapezoid rule in the periodic azimuth).
double direct_coulomb(double Z, double R_C, const Deformation& d, double Z_other, double R, double c) {
  const skyrme::GaussLegendre polar(96), radial(48);
  constexpr int kAzimuths = 192;
  const double px = R * std::sqrt(1.0 - c * c), pz = R * c;
  double potential = 0.0, volume = 0.0;
  for (std::size_t i = 0; i < polar.nodes().size(); ++i) {
    const double x = polar.nodes()[i], sx = std::sqrt(1.0 - x * x);
    const double r_max = R_C * (1.0 + d.beta2 * Y_l0(2, x) + d.beta4 * Y_l0(4, x));
    volume += polar.weights()[i] * 2.0 * std::numbers::pi * r_max * r_max * r_max / 3.0;
    double shell = 0.0;
    for (std::size_t k = 0; k < radial.nodes().size(); ++k) {
      const double r = 0.5 * r_max * (1.0 + radial.nodes()[k]);
      double ring = 0.0;
      for (int j = 0; j < kAzimuths; ++j) {
        const double phi = 2.0 * std::numbers::pi * j / kAzimuths;
        const double dx = r * sx * std::cos(phi) - px, dy = r * sx * std::sin(phi), dz = r * x - pz;
        ring += 1.0 / std::sqrt(dx * dx + dy * dy + dz * dz);
      }
      shell += radial.weights()[k] * 0.5 * r_max * r * r * ring * 2.0 * std::numbers::pi / kAzimuths;
    }
    potential += polar.weights()[i] * shell;
  }
  return Z_other * generators::kE2 * Z / volume * potential;
}

// C.Y. Wong, Phys. Rev. Lett. 31 (1973) 766: second order in beta.
double wong_coulomb(double Z, double R_C, const Deformation& d, double Z_other, double R, double c) {
  const double b2 = d.beta2, b4 = d.beta4;
  return Z * Z_other * generators::kE2 *
         (0.6 * R_C * R_C / std::pow(R, 3) * (b2 + 2.0 / 7.0 * std::sqrt(5.0 / std::numbers::pi) * b2 * b2) *
              Y_l0(2, c) +
          1.0 / 3.0 * std::pow(R_C, 4) / std::pow(R, 5) * (b4 + 9.0 / (7.0 * std::sqrt(std::numbers::pi)) * b2 * b2) *
              Y_l0(4, c));
}

TEST(CoulombMultipoles, AgainstDirectIntegrationOfTheSharpBody) {
  // 238U-like: beta2 = 0.25, beta4 = 0.08, R_C = 7.4 fm, largest radius 9.1 fm.
  const Deformation d{0.25, 0.08};
  const double Z = 92.0, Z_other = 20.0, R_C = 7.4;
  const auto q = charge_multipoles(Z, R_C, d);
  for (const double R : {12.0, 15.0, 20.0}) {
    for (const double c : {0.0, 0.5, 1.0}) {
      const double multipole = Z * Z_other * generators::kE2 / R + coulomb_multipole(q, Z_other, R, c);
      const double direct = direct_coulomb(Z, R_C, d, Z_other, R, c);
      EXPECT_NEAR(multipole, direct, 1e-6 * direct) << "R = " << R << ", c = " << c;
    }
  }
}

TEST(CoulombMultipoles, WongsSecondOrderFormAtSmallDeformation) {
  // The difference is third order: halving beta divides it by 8.
  const double Z = 92.0, Z_other = 20.0, R_C = 7.4;
  for (const double R : {12.0, 15.0}) {
    for (const double c : {0.0, 1.0}) {
      double difference[2];
      for (int i = 0; i < 2; ++i) {
        const Deformation d{0.02 / (1 + i), 0.0};
        difference[i] =
            coulomb_multipole(charge_multipoles(Z, R_C, d), Z_other, R, c) - wong_coulomb(Z, R_C, d, Z_other, R, c);
      }
      EXPECT_NEAR(difference[0] / difference[1], 8.0, 0.5) << "R = " << R << ", c = " << c;
      EXPECT_LT(std::fabs(difference[0]), 1e-3) << "R = " << R << ", c = " << c;
    }
  }
  // Not at the deformation of 238U: second order misses more than 1 MeV at the tip.
  const Deformation u{0.25, 0.08};
  EXPECT_GT(
      coulomb_multipole(charge_multipoles(Z, R_C, u), Z_other, 12.0, 1.0) - wong_coulomb(Z, R_C, u, Z_other, 12.0, 1.0),
      1.0);
}

// Radii are located by Brent's method to 1e-6 fm, so two searches on
// potentials that differ by rounding agree in them to a few 1e-6 fm only.
void expect_same_record(const OrientedParameters& a, const OrientedParameters& b, double tolerance,
                        const std::string& what) {
  EXPECT_NEAR(a.R0, b.R0, std::max(tolerance, 1e-5)) << what;
  EXPECT_NEAR(a.B0, b.B0, tolerance) << what;
  EXPECT_NEAR(a.hw0, b.hw0, tolerance) << what;
  EXPECT_NEAR(a.R_pocket, b.R_pocket, std::max(tolerance, 1e-5)) << what;
  EXPECT_NEAR(a.V_pocket, b.V_pocket, tolerance) << what;
}

TEST(OrientedBarriers, WithoutDeformationTheTabulatedPotentialGivesTheSphericalRecord) {
  const GroundState &g1 = nucleus(48, 20), &g2 = nucleus(208, 82);
  const Reaction reaction{48, 20, 208, 82};
  const skyrme::FrozenDensityPotential V(g1, g2);
  const SearchRange range = skyrme::search_range(g1, g2);
  const Tabulated nuclear([&V](double s) { return V.nuclear(s); }, 9.0, range.outer + 0.5, 0.05);
  const Tabulated coulomb([&V](double R) { return V.coulomb(R); }, 9.0, range.outer + 0.5, 0.05);

  const auto spherical = skyrme::oriented_barriers(g1, g2, {}, {}, 16);
  ASSERT_EQ(spherical.size(), 1u);
  const auto direct = barrier_of(*skyrme::SkyrmeEtf().potential(reaction), reaction).parameters;
  ASSERT_TRUE(direct);
  // Two spherical nuclei: the spherical potential itself.
  EXPECT_EQ(spherical[0].R0, direct->R0);
  EXPECT_EQ(spherical[0].B0, direct->B0);
  EXPECT_EQ(spherical[0].hw0, direct->hw0);
  EXPECT_EQ(spherical[0].V_pocket, direct->V_pocket);

  // Through the tables, at any c of an undeformed shape.
  for (const double c : {0.0, 0.6, 1.0}) {
    const OrientationNode node{c, 1.0 - c, 1.0};
    const OrientedPotential U([&](double s) { return nuclear(s); }, [&](double R) { return coulomb(R); },
                              skyrme::oriented_nucleus(g1, {}), skyrme::oriented_nucleus(g2, {}), range, node);
    expect_same_record(oriented_barrier(U, reaction, node), spherical[0], 1e-6, "c = " + std::to_string(c));
  }

  // The table of V_N against direct evaluation, across the barriers of all orientations.
  for (double s = 11.0; s <= 13.5; s += 0.0173) EXPECT_NEAR(nuclear(s), V.nuclear(s), 1e-4) << "s = " << s;
  EXPECT_THROW(nuclear(8.9), OutsideTable);
}

TEST(OrientedBarriers, TipLowestAndFarthestForProlateSideForOblate) {
  const GroundState &g1 = nucleus(16, 8), &g2 = nucleus(154, 62);
  for (const double beta2 : {0.25, -0.25}) {
    const auto records = skyrme::oriented_barriers(g1, g2, {}, {beta2, 0.0}, 8);
    ASSERT_EQ(records.size(), 8u);
    for (std::size_t i = 1; i < records.size(); ++i) {
      // Nodes in increasing c: toward the tip the barrier falls and moves out for a prolate shape.
      const double sign = beta2 > 0 ? 1.0 : -1.0;
      EXPECT_GT(records[i].node.c2, records[i - 1].node.c2);
      EXPECT_LT(sign * records[i].B0, sign * records[i - 1].B0) << "beta2 " << beta2 << ", node " << i;
      EXPECT_GT(sign * records[i].R0, sign * records[i - 1].R0) << "beta2 " << beta2 << ", node " << i;
    }
  }
}

// Wong's formula for one barrier (mb).
double wong_sigma(const OrientedParameters& p, double E) {
  const double x = 2.0 * std::numbers::pi * (E - p.B0) / p.hw0;
  const double log_term = x > 30.0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x));
  return 10.0 * p.hw0 * p.R0 * p.R0 / (2.0 * E) * log_term;
}

TEST(OrientedBarriers, ThirtyTwoNodesConvergedAgainstSixtyFourAndExchangeSymmetric) {
  // With one barrier per orientation, below the barriers only the nodes
  // within about 0.005 of the tip count (dB0/dc is 100 MeV there against
  // hbar omega/2 pi = 0.55 MeV): 16 nodes miss the average by up to 3 %,
  // 32 nodes agree with 64 to 1e-3.
  const GroundState &g1 = nucleus(48, 20), &g2 = nucleus(238, 92);
  const Deformation u{0.215, 0.093};
  const auto coarse = skyrme::oriented_barriers(g1, g2, {}, u, 32);
  const auto fine = skyrme::oriented_barriers(g1, g2, {}, u, 64);
  const auto average = [](const std::vector<OrientedParameters>& records, double E) {
    double sum = 0.0;
    for (const auto& p : records) sum += p.node.weight * wong_sigma(p, E);
    return sum;
  };
  int compared = 0;
  for (double E = 170.0; E <= 215.0; E += 0.5) {
    const double s_coarse = average(coarse, E), s_fine = average(fine, E);
    if (s_fine < 1e-6) continue;
    EXPECT_NEAR(s_coarse, s_fine, 1e-3 * s_fine) << "E = " << E;
    ++compared;
  }
  EXPECT_GT(compared, 60);

  // Exchanging the nuclei exchanges c1 and c2 and nothing else.
  const auto exchanged = skyrme::oriented_barriers(g2, g1, u, {}, 32);
  ASSERT_EQ(exchanged.size(), coarse.size());
  for (std::size_t i = 0; i < coarse.size(); ++i) {
    EXPECT_EQ(exchanged[i].node.c1, coarse[i].node.c2);
    EXPECT_EQ(exchanged[i].node.weight, coarse[i].node.weight);
    expect_same_record(exchanged[i], coarse[i], 1e-9, "node " + std::to_string(i));
  }
}

}  // namespace
