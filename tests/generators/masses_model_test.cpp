#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "correction.hpp"
#include "duflo_zuker.hpp"
#include "evaluated.hpp"
#include "mass_table.hpp"
#include "physical_constants.hpp"

namespace {

std::vector<masses::Evaluated> shipped_evaluated_masses() {
  std::ifstream in(std::string(QUENRIK4_DATA_DIR) + "/evaluated-masses.txt");
  std::ostringstream text;
  text << in.rdbuf();
  return masses::parse_evaluated(text.str());
}

TEST(DufloZuker, ValenceSpacesCloseAtTheSpinOrbitMagicNumbersAndBeyond258) {
  // The valence space (rest of shell p and the j = p + 3/2 orbit of shell
  // p + 1) holds p(p + 1) + 2 + 2p + 2 states: the closures go on past 258
  // by the same rule.
  for (int magic : {2, 6, 14, 28, 50, 82, 126, 184, 258, 350, 462}) {
    SCOPED_TRACE(magic);
    const auto closed = masses::fill_shells(magic, 0);
    EXPECT_EQ(closed.valence, 0.0);
    EXPECT_EQ(closed.valence_s3, 0.0);
    EXPECT_GT(masses::fill_shells(magic + 1, 0).valence, 0.0);
    EXPECT_GT(masses::fill_shells(magic - 1, 0).valence, 0.0);
  }
  // Between two closures, k particles weigh as much as k holes.
  for (const auto& [low, high] : {std::pair{28, 50}, {82, 126}, {184, 258}, {258, 350}}) {
    SCOPED_TRACE(low);
    for (int k = 1; k < high - low; ++k) {
      EXPECT_DOUBLE_EQ(masses::fill_shells(low + k, 0).valence, masses::fill_shells(high - k, 0).valence);
    }
  }
}

TEST(DufloZuker, PairingTermByParityClass) {
  struct Row {
    int Z, N;
    double expected;
  };
  const Row rows[] = {
      {82, 126, 2.0 - 44.0 / 208.0},  // even-even
      {83, 125, 42.0 / 208.0},        // odd-odd
      {82, 125, 1.0},                 // odd neutron, neutrons in excess
      {83, 126, 1.0 - 43.0 / 209.0},  // odd proton, neutrons in excess
      {51, 50, 1.0},                  // odd proton, protons in excess
      {52, 51, 1.0 - 1.0 / 103.0},    // odd neutron, protons in excess
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "Z=" << row.Z << " N=" << row.N);
    EXPECT_DOUBLE_EQ(masses::pairing_term(row.Z, row.N), row.expected);
  }
}

TEST(DufloZuker, ConventionsAtTheEdgesOfTheChart) {
  EXPECT_EQ(masses::binding_energy(0, 5), 0.0);
  EXPECT_EQ(masses::binding_energy(3, 0), 0.0);
  EXPECT_DOUBLE_EQ(masses::mass_excess(1, 0), generators::kMassExcessH1);
  EXPECT_DOUBLE_EQ(masses::mass_excess(0, 1), generators::kMassExcessNeutron);
  EXPECT_EQ(masses::coulomb_term(1, 1), 0.0);
  // Spherical up to Z = 50 even where the deformed configuration binds more;
  // the more bound of the two above.
  for (const auto& [Z, N] : {std::pair{38, 66}, {50, 70}, {66, 96}, {92, 146}, {120, 184}, {140, 300}}) {
    SCOPED_TRACE(testing::Message() << "Z=" << Z << " N=" << N);
    const double spherical = masses::spherical_terms(Z, N).binding_energy();
    const double deformed = masses::deformed_terms(Z, N).binding_energy();
    EXPECT_TRUE(std::isfinite(spherical) && std::isfinite(deformed));
    EXPECT_EQ(masses::binding_energy(Z, N), Z <= 50 ? spherical : std::max(spherical, deformed));
  }
  EXPECT_GT(masses::deformed_terms(38, 66).binding_energy(), masses::spherical_terms(38, 66).binding_energy() + 1.0);
  EXPECT_GT(masses::deformed_terms(66, 96).binding_energy(), masses::spherical_terms(66, 96).binding_energy());
}

TEST(DufloZuker, DeviationFromTheEvaluatedMasses) {
  // Published: about 0.5 MeV on the 1995 masses.  A wrong term shows as
  // several MeV overall or as a bias of one (Z, N) parity class.
  struct Spread {
    int count = 0;
    double sum = 0.0, sum2 = 0.0;
    void add(double x) { ++count, sum += x, sum2 += x * x; }
    double rms() const { return std::sqrt(sum2 / count); }
    double mean() const { return sum / count; }
  } all, precise, parity[2][2], superheavy;
  for (const auto& e : shipped_evaluated_masses()) {
    const double residual = e.excess - masses::mass_excess(e.Z, e.N());
    if (e.Z >= 104 && e.N() >= 165 && e.N() <= 175) superheavy.add(residual);
    if (e.A < 16 || e.N() >= 156) continue;
    all.add(residual);
    if (e.decimals >= 6) precise.add(residual);
    parity[e.Z % 2][e.N() % 2].add(residual);
  }
  EXPECT_GT(all.count, 3000);
  EXPECT_NEAR(all.rms(), 0.73, 0.03);
  EXPECT_NEAR(precise.rms(), 0.55, 0.03);
  for (const auto& row : parity) {
    for (const auto& cls : row) {
      EXPECT_LT(std::abs(cls.mean()), 0.15);
      EXPECT_LT(cls.rms(), 0.8);
    }
  }
  // The formula binds the heaviest known nuclei too strongly: what the
  // residual correction is for.
  EXPECT_GT(superheavy.mean(), 4.0);
  EXPECT_LT(superheavy.mean(), 7.0);
}

