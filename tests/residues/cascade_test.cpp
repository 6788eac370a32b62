// The neutron cascade: its channels add up, it holds no fission without a
// barrier to cross, it agrees with a Monte Carlo of the same model, it
// converges on its energy grid, and it refuses chains the tables lack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "residues_fixture.hpp"

namespace {

using namespace quenrik4;
using residues_test::masses;
using residues_test::tables;

double total(const SurvivalChannels& c) {
  double sum = c.W_gt6 + c.W_fis;
  for (const double W : c.W) sum += W;
  return sum;
}

struct Case {
  int A, Z;
  double Estar;
  int J;
};

TEST(Cascade, ChannelsAddUpToOneAcrossEnergiesSpinsAndParameters) {
  SurvivalParameters low_saddle;
  low_saddle.saddle_level_density_ratio = 0.8;
  for (const auto& p : {SurvivalParameters{}, low_saddle}) {
    const SurvivalTable table(286, 112, 70.0, 60, tables(), masses(), p);
    for (const double E : {0.0, 3.0, 6.95, 12.3, 35.0, 51.07, 70.0}) {
      for (const int J : {0, 10, 60}) {
        const SurvivalChannels c = table.at(E, J);
        EXPECT_NEAR(total(c), 1.0, 1e-9) << "E=" << E << " J=" << J;
        EXPECT_GE(*std::min_element(c.W.begin(), c.W.end()), 0.0);
        EXPECT_GE(c.W_fis, 0.0);
      }
    }
  }
}

TEST(Cascade, WithoutAReachableSaddleNothingFissions) {
  const WmmTables high = residues_test::without_fission();
  for (const Case& c : {Case{286, 112, 35.0, 10}, Case{254, 102, 60.0, 0}, Case{292, 116, 4.0, 3}}) {
    const SurvivalResult r = survival(c.A, c.Z, c.Estar, c.J, high, masses());
    EXPECT_EQ(r.channels.W_fis, 0.0) << c.A;
    EXPECT_NEAR(total(r.channels), 1.0, 1e-9) << c.A;
  }
  // Below S_n the compound nucleus stays as it is.
  const SurvivalResult cold = survival(292, 116, 4.0, 3, high, masses());
  EXPECT_EQ(cold.channels.W[0], 1.0);
  ASSERT_EQ(cold.steps.size(), 1u);
  EXPECT_EQ(cold.steps[0].Gamma_n, 0.0);
}

// The same model event by event: p_n from the widths' own quadrature on a
// 0.02 MeV grid, the daughter's energy drawn from (T - U) rho(U) on a
// 0.005 MeV grid.
class MonteCarlo {
 public:
  MonteCarlo(int A, int Z, double Estar, int J, const SurvivalParameters& p) {
    double Emax = Estar;
    for (int k = 0; k < 7; ++k) {
      const int Ak = A - k;
      Nucleus n;
      n.Sn = residues::neutron_separation(masses(), Ak, Z);
      const WmmNucleus& wmm = *tables().find(Ak, Z);
      for (double E = n.Sn; E <= Emax + kStep; E += kStep) {
        const double Bf = residues::fission_barrier(wmm, E, J, p);
        const double Gn = residues::neutron_width(Ak, Z, E, J, n.Sn, kStep);
        const double Gf = residues::fission_width(Ak, Z, E, J, Bf, p, kStep);
        n.pn.push_back(Gn + Gf > 0.0 ? Gn / (Gn + Gf) : -1.0);
      }
      // The daughter's level density for the draw of its energy.
      const double a = residues::level_density_parameter(Ak - 1), delta = residues::pairing_shift(Ak - 1, Z);
      n.F.push_back(0.0), n.G.push_back(0.0);
      double previous = 0.0;
      for (double U = kFine; U <= Emax + kFine; U += kFine) {
        const double rho = residues::level_density(U - delta, J, a, Ak - 1);
        n.F.push_back(n.F.back() + 0.5 * kFine * (previous + rho));
        n.G.push_back(n.G.back() + 0.5 * kFine * ((U - kFine) * previous + U * rho));
        previous = rho;
      }
      nuclei_.push_back(std::move(n));
      Emax -= nuclei_.back().Sn;
      if (Emax < 0.0) Emax = 0.0;
    }
  }

