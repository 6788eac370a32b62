#include "xsection/excitation_function.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "support/scratch.hpp"
#include "xsection/kernel.hpp"

namespace xsection {
namespace {

using testing_support::Scratch;

struct Written {
  std::string console, fusion, distribution, summary;
  KeptValues kept;
};

Written run_excitation_function(double Rm, double B0, double hw0, double Emin, double Emax, double d) {
  Scratch scratch;
  Written written;
  const testing_support::Outcome outcome = scratch.call([&](textio::Io& io) {
    io.open(kFusionUnit, "fusion.dat");
    io.open(kDistributionUnit, "D.dat");
    io.open(kSummaryUnit, "output.dat");
    const double f = single(0.926f);
    excitation_function(io, written.kept, Rm, B0, hw0, Emin, Emax, f, d);
    io.stop();
  });
  written.console = outcome.out;
  written.fusion = scratch.read("fusion.dat");
  written.distribution = scratch.read("D.dat");
  written.summary = scratch.read("output.dat");
  return written;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

TEST(ExcitationFunction, ReproducesTheWorkedExample) {
  const Written w = run_excitation_function(10.0, 100.0, 4.0, 78.41, 138.25, 1.0);
  const auto fusion = lines(w.fusion);
  ASSERT_EQ(fusion.size(), 3u + 599u);
  EXPECT_EQ(fusion[0], " ==========================================\r");
  EXPECT_EQ(fusion[1], "       Ecm (MeV)    Sigma (mb) \r");
  EXPECT_EQ(fusion[2], fusion[0]);
  EXPECT_EQ(fusion[3], "       78.410       0.000001326\r");
  EXPECT_EQ(fusion[4], "       78.510       0.000001547\r");
  EXPECT_EQ(fusion[3 + 200], "       98.410     118.512979063\r");
  EXPECT_EQ(fusion.back(), "      138.210     973.653844962\r");

  const auto distribution = lines(w.distribution);
  ASSERT_EQ(distribution.size(), 444u);
  EXPECT_EQ(distribution.front().substr(0, 13), "    74.100000");
  EXPECT_EQ(distribution.back().substr(0, 13), "   118.400000");
  std::string largest = distribution.front();
  for (const auto& record : distribution) {
    ASSERT_EQ(record.size(), 26u);
    if (record.substr(13) > largest.substr(13)) largest = record;
  }
  EXPECT_EQ(largest, "    94.600000    0.112278\r");

  EXPECT_EQ(w.console, " \r\n Average Barrier height:      95.695\r\n");
  EXPECT_EQ(w.summary, " Average Barrier height:      95.695\r\n");
  EXPECT_EQ(w.kept.W1, 1.850000023841858);
  EXPECT_EQ(w.kept.W2, 3.700000047683716);
}

TEST(ExcitationFunction, SmallWidthRecordShowsTheWidthsAsFirstComputed) {
  const Written w = run_excitation_function(10.0, 100.0, 1.5, 78.41, 79.0, 1.0);
  EXPECT_EQ(lines(w.console).front(), " W1, W2, FWHM=    1.850    3.700    0.840\r");
  EXPECT_EQ(lines(w.distribution).size(), 101u);
  EXPECT_EQ(w.kept.W1, 0.8400000035762787);
  EXPECT_EQ(w.kept.W2, 0.8400000035762787);
}

TEST(ExcitationFunction, EmptyGridsGiveNotANumberForTheAverage) {
  // Emax below Emin: no energies; a negative B0: no barrier points.
  for (const auto& [B0, Emin, Emax] : {std::tuple{100.0, 80.0, 70.0}, std::tuple{-10.0, 80.0, 81.0}}) {
    const Written w = run_excitation_function(10.0, B0, 4.0, Emin, Emax, 1.0);
    EXPECT_EQ(w.distribution, "");
    EXPECT_EQ(w.summary, " Average Barrier height:         NaN\r\n");
    for (std::size_t i = 3; i < lines(w.fusion).size(); ++i) {
      EXPECT_EQ(lines(w.fusion)[i].substr(13), "       0.000000000\r");
    }
  }
}

}  // namespace
}  // namespace xsection