TEST(Correction, FollowsNearbyResidualsAndFadesFarFromThem) {
  // A patch of constant residuals 1 MeV, 9 x 9 nuclides around (50, 70).
  std::vector<masses::Residual> patch;
  for (int Z = 46; Z <= 54; ++Z) {
    for (int N = 66; N <= 74; ++N) patch.push_back({Z, N, 1.0});
  }
  for (const auto method : {masses::Method::kernel, masses::Method::rbf}) {
    SCOPED_TRACE(masses::method_name(method));
    const masses::Correction correction(patch, {method, 2.0, 0.01});
    EXPECT_NEAR(correction.at(50, 70), 1.0, 0.02);
    EXPECT_NEAR(correction.at(54, 74), 1.0, 0.05);
    const double step1 = correction.at(50, 76), step4 = correction.at(50, 80), step8 = correction.at(50, 84);
    EXPECT_GT(step1, step4);
    EXPECT_GT(step4, step8);
    EXPECT_LT(step8, 0.01);
    EXPECT_EQ(correction.at(50, 120), 0.0);
    EXPECT_EQ(correction.at(0, 0), 0.0);
  }
  EXPECT_THROW(masses::Correction(patch, {masses::Method::rbf, 0.0, 0.01}), std::invalid_argument);
}

TEST(MassTable, BoundRangeEndsWhereASeparationEnergyStopsBeingPositive) {
  auto B = [](int Z, int N) { return masses::binding_energy(Z, N); };
  for (int Z : {8, 20, 50, 82, 92, 114, 126, 140}) {
    SCOPED_TRACE(Z);
    const auto range = masses::bound_range(Z);
    ASSERT_LT(range.N_min, range.N_max);
    EXPECT_GT(B(Z, range.N_max) - B(Z, range.N_max - 1), 0.0);
    EXPECT_LE(B(Z, range.N_max + 1) - B(Z, range.N_max), 0.0);
    EXPECT_GT(B(Z, range.N_min) - B(Z - 1, range.N_min), 0.0);
    EXPECT_LE(B(Z, range.N_min - 1) - B(Z - 1, range.N_min - 1), 0.0);
  }
}

TEST(MassTable, RecordsCoverTheChartAndKeepEvaluatedMasses) {
  // 12C (0.0 by definition), a lone superheavy far beyond the drip line and
  // an ordinary nuclide.
  const std::vector<masses::Evaluated> evaluated = {
      {12, 6, 0.0, 0}, {208, 82, -21.748059, 6}, {400, 118, 500.0, 3}, {4, 2, 2.424916, 9}};
  const auto records = masses::build_table(evaluated, masses::kTableCorrection);
  ASSERT_GT(records.size(), 8000u);
  for (std::size_t i = 1; i < records.size(); ++i) {
    ASSERT_LT(std::pair(records[i - 1].Z, records[i - 1].A), std::pair(records[i].Z, records[i].A));
  }
  EXPECT_EQ(records.front().Z, 1);
  EXPECT_EQ(records.back().Z, 140);
  int with_mass = 0;
  for (const auto& r : records) with_mass += r.evaluated.has_value();
  EXPECT_EQ(with_mass, 4);

  const std::string text = masses::format_table(records);
  EXPECT_NE(text.find("\n  12    6      0.000     0.000000\n"), std::string::npos);
  EXPECT_NE(text.find("\n 208   82 "), std::string::npos);
  EXPECT_NE(text.find("   -21.748059\n"), std::string::npos);
  EXPECT_NE(text.find("\n 400  118 "), std::string::npos);
  EXPECT_EQ(text.find("-0.000 "), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  // A record without an evaluated mass: its column 4 is 0.0.
  const auto pb200 = text.find("\n 200   82 ");
  ASSERT_NE(pb200, std::string::npos);
  EXPECT_EQ(text.substr(pb200 + 21, 14), "          0.0\n");
}

TEST(EvaluatedMasses, CommentsBlankLinesAndCrLfAreAccepted) {
  const auto records = masses::parse_evaluated("# header\n\n  48   20   -44.224769  6\r\n1 1 7.288971 11\n# end");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].A, 48);
  EXPECT_EQ(records[0].Z, 20);
  EXPECT_EQ(records[0].N(), 28);
  EXPECT_EQ(records[0].excess, -44.224769);
  EXPECT_EQ(records[0].decimals, 6);
  EXPECT_EQ(records[1].N(), 0);
}

TEST(EvaluatedMasses, BadRecordsAreRejectedNamingTheLine) {
  struct Row {
    const char* text;
    const char* message;
  };
  const Row rows[] = {
      {"# h\n48 20 -44.2\n", "line 2: expected A Z Delta decimals"},
      {"48 20 -44.2 6 7\n", "line 1: expected A Z Delta decimals"},
      {"48.5 20 -44.2 6\n", "line 1: expected A Z Delta decimals"},
      {"48 20 x 6\n", "line 1: expected A Z Delta decimals"},
      {"48 20 nan 6\n", "line 1: expected A Z Delta decimals"},
      {"48 20 -44.2 -1\n", "line 1: expected A Z Delta decimals"},
      {"1 0 8.07 5\n", "line 1: Z outside 1 to 140"},
      {"400 141 0.0 5\n", "line 1: Z outside 1 to 140"},
      {"2 3 0.0 5\n", "line 1: N = A - Z outside 0 to 400"},
      {"501 100 0.0 5\n", "line 1: N = A - Z outside 0 to 400"},
      {"4 2 2.4 9\n\n4 2 2.5 9\n", "line 3: nuclide already given on line 1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    try {
      masses::parse_evaluated(row.text);
      ADD_FAILURE() << "accepted";
    } catch (const masses::InputError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(row.message, 0), 0u) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
}

}  // namespace
