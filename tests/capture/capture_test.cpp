// The library call against the program's own records, and the tables' rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <quenrik4/capture.hpp>
#include <string>
#include <thread>
#include <vector>

#include "textio/edit_output.hpp"

namespace {

using quenrik4::BarrierTable;
using quenrik4::CaptureError;
using quenrik4::MassTable;

// The golden run's folder holds its tables too.
const std::string kBarrierTable = GOLDEN_DIR "/48Ca_208Pb/ETF2_SkM.txt";
const std::string kMassTable = GOLDEN_DIR "/48Ca_208Pb/Mexcess.WS4";

std::string golden(const char* name) {
  std::ifstream in(std::string(GOLDEN_DIR "/48Ca_208Pb/") + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string fixed(double value, int w, int d) {
  std::string text;
  textio::edit_real(text, value, w, d);
  return text;
}

TEST(Capture, RendersToTheGoldenRecordsByteForByte) {
  const auto r = quenrik4::capture({48, 20, 208, 82}, BarrierTable::read(kBarrierTable), MassTable::read(kMassTable));
  std::string fusion;
  for (std::size_t i = 0; i < r.energies.size(); ++i) {
    fusion += " " + fixed(r.energies[i], 12, 3) + fixed(r.sigma[i], 18, 9) + "\r\n";
  }
  EXPECT_TRUE(golden("fusion.dat").ends_with(fusion));
  const std::string all = golden("fusion.dat");
  EXPECT_EQ(static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')), r.energies.size() + 4);
  std::string distribution;
  for (std::size_t i = 0; i < r.B.size(); ++i)
    distribution += " " + fixed(r.B[i], 12, 6) + fixed(r.D[i], 12, 6) + "\r\n";
  EXPECT_EQ(distribution, golden("D.dat"));

  const std::string summary = golden("output.dat");
  for (const std::string& record : {" Average Barrier Radius Rm=" + fixed(r.Rm, 9, 3), " Q-value=" + fixed(r.Q, 12, 3),
                                    " Q0=" + fixed(r.Q0.value(), 14, 3), " g factor=" + fixed(r.g, 8, 3),
                                    " Average Barrier height:" + fixed(r.average_barrier, 12, 3),
                                    " Bass Barrier (1974)  = " + fixed(r.VBass, 12, 3),
                                    " Excitation energy at E=VBass :" + fixed(r.Ex_VBass, 12, 3)}) {
    EXPECT_NE(summary.find(record + "\r\n"), std::string::npos) << record;
  }
  ASSERT_TRUE(r.reference.has_value());
  EXPECT_EQ(r.reference->A1, 41);
  EXPECT_EQ(r.reference->A2, 208);
  EXPECT_TRUE(r.missing.empty());
}

TEST(Capture, SigmaAtAnyEnergyIsTheSameFold) {
  const auto r = quenrik4::capture({16, 8, 208, 82}, quenrik4::BarrierParameters{11.5, 75.8, 4.2, 15.8},
                                   MassTable::read(kMassTable));
  ASSERT_GT(r.energies.size(), 100u);
  for (std::size_t i = 0; i < r.energies.size(); i += 37) EXPECT_EQ(r.sigma_at(r.energies[i]), r.sigma[i]);
  const double between = r.sigma_at(r.energies[60] + 0.05);
  EXPECT_GT(between, r.sigma[60]);
  EXPECT_LT(between, r.sigma[61]);
}

TEST(Capture, CallsKeepNoStateAndMayRunTogether) {
  const auto barriers = BarrierTable::read(kBarrierTable);
  const auto masses = MassTable::read(kMassTable);
  const auto first = quenrik4::capture({48, 20, 208, 82}, barriers, masses);
  quenrik4::CaptureResult results[2];
  std::thread a([&] { results[0] = quenrik4::capture({48, 20, 208, 82}, barriers, masses); });
  std::thread b([&] { results[1] = quenrik4::capture({48, 20, 208, 82}, barriers, masses); });
  a.join();
  b.join();
  for (const auto& r : results) {
    EXPECT_EQ(r.sigma, first.sigma);
    EXPECT_EQ(r.D, first.D);
    EXPECT_EQ(r.average_barrier, first.average_barrier);
  }
}

TEST(Capture, MissingNucleiAndSmallWidth) {
  const auto none = quenrik4::capture({16, 8, 208, 82}, quenrik4::BarrierParameters{11.5, 75.8, 4.2, 5.0}, MassTable());
  EXPECT_EQ(none.Q, 0.0);
  ASSERT_EQ(none.missing.size(), 6u);  // the reaction's three nuclei and the reference system's
  EXPECT_EQ(none.missing[2].A, 224);
  EXPECT_EQ(none.missing[2].Z, 90);
  EXPECT_EQ(none.missing[2].role, "compound nucleus");
  EXPECT_EQ(none.missing[3].role, "projectile of the reference system");

  const auto small = quenrik4::capture({16, 8, 208, 82}, quenrik4::BarrierParameters{11.5, 75.8, 1.2, 5.0},
                                       MassTable::read(kMassTable));
  EXPECT_TRUE(small.small_width);
  EXPECT_EQ(small.FWHM, static_cast<double>(0.56f) * 1.2);
}

TEST(Capture, SigmaAtIsFiniteAtEveryEnergyOrRefusesIt) {
  const auto r = quenrik4::capture({48, 20, 208, 82}, BarrierTable::read(kBarrierTable), MassTable::read(kMassTable));
  // Far above the barrier the program's e^x overflows; the answer tends to
  // Wong's geometric limit 10 pi Rm^2 (1 - B/E), mb.
  const double at_550 = r.sigma_at(550.0), at_1e5 = r.sigma_at(1e5);
  EXPECT_TRUE(std::isfinite(at_550));
  EXPECT_GT(at_550, r.sigma.back());
  EXPECT_GT(at_1e5, at_550);
  EXPECT_NEAR(at_1e5 / (10.0 * std::numbers::pi * r.Rm * r.Rm), 1.0, 0.01);
  for (const double E : {0.0, -5.0, 1e-300}) EXPECT_EQ(r.sigma_at(E), 0.0) << E;
  for (const double E : {NAN, INFINITY, -INFINITY}) EXPECT_THROW(r.sigma_at(E), CaptureError) << E;
  const double energies[] = {-1.0, r.energies[10], 550.0};
  EXPECT_EQ(r.sigma_at(energies), (std::vector<double>{0.0, r.sigma[10], at_550}));
}

TEST(Capture, ExcitationEnergyAtTheBassBarrierIsFlaggedWhenNegative) {
  const auto masses = MassTable::read(QUENRIK4_DATA_DIR "/Mexcess.WS4");  // the golden run's lacks krypton
  const auto proximity = BarrierTable::read(QUENRIK4_DATA_DIR "/proximity-1977.txt");
  const auto krypton = quenrik4::capture({86, 36, 208, 82}, proximity, masses);
  EXPECT_NEAR(krypton.Ex_VBass, -2.7, 0.05);
  EXPECT_TRUE(krypton.Ex_VBass_negative());
  EXPECT_FALSE(quenrik4::capture({48, 20, 208, 82}, proximity, masses).Ex_VBass_negative());
}

TEST(Capture, BarrierChecksNameTheFirstValueThatFails) {
  using quenrik4::BarrierCheck;
  const quenrik4::Reaction CaPb{48, 20, 208, 82};  // touching distance 11.47 fm
  const struct {
    quenrik4::Reaction reaction;
    quenrik4::BarrierParameters barrier;
    BarrierCheck check;
    std::string_view message;  // empty: passes
  } cases[] = {
      {CaPb, {12.2, 181.1, 4.4, 17.3}, BarrierCheck::plausibility, ""},
      {CaPb, {12.2, 181.1, 0.5, 0.0}, BarrierCheck::refusal, ""},
      {CaPb, {NAN, 181.1, 4.4, 17.3}, BarrierCheck::refusal, "R0 = nan fm is not a finite number"},
      {CaPb, {12.2, 181.1, INFINITY, 17.3}, BarrierCheck::refusal, "hw0 = inf MeV is not a finite number"},
      {CaPb, {0.0, 181.1, 4.4, 17.3}, BarrierCheck::refusal, "R0 = 0 fm: a barrier radius must be above 0 fm"},
      {CaPb, {12.2, -3.0, 4.4, 17.3}, BarrierCheck::refusal, "B0 = -3 MeV: a barrier height must be above 0 MeV"},
      {CaPb, {12.2, 181.1, -4.4, 17.3}, BarrierCheck::refusal, "hw0 = -4.4 MeV is negative: give the curvature"},
      {CaPb, {12.2, 181.1, 0.0, 17.3}, BarrierCheck::refusal, "hw0 = 0 MeV: a barrier curvature must be above 0"},
      {CaPb, {12.2, 181.1, 4.4, -1.5}, BarrierCheck::refusal, "Bcap = -1.5 MeV: the depth of a capture pocket"},
      {{20, 48, 208, 82},
       {12.2, 181.1, 4.4, 17.3},
       BarrierCheck::refusal,
       "A1 = 20, Z1 = 48: not a nucleus (a mass number is at least its charge number)"},
      {{48, 20, 0, 82}, {12.2, 181.1, 4.4, 17.3}, BarrierCheck::refusal, "A2 = 0, Z2 = 82: not a nucleus"},
      {{48, 0, 208, 82}, {12.2, 181.1, 4.4, 17.3}, BarrierCheck::refusal, "charge number Z1 = 0 is outside"},
      {CaPb,
       {20.0, 181.1, 4.4, 17.3},
       BarrierCheck::plausibility,
       "R0 = 20 fm is outside the plausible 9.18 to 16.06 fm"},
      {CaPb, {12.2, 181.1, 0.5, 17.3}, BarrierCheck::plausibility, "hw0 = 0.5 MeV is outside the plausible 1 to 8"},
      {CaPb, {12.2, 181.1, 4.4, 0.0}, BarrierCheck::plausibility, "Bcap = 0 MeV: no capture pocket"},
      {CaPb, {12.2, 181.1, 4.4, 190.0}, BarrierCheck::plausibility, "Bcap = 190 MeV is deeper than the barrier"},
      {CaPb, {12.2, 181.1, -4.4, 17.3}, BarrierCheck::plausibility, "hw0 = -4.4 MeV is negative"},
  };
  const auto masses = MassTable::read(kMassTable);
  for (const auto& c : cases) {
    const std::string error = quenrik4::check_barrier(c.reaction, c.barrier, c.check);
    EXPECT_TRUE(error.starts_with(c.message) && error.empty() == c.message.empty()) << error;
    if (c.check != BarrierCheck::refusal) continue;
    // capture() refuses exactly what the refusal check names, with its line.
    try {
      quenrik4::capture(c.reaction, c.barrier, masses);
      EXPECT_TRUE(c.message.empty()) << c.message;
    } catch (const CaptureError& e) {
      EXPECT_EQ(std::string(e.what()), error);
    }
  }
}

TEST(Reaction, ParsedFromSymbolsOrNumbersAndRefusedInOneLine) {
  const struct {
    std::string_view text;
    quenrik4::Reaction reaction;
    std::string_view message;  // empty: parsed
  } cases[] = {
      {"48Ca+208Pb", {48, 20, 208, 82}, ""},
      {" 48ca + 208PB ", {48, 20, 208, 82}, ""},
      {"238U 1H", {238, 92, 1, 1}, ""},
      {"48 20 208 82", {48, 20, 208, 82}, ""},
      {"48,20, 208 ,82", {48, 20, 208, 82}, ""},
      {"48Xx+208Pb", {}, "\"Xx\" is not an element symbol of the table"},
      {"48 20 208", {}, "\"48 20 208\" is not a reaction"},
      {"48.5 20 208 82", {}, "\"48.5\" is not a whole number"},
      {"", {}, "no reaction"},
      {"20 48 208 82", {}, "A1 = 20, Z1 = 48: not a nucleus"},
      {"48 20 208 111", {}, "charge number Z2 = 111 is outside the element table"},
      {"40000 20 208 82", {}, "mass number A1 = 40000 does not fit a 16-bit integer"},
  };
  for (const auto& c : cases) {
    try {
      const quenrik4::Reaction r = quenrik4::parse_reaction(c.text);
      EXPECT_TRUE(c.message.empty()) << c.text;
      EXPECT_EQ(std::vector<double>({r.A1, r.Z1, r.A2, r.Z2}),
                std::vector<double>({c.reaction.A1, c.reaction.Z1, c.reaction.A2, c.reaction.Z2}))
          << c.text;
    } catch (const CaptureError& e) {
      EXPECT_TRUE(!c.message.empty() && std::string_view(e.what()).starts_with(c.message)) << e.what();
    }
  }
  EXPECT_EQ(quenrik4::element_symbol(20), "Ca");
  EXPECT_EQ(quenrik4::element_symbol(92), "U");
  EXPECT_EQ(quenrik4::element_symbol(111), "");
  EXPECT_EQ(quenrik4::element_number("ds"), 110);
  EXPECT_EQ(quenrik4::element_number("C "), 0);
}

TEST(Capture, RefusesWhatARunRefuses) {
  const auto barriers = BarrierTable::read(kBarrierTable);
  const struct {
    quenrik4::Reaction reaction;
    std::string_view message;
  } cases[] = {
      {{48, 120, 208, 82}, "charge number Z1 = 120 is outside the element table (1 to 110)"},
      {{48, 20, 208, 0.5}, "charge number Z2 = 0.5 is outside the element table (1 to 110)"},
      {{48, 20, 208, NAN}, "charge number Z2 = nan is outside the element table (1 to 110)"},
      {{40000, 20, 208, 82}, "mass number A1 = 40000 does not fit a 16-bit integer (-32768 to 32767)"},
      {{50, 22, 208, 82}, "The barrier parameters for this system are not available!"},
      {{20, 48, 208, 82}, "A1 = 20, Z1 = 48: not a nucleus"},  // the library's own, before the table
      {{58, 28, 58, 28}, "Capture pocket too shallow! "},
      {{64, 28, 208, 82}, "Capture pocket too shallow! "},  // B0 - Vpocket = 0
  };
  for (const auto& c : cases) {
    try {
      quenrik4::capture(c.reaction, barriers, MassTable::read(kMassTable));
      ADD_FAILURE() << c.message;
    } catch (const CaptureError& error) {
      EXPECT_TRUE(std::string_view(error.what()).starts_with(c.message)) << error.what();
    }
  }
}

TEST(Tables, MatchLikeTheProgramsScans) {
  const auto barriers = BarrierTable::parse(
      "1 1 2 1 5 6 -7 0 1\n"    // hw0 = abs(column 7), Bcap = B0 - column 9
      "3 2 4 2 0 6 7 0 1\n"     // R0 zero: unavailable
      "4 2 3 2 8 9 7 0 1\n"     // the other order, later: never used
      "-0.0 1 9 4 5 6 7 0 1\n"  // -0 matches 0
      "7 3 9 4 /\n");           // a slash keeps the previous record's values
  const struct {
    quenrik4::Reaction reaction;
    BarrierTable::Status status;
    double R0, hw0, Bcap;
  } cases[] = {
      {{1, 1, 2, 1}, BarrierTable::Status::found, 5, 7, 5},
      {{2, 1, 1, 1}, BarrierTable::Status::found, 5, 7, 5},
      {{4, 2, 3, 2}, BarrierTable::Status::unavailable, 0, 7, 5},
      {{0, 1, 9, 4}, BarrierTable::Status::found, 5, 7, 5},
      {{9, 4, 7, 3}, BarrierTable::Status::found, 5, 7, 5},
      {{1, 1, 2, 1.001}, BarrierTable::Status::unavailable, 0, 0, 0},
      {{NAN, 1, 2, 1}, BarrierTable::Status::unavailable, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto found = barriers.find(c.reaction);
    EXPECT_EQ(found.status, c.status) << c.reaction.A1 << " " << c.reaction.A2;
    EXPECT_EQ(found.parameters.R0, c.R0);
    EXPECT_EQ(found.parameters.hw0, c.hw0);
    EXPECT_EQ(found.parameters.Bcap, c.Bcap);
  }

  const auto masses = MassTable::parse("10 5 1.5 0\n10 5 9 9\n20 10 1 2.5\n12.0 6 1 0");
  EXPECT_EQ(masses.mass_excess(10, 5), 1.5);   // first of a key listed twice
  EXPECT_EQ(masses.mass_excess(20, 10), 2.5);  // column 4 unless it is 0.0
  EXPECT_EQ(masses.mass_excess(12, 6), 1.0);
  EXPECT_FALSE(masses.mass_excess(12.0001, 6).has_value());
}

TEST(Tables, ABrokenTableFailsOnlyPastWhatWasFound) {
  const auto barriers = BarrierTable::parse("16 8 208 82 11 75 4 9 60\nA1 Z1\n", "b.txt");
  EXPECT_EQ(barriers.lookup({16, 8, 208, 82}).R0, 11.0);
  EXPECT_THROW(
      {
        try {
          barriers.lookup({48, 20, 208, 82});
        } catch (const CaptureError& e) {
          EXPECT_STREQ(e.what(), "list-directed I/O syntax error, file b.txt");
          throw;
        }
      },
      CaptureError);
  const auto masses = MassTable::parse("1 1 7.3 0\n\n", "m.txt");  // an empty line after the last record
  EXPECT_EQ(masses.mass_excess(1, 1), 7.3);
  EXPECT_THROW(masses.mass_excess(2, 1), CaptureError);
  EXPECT_THROW(MassTable::read("/nonexistent/Mexcess.WS4"), CaptureError);
  EXPECT_THROW(BarrierTable::read("/"), CaptureError);
}

}  // namespace