  // Channel index of one history: 0..6 residues, 7 more than six, 8 fission.
  int history(double E, std::mt19937_64& random) const {
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int k = 0; k < 7; ++k) {
      const Nucleus& n = nuclei_[static_cast<std::size_t>(k)];
      if (E < n.Sn) return k;
      const double x = (E - n.Sn) / kStep;
      const auto i = std::min(static_cast<std::size_t>(x), n.pn.size() - 2);
      if (n.pn[i] < 0.0 || n.pn[i + 1] < 0.0) return k;
      const double pn = n.pn[i] + (x - static_cast<double>(i)) * (n.pn[i + 1] - n.pn[i]);
      if (uniform(random) >= pn) return 8;
      if (k == 6) return 7;
      E = n.daughter_energy(E - n.Sn, uniform(random));
    }
    return 7;
  }

 private:
  static constexpr double kStep = 0.02, kFine = 0.005;
  struct Nucleus {
    double Sn = 0.0;
    std::vector<double> pn;    // from S_n in steps of kStep; -1 where neither width is open
    std::vector<double> F, G;  // int rho dU and int U rho dU of the daughter from 0 to i kFine
    // The U whose cumulative share of (T - U) rho(U) on [0, T] is r.
    double daughter_energy(double T, double r) const {
      const auto C = [&](std::size_t j) { return T * F[j] - G[j]; };
      std::size_t hi = std::min(static_cast<std::size_t>(T / kFine), F.size() - 1);
      const double target = r * C(hi);
      std::size_t lo = 0;
      while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        (C(mid) < target ? lo : hi) = mid;
      }
      const double c0 = C(lo), c1 = C(hi);
      return (static_cast<double>(lo) + (c1 > c0 ? (target - c0) / (c1 - c0) : 0.0)) * kFine;
    }
  };
  std::vector<Nucleus> nuclei_;
};

TEST(Cascade, AgreesWithAMonteCarloOfTheSameModelWithinItsStatistics) {
  // A saddle level density below the ground state's keeps the residues
  // common enough to count.
  SurvivalParameters p;
  p.saddle_level_density_ratio = 0.8;
  for (const Case& c : {Case{254, 102, 30.0, 5}, Case{286, 112, 42.0, 25}}) {
    const SurvivalResult r = survival(c.A, c.Z, c.Estar, c.J, tables(), masses(), p);
    const MonteCarlo mc(c.A, c.Z, c.Estar, c.J, p);
    std::mt19937_64 random(20261213);
    constexpr int histories = 200000;
    std::vector<int> counts(9, 0);
    for (int i = 0; i < histories; ++i) ++counts[static_cast<std::size_t>(mc.history(c.Estar, random))];
    std::vector<double> expected(r.channels.W.begin(), r.channels.W.end());
    expected.push_back(r.channels.W_gt6);
    expected.push_back(r.channels.W_fis);
    for (std::size_t x = 0; x < 9; ++x) {
      const double W = expected[x], measured = counts[x] / double(histories);
      const double sigma = std::sqrt(std::max(W * (1.0 - W), 1.0 / histories) / histories);
      EXPECT_NEAR(measured, W, 4.0 * sigma + 2e-3 * W) << "A=" << c.A << " E*=" << c.Estar << " channel " << x;
    }
  }
}

