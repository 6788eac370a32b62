// The orientation average against the spherical calculation, its symmetry in
// the two nuclei, and the orientation table's reading.
#include <gtest/gtest.h>

#include <cmath>
#include <quenrik4/oriented.hpp>
#include <string>
#include <vector>

namespace {

using quenrik4::CaptureError;
using quenrik4::Distribution;
using quenrik4::MassTable;
using quenrik4::OrientedBarrierTable;

const MassTable& masses() {
  static const MassTable table = MassTable::read(QUENRIK4_DATA_DIR "/Mexcess.WS4");
  return table;
}

const OrientedBarrierTable& shipped() {
  static const OrientedBarrierTable table = OrientedBarrierTable::read(QUENRIK4_DATA_DIR "/oriented-barriers.txt");
  return table;
}

TEST(CaptureOriented, TwoSphericalNucleiEmpiricalOrReducedIsTheSphericalCalculationBitForBit) {
  for (const quenrik4::Reaction reaction : {quenrik4::Reaction{48, 20, 208, 82}, {40, 20, 40, 20}, {40, 20, 48, 20}}) {
    for (const auto distribution : {Distribution::empirical, Distribution::reduced}) {
      const auto oriented = quenrik4::capture_oriented(reaction, shipped(), masses(), distribution);
      ASSERT_EQ(oriented.orientations.size(), 1u);
      const auto& o = oriented.orientations[0];
      const auto spherical = quenrik4::capture(reaction, {o.R0, o.B0, o.hw0, o.B0 - o.V_pocket}, masses());
      EXPECT_EQ(oriented.energies, spherical.energies);
      EXPECT_EQ(oriented.sigma, spherical.sigma);
      EXPECT_EQ(oriented.mean_barrier, spherical.average_barrier);
      EXPECT_EQ(oriented.sigma_at(190.05), spherical.sigma_at(190.05));
    }
  }
}

TEST(CaptureOriented, DeformedProjectileOnSphericalTargetEqualsTheReverse) {
  for (const auto distribution : {Distribution::single, Distribution::empirical, Distribution::reduced}) {
    const auto forward = quenrik4::capture_oriented({48, 20, 238, 92}, shipped(), masses(), distribution);
    const auto reverse = quenrik4::capture_oriented({238, 92, 48, 20}, shipped(), masses(), distribution);
    ASSERT_EQ(forward.orientations.size(), 32u);
    EXPECT_EQ(forward.orientations[5].c2, reverse.orientations[5].c1);
    EXPECT_EQ(forward.energies, reverse.energies);
    EXPECT_EQ(forward.sigma, reverse.sigma);
    EXPECT_EQ(forward.mean_barrier, reverse.mean_barrier);
    // Below every spherical barrier the tips still capture.
    EXPECT_GT(forward.sigma_at(185.0), 1e-3);
  }
}

TEST(CaptureOriented, WithoutTheGridTheSameSigmaAndMeanBarrierBitForBit) {
  const std::vector<double> energies{150.0, 185.0, 190.05, 197.33, 210.0, 260.0};
  for (const quenrik4::Reaction reaction : {quenrik4::Reaction{48, 20, 238, 92}, {48, 20, 208, 82}}) {
    for (const auto distribution : {Distribution::single, Distribution::empirical, Distribution::reduced}) {
      const auto full = quenrik4::capture_oriented(reaction, shipped(), masses(), distribution);
      const auto lazy = quenrik4::capture_oriented(reaction, shipped(), masses(), distribution, quenrik4::Grid::none);
      EXPECT_TRUE(lazy.energies.empty() && lazy.sigma.empty());
      EXPECT_EQ(lazy.sigma_at(energies), full.sigma_at(energies));
      EXPECT_EQ(lazy.sigma_at(full.energies[7]), full.sigma[7]);
      EXPECT_EQ(lazy.mean_barrier, full.mean_barrier);
      EXPECT_EQ(lazy.barrier_variance, full.barrier_variance);
      EXPECT_EQ(lazy.weight_used, full.weight_used);
    }
  }
}

TEST(CaptureOriented, OrientationsWithoutBarrierLeftOutAndTableErrorsNamed) {
  const auto table = OrientedBarrierTable::parse(
      "# heading\n"
      "  86 36 208 82 0.25 1.0 0.5 nan nan nan nan nan\n"
      "  86 36 208 82 0.75 1.0 0.5 12.2 316.0 3.0 nan nan\n");
  const auto single = quenrik4::capture_oriented({86, 36, 208, 82}, table, masses(), Distribution::single);
  EXPECT_EQ(single.weight_used, 0.5);
  EXPECT_EQ(single.mean_barrier, 316.0);
  EXPECT_THROW(quenrik4::capture_oriented({86, 36, 208, 82}, table, masses(), Distribution::empirical), CaptureError);
  EXPECT_THROW(quenrik4::capture_oriented({48, 20, 208, 82}, table, masses()), CaptureError);
  try {
    OrientedBarrierTable::parse("48 20 208 82 1 1 1 12 183 3.5 10.4\n", "t.txt");
    ADD_FAILURE() << "a record of eleven fields was read";
  } catch (const CaptureError& e) {
    EXPECT_EQ(std::string(e.what()), "t.txt: line 1: expected A1 Z1 A2 Z2 c1 c2 weight R0 B0 hw0 R_pocket V_pocket");
  }
}

TEST(CaptureOriented, ShiftedBarriersKeepThePocketsDepthAndSigmaAtStaysFinite) {
  const auto orientations = shipped().find({48, 20, 238, 92});
  const auto shifted = quenrik4::shift_barriers(orientations, -2.5);
  ASSERT_EQ(shifted.size(), orientations.size());
  for (std::size_t i = 0; i < shifted.size(); ++i) {
    EXPECT_EQ(shifted[i].B0, orientations[i].B0 - 2.5);
    EXPECT_EQ(shifted[i].B0 - shifted[i].V_pocket, orientations[i].B0 - orientations[i].V_pocket);
    EXPECT_EQ(shifted[i].R0, orientations[i].R0);
  }
  EXPECT_THROW(quenrik4::shift_barriers(orientations, NAN), CaptureError);
  for (const auto distribution : {Distribution::single, Distribution::empirical, Distribution::reduced}) {
    const auto r = quenrik4::capture_oriented({48, 20, 238, 92}, shifted, masses(), distribution, quenrik4::Grid::none);
    EXPECT_EQ(r.sigma_at(0.0), 0.0);
    EXPECT_GT(r.sigma_at(600.0), r.sigma_at(300.0));
    EXPECT_TRUE(std::isfinite(r.sigma_at(1e5)));
    EXPECT_THROW(r.sigma_at(NAN), CaptureError);
  }
  EXPECT_THROW(quenrik4::capture_oriented({92, 238, 48, 20}, shifted, masses()), CaptureError);  // not a nucleus
}

}  // namespace
