// The terms of the residue model one by one: the tables as read, hand values
// of the level density and its neighbours, P_CN, the partial waves of
// capture, and the reaction's bounds.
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

TEST(WmmTables, ReadsEveryNucleusByItsFixedColumnsIncludingTheTenSaddleDeformations) {
  EXPECT_EQ(tables().nuclei().size(), 1305u);
  const WmmNucleus* cf = tables().find(232, 98);
  ASSERT_NE(cf, nullptr);
  // "  98 134 232   59.52    0.07    1.54   -1.46    0.21 ..." and the saddle's
  // "... 61.80    2.35    1.68    0.67    0.39    0.04 ... -0.02    2.28".
  EXPECT_EQ(cf->Emic_gs, -1.46);
  EXPECT_EQ(cf->b2_gs, 0.21);
  EXPECT_EQ(cf->Emic_sd, 0.67);
  EXPECT_EQ(cf->b2_sd, 0.39);
  EXPECT_EQ(cf->Bf, 2.28);
  EXPECT_EQ(tables().find(231, 98), nullptr);
  EXPECT_EQ(tables().range(112), "the fission-barrier tables hold Z = 98-126, for Z = 112 N = 148-192");
}

TEST(WmmTables, RefusesABrokenRecordOrAnUnpairedNucleusInOneLine) {
  const std::string gs = "#\n  98 134 232   59.52    0.07    1.54   -1.46    0.21    0.00    0.08    0.00    0.01"
                         "    0.00    0.00    9.29    1.41    9.33    2.12   17.87\n";
  const std::string sd = "  98 134 232   61.80    2.35    1.68    0.67    0.39    0.04    0.00   -0.02    0.00"
                         "    0.00    0.00   -0.01    0.00   -0.02    2.28\n";
  EXPECT_EQ(WmmTables::parse(gs, sd).nuclei().size(), 1u);
  const struct {
    std::string gs, sd, message;
  } cases[] = {
      {gs, sd.substr(0, 100) + "\n", "(text) (saddles): line 1: not a record of format (3i4,15f8.2)"},
      {gs, "  98 135 233" + sd.substr(12), "(text): the saddle of A=233 Z=98 has no ground state"},
      {gs, "", "(text): the ground state of A=232 Z=98 has no saddle"},
      {"#\n  98 134 233" + gs.substr(14), sd, "(text) (ground states): line 2: not a record of format (3i4,16f8.2)"},
  };
  for (const auto& c : cases) {
    try {
      WmmTables::parse(c.gs, c.sd);
      ADD_FAILURE() << c.message;
    } catch (const CaptureError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_THROW(WmmTables::read_folder("/nonexistent"), CaptureError);
}

TEST(FissionBarrier, AtZeroExcitationAndSpinIsTheTablesStaticBarrierForEveryNucleus) {
  for (const auto& n : tables().nuclei()) {
    ASSERT_NEAR(residues::fission_barrier(n, 0.0, 0.0), n.Bf, 1e-12) << "A=" << n.A << " Z=" << n.Z;
  }
}

TEST(FissionBarrier, ShellCorrectionFadesWithExcitationAndRotationLowersIt) {
  const WmmNucleus& cn = *tables().find(286, 112);
  const double dmic = cn.Emic_sd - cn.Emic_gs, ED = residues::damping_energy(286);
  EXPECT_NEAR(ED, 5.48 * std::cbrt(286.0) / (1.0 + 1.3 / std::cbrt(286.0)), 1e-12);
  EXPECT_NEAR(ED, 30.155, 0.001);  // by hand
  EXPECT_NEAR(residues::fission_barrier(cn, 1e4, 0.0), cn.Bf - dmic, 1e-9);
  // I/hbar^2 = 0.4 A u (1.2 A^1/3 fm)^2 (1 + b2/3) / (hbar c)^2: 171.07/MeV for A = 286, b2 = 0.
  EXPECT_NEAR(residues::moment_of_inertia(286, 0.0), 171.07, 0.01);
  EXPECT_NEAR(residues::moment_of_inertia(286, 0.3) / residues::moment_of_inertia(286, 0.0), 1.1, 1e-12);
  const double rotation = 1.0 / (2.0 * residues::moment_of_inertia(286, cn.b2_gs)) -
                          1.0 / (2.0 * residues::moment_of_inertia(286, cn.b2_sd));
  EXPECT_GT(rotation, 0.0);
  EXPECT_NEAR(residues::fission_barrier(cn, 0.0, 40.0), cn.Bf - rotation * 40.0 * 41.0, 1e-9);
}

TEST(LevelDensity, HandValuesAndTheFloorOfItsPrefactor) {
  // A = 286: a = 23.8333/MeV, m^2 = 0.24 A^2/3 = 10.4181, sigma^2(10 MeV) = 97.776.
  const double a = residues::level_density_parameter(286);
  EXPECT_NEAR(a, 23.83333333, 1e-8);
  EXPECT_NEAR(residues::spin_cutoff_squared(10.0, a, 286), 97.776, 1e-3);
  EXPECT_NEAR(residues::level_density(10.0, 5.0, a, 286) / 1.87568e8, 1.0, 1e-5);  // by hand
  // Below 1 MeV only the exponential's sqrt(aU) still follows U.
  const double low = residues::level_density(0.25, 0.0, a, 286), one = residues::level_density(1.0, 0.0, a, 286);
  EXPECT_NEAR(low / one, std::exp(2.0 * std::sqrt(a * 0.25) - 2.0 * std::sqrt(a)), 1e-12);
  EXPECT_EQ(residues::level_density(0.0, 0.0, a, 286), 0.0);
  EXPECT_EQ(residues::level_density(-1.0, 3.0, a, 286), 0.0);

  const struct {
    int A, Z;
    double delta;
  } pairing[] = {{286, 112, 12.0 / std::sqrt(286.0)}, {285, 112, 0.0}, {284, 111, -12.0 / std::sqrt(284.0)}};
  for (const auto& p : pairing) EXPECT_DOUBLE_EQ(residues::pairing_shift(p.A, p.Z), p.delta) << p.A;
}

TEST(Widths, ClosedBelowTheirThresholdsAndTheFissionTransmissionAtTheSaddle) {
  EXPECT_EQ(residues::neutron_width(286, 112, 6.0, 0.0, 6.91), 0.0);
  EXPECT_EQ(residues::fission_width(286, 112, 2.0, 0.0, 2.2), 0.0);
  EXPECT_DOUBLE_EQ(residues::fission_transmission(0.0), 0.5);
  EXPECT_NEAR(residues::fission_transmission(2.2), 1.0 / (1.0 + std::exp(-2.0 * std::numbers::pi)), 1e-15);
  const double Gn = residues::neutron_width(286, 112, 20.0, 0.0, 6.91), Gf = residues::fission_width(286, 112, 20.0, 0.0, 2.2);
  EXPECT_GT(Gn, 0.0);
  EXPECT_GT(Gf, Gn);  // superheavy: fission wins each step
}

TEST(FusionProbability, EffectiveFissilityCheckValuesAndBounds) {
  EXPECT_NEAR(residues::effective_fissility(48, 20, 238, 92), 0.8535, 5e-5);
  EXPECT_NEAR(residues::effective_fissility(70, 30, 208, 82), 0.9045, 5e-5);
  const double x_eff = residues::effective_fissility(48, 20, 238, 92), P0 = residues::fusion_plateau(x_eff);
  EXPECT_NEAR(P0, 1.7e-4, 0.05e-4);
  for (const double E : {-50.0, 0.0, 30.0, 1e3}) {
    const double P = residues::fusion_probability(E, 30.7, x_eff);
    EXPECT_LE(P, P0);
    EXPECT_GE(P, 0.0);
  }
  EXPECT_NEAR(residues::fusion_probability(30.7, 30.7, x_eff), P0 / 2.0, 1e-18);
}

TEST(NeutronSeparation, FromTheMassTableAndRefusedWithoutAMass) {
  const MassTable pair = MassTable::parse("285 112 160.0 0.0\n286 112 166.148 0.0\n");
  EXPECT_NEAR(residues::neutron_separation(pair, 286, 112), 160.0 + 8.0713181 - 166.148, 1e-12);
  const MassTable partial = MassTable::parse("286 112 166.148 0.0\n");
  try {
    residues::neutron_separation(partial, 286, 112);
    ADD_FAILURE();
  } catch (const CaptureError& e) {
    EXPECT_EQ(std::string(e.what()),
              "no mass excess for A=285 Z=112 in the mass table: the neutron separation energy of A=286 Z=112 "
              "needs it");
  }
}

}  // namespace
