// The reaction: partial waves that give back the capture cross section for
// every capture model, and residue cross sections within their bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <quenrik4/residues.hpp>
#include <string>

#include "residues_fixture.hpp"

namespace {

using namespace quenrik4;
using residues_test::masses;
using residues_test::tables;

const OrientedBarrierTable& oriented() {
  static const OrientedBarrierTable t = OrientedBarrierTable::read(QUENRIK4_DATA_DIR "/oriented-barriers.txt");
  return t;
}

double pi_lambdabar2_mb(const Reaction& r, double Ecm) {
  const double mu = r.A1 * r.A2 / (r.A1 + r.A2) * residues::kAtomicMassUnit;
  return 10.0 * std::numbers::pi * residues::kHbarC * residues::kHbarC / (2.0 * mu * Ecm);
}

TEST(PartialWaves, SumToTheCaptureCrossSectionOfEveryCaptureModel) {
  const Reaction U{48, 20, 238, 92};
  const BarrierTable barriers = BarrierTable::read(QUENRIK4_DATA_DIR "/ETF2_SkM.txt");
  const struct {
    const char* name;
    BarrierComponents capture;
  } models[] = {
      {"empirical", BarrierComponents::of(capture(U, barriers, masses()))},
      {"oriented single", BarrierComponents::of(capture_oriented(U, oriented(), masses(), Distribution::single, Grid::none))},
      {"oriented empirical",
       BarrierComponents::of(capture_oriented(U, oriented(), masses(), Distribution::empirical, Grid::none))},
      {"oriented reduced", BarrierComponents::of(capture_oriented(U, oriented(), masses(), Distribution::reduced, Grid::none))},
  };
  for (const auto& m : models) {
    for (const double Ecm : {170.0, 185.0, 195.0, 230.0}) {
      const std::vector<double> T = partial_waves(U, m.capture, Ecm);
      ASSERT_FALSE(T.empty()) << m.name;
      double sum = 0.0;
      for (std::size_t l = 0; l < T.size(); ++l) sum += (2.0 * l + 1.0) * T[l];
      EXPECT_NEAR(pi_lambdabar2_mb(U, Ecm) * sum / m.capture.sigma_cap(Ecm), 1.0, 1e-12) << m.name << " " << Ecm;
      // The scale to the capture's own sigma stays near 1: the program's
      // fold differs from the plain Wong fold of its distribution by a few %.
      EXPECT_LE(T.front(), 1.05) << m.name << " " << Ecm;
      for (std::size_t l = 1; l < T.size(); ++l) ASSERT_LE(T[l], T[l - 1] * (1.0 + 1e-12)) << m.name << " l=" << l;
    }
  }
  EXPECT_TRUE(partial_waves(U, models[0].capture, -1.0).empty());
}

TEST(PartialWaves, OneSphericalBarrierGivesWongsPenetrabilityWithoutRescaling) {
  // The capture's own Wong formula is the sum over l done as an integral:
  // the scale factor is 1 to the sum's discreteness, which shows mu and R.
  const Reaction Pb{48, 20, 208, 82};
  const auto single = capture_oriented(Pb, oriented(), masses(), Distribution::single, Grid::none);
  const Orientation& o = single.orientations.at(0);
  for (const double Ecm : {o.B0 - 3.0, o.B0, o.B0 + 10.0}) {
    const std::vector<double> T = partial_waves(Pb, BarrierComponents::of(single), Ecm);
    const double mu = 48.0 * 208.0 / 256.0 * residues::kAtomicMassUnit;
    for (const int l : {0, 20}) {
      const double shift = residues::kHbarC * residues::kHbarC * l * (l + 1.0) / (2.0 * mu * o.R0 * o.R0);
      const double wong = 1.0 / (1.0 + std::exp(2.0 * std::numbers::pi * (o.B0 + shift - Ecm) / o.hw0));
      EXPECT_NEAR(T.at(static_cast<std::size_t>(l)) / wong, 1.0, 0.01) << Ecm << " l=" << l;
    }
  }
}

TEST(EvaporationResidues, CrossSectionsWithinCaptureTimesFusionAndFusionWithinItsPlateau) {
  const Reaction U{48, 20, 238, 92};
  const auto capture = BarrierComponents::of(capture_oriented(U, oriented(), masses(), Distribution::reduced, Grid::none));
  const std::vector<double> grid = excitation_grid(0.0, 70.0, 1.0);
  ASSERT_EQ(grid.size(), 71u);
  const ResidueResult r = evaporation_residues(U, capture, masses(), tables(), grid);
  EXPECT_NEAR(r.x_eff, 0.8535, 5e-5);
  EXPECT_NEAR(r.P0, 1.7e-4, 0.05e-4);
  EXPECT_LE(r.P0, 1.0);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    EXPECT_NEAR(r.Ecm[i], grid[i] - r.Q, 1e-12);
    EXPECT_NEAR(r.Elab[i], r.Ecm[i] * 286.0 / 238.0, 1e-9);
    EXPECT_LE(r.P_CN[i], r.P0);
    double all = 0.0;
    for (std::size_t x = 0; x < 7; ++x) {
      EXPECT_LE(r.sigma[x][i], r.sigma_cap[i] * r.P_CN[i] * (1.0 + 1e-12)) << "E*=" << grid[i] << " x=" << x;
      EXPECT_NEAR(r.sigma[x][i], r.sigma_cap[i] * r.P_CN[i] * r.W[x][i], 1e-12 * r.sigma_cap[i]);
      all += r.sigma[x][i];
    }
    EXPECT_LE(all, r.sigma_cap[i] * r.P_CN[i] * (1.0 + 1e-12));
  }
  // 286Cn: the 3n and 4n channels peak above the 2n channel's energy.
  const auto peak = [&](std::size_t x) {
    return std::max_element(r.sigma[x].begin(), r.sigma[x].end()) - r.sigma[x].begin();
  };
  EXPECT_LT(peak(2), peak(3));
  EXPECT_LT(peak(3), peak(4));
}

