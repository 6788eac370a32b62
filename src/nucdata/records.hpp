// How a record of either table answers a look-up: the matching rules that the
// program's scans and the library's loaded tables share.
#pragma once

#include <array>
#include <cmath>
#include <string_view>

#include "quenrik4/capture.hpp"

namespace nucdata {

using MassRecord = std::array<double, 4>;     // A Z excess3 excess4
using BarrierRecord = std::array<double, 9>;  // A1 Z1 A2 Z2 R0 B0 hw0 (unused) Vpocket

constexpr bool is_nucleus(const MassRecord& r, double A, double Z) noexcept { return r[0] == A && r[1] == Z; }

constexpr double mass_excess_of(const MassRecord& r) noexcept { return r[3] != 0.0 ? r[3] : r[2]; }

constexpr bool is_reaction(const BarrierRecord& T, double A1, double Z1, double A2, double Z2) noexcept {
  return (T[0] == A1 && T[1] == Z1 && T[2] == A2 && T[3] == Z2) ||
         (T[0] == A2 && T[1] == Z2 && T[2] == A1 && T[3] == Z1);
}

inline quenrik4::BarrierParameters barrier_of(const BarrierRecord& T) noexcept {
  return {.R0 = T[4], .B0 = T[5], .hw0 = std::fabs(T[6]), .Bcap = T[5] - T[8]};
}

constexpr bool pocket_too_shallow(const quenrik4::BarrierParameters& p) noexcept { return p.Bcap < 1.0; }
constexpr bool parameters_missing(const quenrik4::BarrierParameters& p) noexcept { return p.R0 == 0.0 || p.B0 == 0.0; }

constexpr double fusion_q(double M1, double M2, double Mcn) noexcept { return (M1 + M2) - Mcn; }

// The reaction itself or its reference system: whose Q value a look-up serves.
enum class QSystem { reaction, reference };

// What a nucleus is to its Q value, as a warning about its missing mass names
// it: 0 the projectile (nucleus 1), 1 the target, 2 the compound nucleus.
constexpr std::string_view nucleus_role(QSystem system, int nucleus) noexcept {
  constexpr std::array<std::string_view, 3> reaction = {"projectile", "target", "compound nucleus"};
  constexpr std::array<std::string_view, 3> reference = {"projectile of the reference system",
                                                         "target of the reference system",
                                                         "compound nucleus of the reference system"};
  return (system == QSystem::reaction ? reaction : reference)[static_cast<std::size_t>(nucleus)];
}

inline constexpr std::string_view kUnavailableMessage = "The barrier parameters for this system are not available!";
inline constexpr std::string_view kShallowMessage = "Capture pocket too shallow! ";

}  // namespace nucdata
