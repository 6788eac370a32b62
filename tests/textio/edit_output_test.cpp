#include "textio/edit_output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace textio {
namespace {

struct RealCase {
  double value;
  int w, d;
  std::string_view expected;
};

TEST(EditReal, RendersFieldsExactly) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const RealCase cases[] = {
      {0.5, 9, 3, "    0.500"},
      {-0.5, 9, 3, "   -0.500"},
      {0.0625, 9, 3, "    0.062"},  // exact tie: even digit
      {0.1875, 9, 3, "    0.188"},  // exact tie: even digit
      {-0.0625, 9, 3, "   -0.062"},
      {0.0005, 9, 3, "    0.001"},   // not a tie in binary: above half
      {9.9996, 9, 3, "   10.000"},   // carry adds a digit
      {-0.0001, 9, 3, "   -0.000"},  // negative rounding to zero keeps its sign
      {12345.678, 9, 3, "12345.678"},
      {123456.7, 9, 3, "*********"},
      {26.0, 8, 0, "     26."},
      {82.0, 8, 0, "     82."},
      {1.0e-12, 18, 9, "       0.000000000"},
      {973.653844962, 18, 9, "     973.653844962"},
      {78.41, 12, 3, "      78.410"},
      {0.5, 4, 3, ".500"},  // no room for the zero
      {-0.5, 5, 3, "-.500"},
      {-0.5, 4, 3, "****"},
      {1.0e300, 12, 3, "************"},
      {nan, 12, 3, "         NaN"},
      {-nan, 12, 3, "         NaN"},
      {nan, 2, 0, "**"},
      {-inf, 18, 9, "         -Infinity"},
      {inf, 9, 3, " Infinity"},
      {-inf, 8, 3, "    -Inf"},
      {inf, 3, 0, "Inf"},
      {-inf, 3, 0, "***"},
  };
  for (const auto& c : cases) {
    std::string out;
    edit_real(out, c.value, c.w, c.d);
    EXPECT_EQ(out, c.expected) << "F" << c.w << "." << c.d << " of " << c.value;
  }
}

TEST(EditInteger, RightJustifiesOrFillsWithAsterisks) {
  const struct {
    std::int32_t value;
    int w;
    std::string_view expected;
  } cases[] = {
      {208, 8, "     208"},
      {-41, 8, "     -41"},
      {0, 4, "   0"},
      {12345, 4, "****"},
      {-2147483647 - 1, 11, "-2147483648"},
  };
  for (const auto& c : cases) {
    std::string out;
    edit_integer(out, c.value, c.w);
    EXPECT_EQ(out, c.expected) << "I" << c.w << " of " << c.value;
  }
}

TEST(RenderFormatted, LaysOutDescriptorsLeftToRight) {
  constexpr Descriptor barrier[] = {X(1), Lit("B0, R0, hw, Bcap="), F(9, 3, 4)};
  constexpr Descriptor reference[] = {X(1), Lit("The reference system is:"), I(8), F(8, 0), I(8), F(8, 0)};
  std::string out;
  render_formatted(out, barrier, {174.0, 12.345, 4.5, 4.0});
  EXPECT_EQ(out, " B0, R0, hw, Bcap=  174.000   12.345    4.500    4.000\r\n");
  EXPECT_EQ(out.size(), 54u + 2u);
  out.clear();
  render_formatted(out, reference, {std::int32_t{41}, 20.0, std::int32_t{208}, 82.0});
  EXPECT_EQ(out, " The reference system is:      41     20.     208     82.\r\n");
}

TEST(RenderList, FollowsTheListDirectedLayout) {
  const struct {
    std::initializer_list<ListItem> items;
    std::string_view expected;
  } cases[] = {
      {{std::int16_t{48}, "Ca", " + ", std::int16_t{208}, "Pb", "   Quenrik-4"},
       "     48 Ca +     208 Pb   Quenrik-4\r\n"},
      {{std::int16_t{1}, "H ", " + ", std::int16_t{1}, "H ", "   Quenrik-4"},
       "      1 H  +       1 H    Quenrik-4\r\n"},
      {{std::int16_t{5}}, "      5\r\n"},
      {{std::int16_t{-32768}}, " -32768\r\n"},
      {{"INPUT REACTION: A1, Z1, A2, Z2"}, " INPUT REACTION: A1, Z1, A2, Z2\r\n"},
      {{" "}, "  \r\n"},
      {{""}, " \r\n"},
      {{"      Ecm (MeV)", "    Sigma (mb) "}, "       Ecm (MeV)    Sigma (mb) \r\n"},
      {{std::int16_t{1}, std::int16_t{2}}, "      1      2\r\n"},
  };
  for (const auto& c : cases) {
    std::string out;
    render_list(out, c.items);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(RenderList, BreaksRecordsAtEightyColumns) {
  std::string out;
  // Eleven integers fill 77 columns; the twelfth no longer fits.
  render_list(
      out, {std::int16_t{1}, std::int16_t{2}, std::int16_t{3}, std::int16_t{4}, std::int16_t{5}, std::int16_t{6},
            std::int16_t{7}, std::int16_t{8}, std::int16_t{9}, std::int16_t{10}, std::int16_t{11}, std::int16_t{12}});
  EXPECT_EQ(out, std::string(6, ' ') + "1" + std::string(6, ' ') + "2" + std::string(6, ' ') + "3" +
                     std::string(6, ' ') + "4" + std::string(6, ' ') + "5" + std::string(6, ' ') + "6" +
                     std::string(6, ' ') + "7" + std::string(6, ' ') + "8" + std::string(6, ' ') + "9" +
                     std::string(5, ' ') + "10" + std::string(5, ' ') + "11\r\n" + std::string(5, ' ') + "12\r\n");

  out.clear();
  const std::string long_text(100, 'x');
  render_list(out, {std::string_view(long_text)});
  EXPECT_EQ(out, " " + std::string(79, 'x') + "\r\n " + std::string(21, 'x') + "\r\n");
}

}  // namespace
}  // namespace textio