TEST(EvaporationResidues, WithCertainFusionAndNoFissionTheResiduesAreTheCapture) {
  // P0 = 1 and the step of P_CN sharp; every barrier out of reach. Below the
  // seventh neutron's threshold every captured nucleus is a residue.
  FusionParameters certain;
  certain.xi = 100.0, certain.Delta = 1e-3;
  const Reaction U{48, 20, 238, 92};
  const BarrierTable barriers = BarrierTable::read(QUENRIK4_DATA_DIR "/ETF2_SkM.txt");
  const auto capture = BarrierComponents::of(quenrik4::capture(U, barriers, masses()));
  const std::vector<double> grid{31.5, 35.0, 40.0};
  const ResidueResult r = evaporation_residues(U, capture, masses(), residues_test::without_fission(), grid, certain);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    EXPECT_NEAR(r.P_CN[i], 1.0, 1e-12);
    double all = 0.0;
    for (std::size_t x = 0; x < 7; ++x) all += r.sigma[x][i];
    EXPECT_NEAR(all / r.sigma_cap[i], 1.0, 1e-9) << grid[i];
  }
}

TEST(EvaporationResidues, RefusesWhatItCannotComputeInOneLine) {
  const Reaction light{16, 8, 208, 82};
  const BarrierComponents capture{{{1.0, {75.0}, {1.0}, 1.0, 11.0, 4.0}}, [](double) { return 100.0; }};
  const std::vector<double> grid{30.0};
  try {
    evaporation_residues(light, capture, masses(), tables(), grid);
    ADD_FAILURE();
  } catch (const CaptureError& e) {
    EXPECT_EQ(std::string(e.what()), "the compound nucleus A=224 Z=90 is outside the fission-barrier tables (the "
                                     "fission-barrier tables hold Z = 98-126)");
  }
  const MassTable none = MassTable::parse("48 20 -44.2 0.0\n");
  try {
    evaporation_residues({48, 20, 238, 92}, capture, none, tables(), grid);
    ADD_FAILURE();
  } catch (const CaptureError& e) {
    EXPECT_EQ(std::string(e.what()), "no mass excess for A=238 Z=92 in the mass table: the reaction's Q needs it");
  }
  EXPECT_THROW(evaporation_residues({48.5, 20, 238, 92}, capture, masses(), tables(), grid), CaptureError);
  EXPECT_THROW(excitation_grid(10.0, 0.0, 1.0), CaptureError);
}

}  // namespace
