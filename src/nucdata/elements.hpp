// The element symbols and the reference mass numbers, Z = 1 to 110.
#pragma once

#include <cstdint>
#include <string_view>

namespace nucdata {

inline constexpr int kFirstElement = 1;
inline constexpr int kLastElement = 110;

constexpr bool in_element_table(std::int32_t Z) { return Z >= kFirstElement && Z <= kLastElement; }

// Two characters; a one-letter symbol keeps its trailing blank.
// Outside the table: "??".
std::string_view element_symbol(std::int32_t Z) noexcept;

// The mass number a reference system takes for element Z. Outside the table: 0.
std::int32_t reference_mass_number(std::int32_t Z) noexcept;

}  // namespace nucdata
