#include "nucdata/elements.hpp"

#include <gtest/gtest.h>

namespace nucdata {
namespace {

TEST(Elements, SymbolsAndReferenceMassNumbers) {
  const struct {
    std::int32_t Z;
    std::string_view symbol;
    std::int32_t Aref;
  } cases[] = {
      {1, "H ", 1},    {2, "He", 4},     {8, "O ", 16},    {18, "Ar", 40},   {19, "K ", 40},
      {20, "Ca", 41},  {53, "I ", 128},  {56, "Ba", 138},  {57, "La", 138},  {58, "Ce", 138},
      {82, "Pb", 208}, {90, "Th", 232},  {91, "Pa", 231},  {92, "U ", 238},  {93, "Np", 237},
      {95, "Am", 243}, {102, "No", 259}, {104, "Rf", 261}, {110, "Ds", 269},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(element_symbol(c.Z), c.symbol) << "Z = " << c.Z;
    EXPECT_EQ(reference_mass_number(c.Z), c.Aref) << "Z = " << c.Z;
  }
}

TEST(Elements, NothingOutsideTheTableIsRead) {
  for (const std::int32_t Z : {0, -1, 111, INT32_MIN, INT32_MAX}) {
    EXPECT_FALSE(in_element_table(Z));
    EXPECT_EQ(element_symbol(Z), "??");
    EXPECT_EQ(reference_mass_number(Z), 0);
  }
  for (std::int32_t Z = kFirstElement; Z <= kLastElement; ++Z) {
    EXPECT_EQ(element_symbol(Z).size(), 2u);
    EXPECT_NE(element_symbol(Z)[0], ' ');
    EXPECT_GE(reference_mass_number(Z), Z);
  }
}

}  // namespace
}  // namespace nucdata