// The hard cases sit near a channel's threshold (two neutrons from 296Lv at
// 15 MeV), or where a barrier above S_n opens the saddle only above it (290Mc
// in the chain of 293Mc).
TEST(Cascade, HalvingTheEnergyStepMovesNoChannelAboveOneInAMillionByOnePercent) {
  SurvivalParameters fine;
  fine.step = SurvivalParameters{}.step / 2.0;
  for (const Case& c : {Case{254, 102, 30.0, 5}, Case{254, 102, 45.0, 30}, Case{286, 112, 25.0, 0},
                        Case{286, 112, 40.0, 20}, Case{292, 116, 33.0, 10}, Case{296, 116, 15.0, 0},
                        Case{294, 116, 15.0, 30}, Case{293, 115, 30.0, 20}, Case{292, 114, 33.0, 10}}) {
    const SurvivalResult coarse = survival(c.A, c.Z, c.Estar, c.J, tables(), masses());
    const SurvivalResult halved = survival(c.A, c.Z, c.Estar, c.J, tables(), masses(), fine);
    for (std::size_t x = 0; x < 7; ++x) {
      if (coarse.channels.W[x] <= 1e-6) continue;
      EXPECT_NEAR(halved.channels.W[x] / coarse.channels.W[x], 1.0, 0.01)
          << "A=" << c.A << " E*=" << c.Estar << " x=" << x;
    }
  }
}

TEST(Cascade, StepsFollowTheMeanPathWithTheWidthsOfEachNucleus) {
  const SurvivalResult r = survival(286, 112, 35.0, 10, tables(), masses());
  ASSERT_GE(r.steps.size(), 3u);
  EXPECT_EQ(r.steps[0].E, 35.0);
  for (std::size_t k = 0; k + 1 < r.steps.size(); ++k) {
    const DecayStep& s = r.steps[k];
    EXPECT_EQ(s.A, 286 - static_cast<int>(k));
    EXPECT_NEAR(s.Sn, residues::neutron_separation(masses(), s.A, 112), 1e-12);
    EXPECT_NEAR(s.Bf, residues::fission_barrier(*tables().find(s.A, 112), s.E, 10.0), 1e-12);
    EXPECT_GT(s.Gamma_n, 0.0);
    EXPECT_GT(s.mean_neutron_energy, 0.0);
    EXPECT_NEAR(r.steps[k + 1].E, s.E - s.Sn - s.mean_neutron_energy, 1e-12);
  }
  EXPECT_LT(r.steps.back().E, r.steps.back().Sn);
}

TEST(Cascade, RefusesNucleiAndChainsOutsideTheTablesAndMissingMassesInOneLine) {
  const struct {
    int A, Z;
    std::string message;
  } cases[] = {
      {300, 130,
       "the compound nucleus A=300 Z=130 is outside the fission-barrier tables (the fission-barrier "
       "tables hold Z = 98-126)"},
      {258, 112,
       "the compound nucleus A=258 Z=112 is outside the fission-barrier tables (the fission-barrier "
       "tables hold Z = 98-126, for Z = 112 N = 148-192)"},
      {263, 112,
       "the neutron chain of A=263 Z=112 reaches A=259 Z=112, outside the fission-barrier tables (the "
       "fission-barrier tables hold Z = 98-126, for Z = 112 N = 148-192)"},
  };
  for (const auto& c : cases) {
    try {
      survival(c.A, c.Z, 30.0, 0, tables(), masses());
      ADD_FAILURE() << c.message;
    } catch (const CaptureError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  const MassTable few = MassTable::parse("286 112 166.148 0.0\n285 112 160.0 0.0\n");
  EXPECT_THROW(survival(286, 112, 30.0, 0, tables(), few), CaptureError);
  EXPECT_THROW(survival(286, 112, NAN, 0, tables(), masses()), CaptureError);
  const SurvivalTable table(286, 112, 40.0, 5, tables(), masses());
  EXPECT_THROW(table.at(40.5, 0), CaptureError);
  EXPECT_THROW(table.at(10.0, 6), CaptureError);
}

}  // namespace
