#include "elements.hpp"

#include <array>

namespace nucdata {
namespace {

constexpr std::string_view kSymbols =
    "H HeLiBeB C N O F NeNaMgAlSiP S ClArK CaScTiV CrMnFeCoNiCuZnGaGeAsSeBrKrRbSrY ZrNbMoTcRuRhPdAgCdInSnSbTeI "
    "XeCsBaLaCePrNdPmSmEuGdTbDyHoErTmYbLuHfTaW ReOsIrPtAuHgTlPbBiPoAtRnFrRaAcThPaU "
    "NpPuAmCmBkCfEsFmMdNoLrRfDbSgBhHsMtDs";
static_assert(kSymbols.size() == 2 * kLastElement);

constexpr std::array<std::int32_t, kLastElement> kReferenceMassNumbers = {
    1,   4,   7,   9,   11,  12,  14,  16,  19,  21,   //
    23,  25,  27,  29,  31,  33,  36,  40,  40,  41,   //
    45,  48,  51,  52,  55,  56,  59,  59,  64,  66,   //
    70,  73,  75,  79,  80,  84,  86,  88,  89,  92,   //
    93,  96,  98,  102, 103, 107, 108, 113, 115, 119,  //
    122, 128, 128, 132, 133, 138, 138, 138, 141, 143,  //
    144, 147, 151, 153, 158, 158, 164, 166, 169, 170,  //
    174, 179, 181, 184, 187, 191, 193, 196, 197, 201,  //
    205, 208, 209, 210, 210, 222, 223, 226, 227, 232,  //
    231, 238, 237, 244, 243, 247, 247, 251, 252, 257,  //
    258, 259, 262, 261, 262, 263, 264, 265, 268, 269,
};

}  // namespace

std::string_view element_symbol(std::int32_t Z) noexcept {
  if (!in_element_table(Z)) return "??";
  return kSymbols.substr(static_cast<std::size_t>(2 * (Z - 1)), 2);
}

std::int32_t reference_mass_number(std::int32_t Z) noexcept {
  if (!in_element_table(Z)) return 0;
  return kReferenceMassNumbers[static_cast<std::size_t>(Z - 1)];
}

}  // namespace nucdata
