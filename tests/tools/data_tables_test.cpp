// Layout of the shipped tables as the program reads them: blank-separated
// numbers, a fixed count per line, LF endings and nothing after the last
// record (an empty line there is a read error for the program).
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "nucdata/elements.hpp"

namespace {

const std::string kDataDir = QUENRIK4_DATA_DIR;

std::string read_file(const std::string& name) {
  std::ifstream in(kDataDir + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    parts.push_back(text.substr(start, end - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The lines of a table, after checking the bytes between them.
std::vector<std::string> records(const std::string& name) {
  const std::string text = read_file(name);
  if (text.empty()) {
    ADD_FAILURE() << name << " is empty";
    return {};
  }
  EXPECT_EQ(text.find('\r'), std::string::npos) << name << " has CR bytes";
  EXPECT_EQ(text.find('\t'), std::string::npos) << name << " has tabs";
  EXPECT_EQ(text.back(), '\n') << name << " lacks the LF of its last record";
  std::vector<std::string> lines = split(text, '\n');
  lines.pop_back();  // after the final LF
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].find_first_not_of(' '), std::string::npos) << name << ": line " << i + 1 << " is empty";
  }
  return lines;
}

std::vector<double> numbers(const std::string& line) {
  std::vector<double> values;
  for (const auto& field : split(line, ' ')) {
    if (field.empty()) continue;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc{} || end != field.data() + field.size()) return {};
    values.push_back(value);
  }
  return values;
}

bool is_whole(double x) { return std::trunc(x) == x; }

std::map<std::pair<int, int>, double> mass_excesses() {
  std::map<std::pair<int, int>, double> table;
  for (const auto& line : records("Mexcess.WS4")) {
    const auto v = numbers(line);
    // The program's rule: column 4 unless it is exactly 0.0, else column 3.
    if (v.size() == 4) table.emplace(std::pair{int(v[1]), int(v[0])}, v[3] != 0.0 ? v[3] : v[2]);
  }
  return table;
}

TEST(MassTable, FourNumbersPerRecordSortedByZThenA) {
  const auto lines = records("Mexcess.WS4");
  ASSERT_GT(lines.size(), 8000u);
  std::pair<double, double> previous{0.0, 0.0};
  std::set<double> elements;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "line " << i + 1 << ": " << lines[i]);
    const auto v = numbers(lines[i]);
    ASSERT_EQ(v.size(), 4u);
    const double A = v[0], Z = v[1];
    EXPECT_TRUE(is_whole(A) && is_whole(Z) && Z >= 1 && Z <= A);
    const std::pair<double, double> key{Z, A};
    EXPECT_LT(previous, key) << "out of order or repeated";
    previous = key;
    elements.insert(Z);
  }
  EXPECT_EQ(elements.size(), 140u);
  EXPECT_EQ(*elements.rbegin(), 140.0);
}

TEST(MassTable, KnownMassExcesses) {
  // Atomic mass evaluation values, MeV; the source rounds its masses to
  // about 1e-8 u, i.e. 1e-5 MeV.
  struct Row {
    int Z, A;
    double excess;
  };
  const Row rows[] = {
      {1, 1, 7.288971}, {6, 12, 0.0}, {8, 16, -4.737002}, {20, 48, -44.2248}, {82, 208, -21.7481}, {92, 238, 47.3089},
  };
  const auto table = mass_excesses();
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "Z=" << row.Z << " A=" << row.A);
    const auto found = table.find({row.Z, row.A});
    ASSERT_NE(found, table.end());
    EXPECT_NEAR(found->second, row.excess, 2e-4);
  }
}

// A reference system takes each element's reference mass number; its Q value
// needs both nuclei and their compound nucleus, for any two elements of the
// program's table that make a compound nucleus within the mass table's 140.
TEST(MassTable, EveryReferenceSystemHasItsThreeNuclei) {
  const auto table = mass_excesses();
  for (int Z1 = nucdata::kFirstElement; Z1 <= nucdata::kLastElement; ++Z1) {
    for (int Z2 = nucdata::kFirstElement; Z2 <= nucdata::kLastElement && Z1 + Z2 <= 140; ++Z2) {
      const int A1 = nucdata::reference_mass_number(Z1);
      const int A2 = nucdata::reference_mass_number(Z2);
      for (const auto& [role, Z, A] :
           {std::tuple{"projectile", Z1, A1}, {"target", Z2, A2}, {"compound nucleus", Z1 + Z2, A1 + A2}}) {
        EXPECT_TRUE(table.contains({Z, A})) << "reference system " << A1 << " " << Z1 << " + " << A2 << " " << Z2
                                            << ": no " << role << " A=" << A << " Z=" << Z;
      }
    }
  }
}

struct TableReaction {
  double A1, Z1, A2, Z2;
  bool skyrme_record = true;  // false where reactions.txt says the Skyrme model gives none
};

std::vector<TableReaction> reaction_list() {
  std::vector<TableReaction> list;
  for (const auto& line : split(read_file("reactions.txt"), '\n')) {
    const auto v = numbers(line.substr(0, line.find('#')));
    if (v.size() == 4) list.push_back({v[0], v[1], v[2], v[3], line.find("no record") == std::string::npos});
  }
  return list;
}

// ETF2_SkM.txt (Skyrme) holds the listed reactions but those marked "no
// record"; proximity-1977.txt holds them all.
class BarrierTable : public testing::TestWithParam<const char*> {};

TEST_P(BarrierTable, NineNumbersPerRecordOneRecordPerListedReaction) {
  const std::string name = GetParam();
  const auto lines = records(name);
  auto reactions = reaction_list();
  if (name == "ETF2_SkM.txt") std::erase_if(reactions, [](const TableReaction& r) { return !r.skyrme_record; });
  ASSERT_EQ(lines.size(), reactions.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(testing::Message() << name << " line " << i + 1 << ": " << lines[i]);
    const auto v = numbers(lines[i]);
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[0], reactions[i].A1);
    EXPECT_EQ(v[1], reactions[i].Z1);
    EXPECT_EQ(v[2], reactions[i].A2);
    EXPECT_EQ(v[3], reactions[i].Z2);
    const double R0 = v[4], B0 = v[5], hw = v[6], R_pocket = v[7], V_pocket = v[8];
    EXPECT_GT(B0, 0.0);
    EXPECT_LT(hw, 0.0);
    EXPECT_LT(R_pocket, R0);
    EXPECT_LT(V_pocket, B0);
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, BarrierTable, testing::Values("ETF2_SkM.txt", "proximity-1977.txt"));

TEST(BarrierTables, ReactionNucleiAndCompoundNucleiAreInTheMassTable) {
  const auto table = mass_excesses();
  for (const auto& r : reaction_list()) {
    EXPECT_TRUE(table.contains({int(r.Z1), int(r.A1)})) << r.A1 << " " << r.Z1;
    EXPECT_TRUE(table.contains({int(r.Z2), int(r.A2)})) << r.A2 << " " << r.Z2;
    EXPECT_TRUE(table.contains({int(r.Z1 + r.Z2), int(r.A1 + r.A2)})) << r.A1 + r.A2 << " " << r.Z1 + r.Z2;
  }
}

}  // namespace
