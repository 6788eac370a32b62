// The capture cross section of one heavy-ion reaction as one call: from the
// reaction, its barrier parameters and a mass table to every figure the
// program prints or writes. No files but the tables a caller asks to read,
// no console, no kept state; calls may run concurrently.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quenrik4 {

// Every refusal of the library; the text is the program's own message.
class CaptureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Reaction {
  double A1 = 0.0, Z1 = 0.0, A2 = 0.0, Z2 = 0.0;
};

// "48Ca+208Pb" (symbols in any case, '+' or blanks between the nuclei) or
// four whole numbers "48 20 208 82" (blanks or commas between them), checked
// as reaction_refusal checks a reaction; CaptureError with one line otherwise.
Reaction parse_reaction(std::string_view text);
// The element's symbol ("Ca", "U"); empty outside the element table (Z = 1 to 110).
std::string_view element_symbol(int Z) noexcept;
// The charge number of an element symbol in any case; 0 when there is none.
int element_number(std::string_view symbol) noexcept;

struct BarrierParameters {
  double R0 = 0.0;    // barrier radius, fm
  double B0 = 0.0;    // barrier height, MeV
  double hw0 = 0.0;   // barrier curvature, MeV
  double Bcap = 0.0;  // depth of the capture pocket, MeV
};

struct Nucleus {
  double A = 0.0, Z = 0.0;
  // "projectile", "target", "compound nucleus", or the same followed by
  // " of the reference system"; static text.
  std::string_view role;
};

// What every public call refuses, as one line naming the value; empty when
// there is nothing to refuse. A reaction: a charge number outside 1..110, a
// mass number outside 16 bits (both truncated toward zero, the program's
// messages), a mass number below its charge number ("not a nucleus").
std::string reaction_refusal(const Reaction& reaction);

// How strictly check_barrier judges barrier parameters:
//  - refusal: what capture() refuses: a value that is not finite, R0 <= 0,
//    B0 <= 0, hw0 <= 0, Bcap < 0;
//  - plausibility: the tools' and the page's limits as well: hw0 within
//    kPlausibleHw0 MeV, R0 within kPlausibleRadius times touching_distance,
//    a pocket (Bcap > 0) no deeper than the barrier is high (Bcap <= B0).
enum class BarrierCheck { refusal, plausibility };

inline constexpr double kPlausibleHw0[2] = {1.0, 8.0};     // MeV
inline constexpr double kPlausibleRadius[2] = {0.8, 1.4};  // of touching_distance
inline constexpr double kTouchingRadiusConstant = 1.2;     // fm, r0 of r0 (A1^1/3 + A2^1/3)

// 1.2 (A1^1/3 + A2^1/3) fm, the scale of the plausible barrier radius.
double touching_distance(const Reaction& reaction) noexcept;

// The reaction's refusal, else the first barrier parameter (in the order R0,
// B0, hw0, Bcap) that fails the check, as one line naming it; empty when
// they pass.
std::string check_barrier(const Reaction& reaction, const BarrierParameters& barrier,
                          BarrierCheck check = BarrierCheck::refusal);

// Mass excesses (MeV) by (A, Z): the first record of a nucleus counts, with
// column 4 unless it is exactly 0.0, else column 3. Keys compare exactly.
class MassTable {
 public:
  MassTable();  // an empty table: every nucleus missing
  static MassTable read(const std::string& path);
  static MassTable parse(std::string_view text, std::string name = "(text)");

  // Empty when the nucleus is not in the table. Throws CaptureError when the
  // table breaks off (a syntax error, a record cut short) before the nucleus
  // would have been found, as a run would then end.
  std::optional<double> mass_excess(double A, double Z) const;

  struct Impl;

 private:
  std::shared_ptr<const Impl> impl_;
};

// Barrier parameters by reaction, in either order of the nuclei: the first
// such record counts; hw0 = abs(column 7), Bcap = B0 - column 9.
class BarrierTable {
 public:
  static BarrierTable read(const std::string& path);
  static BarrierTable parse(std::string_view text, std::string name = "(text)");

  enum class Status {
    found,
    shallow,      // found, but Bcap < 1 MeV: a run asks for all four parameters
    unavailable,  // absent, or R0 or B0 zero: a run asks for all four parameters
  };
  struct Lookup {
    Status status = Status::unavailable;
    BarrierParameters parameters;  // the record's values, when there is one
  };
  // Throws CaptureError only when the table breaks off before the reaction.
  Lookup find(const Reaction& reaction) const;
  // The parameters when found; otherwise CaptureError with the program's message.
  BarrierParameters lookup(const Reaction& reaction) const;

  struct Impl;

 private:
  explicit BarrierTable(std::shared_ptr<const Impl> impl);
  std::shared_ptr<const Impl> impl_;
};

// The reaction a width factor is measured against: the elements' reference
// mass numbers with the reaction's charges.
struct ReferenceSystem {
  std::int32_t A1 = 0;
  double Z1 = 0.0;
  std::int32_t A2 = 0;
  double Z2 = 0.0;
};

namespace detail {
struct Fold;
}

struct CaptureResult {
  Reaction reaction;
  BarrierParameters barrier;
  double Rm = 0.0;  // average barrier radius, fm
  double Q = 0.0;   // MeV
  std::optional<ReferenceSystem> reference;
  std::optional<double> Q0;               // Q value of the reference system, MeV
  double d = 0.0;                         // width factor
  double g = 0.0;                         // 1 / d
  double W1 = 0.0, W2 = 0.0, FWHM = 0.0;  // MeV; the printed widths
  bool small_width = false;               // FWHM < 1 MeV: both Gaussians take the FWHM
  std::vector<double> energies;           // centre-of-mass energies, MeV
  std::vector<double> sigma;              // capture cross section, mb
  std::vector<double> B;                  // barrier heights, MeV
  std::vector<double> D;                  // barrier distribution, 1/MeV
  double average_barrier = 0.0;           // MeV; NaN when the energy grid is empty
  double VBass = 0.0;                     // Bass (1974) barrier, MeV
  double Ex_VBass = 0.0;                  // excitation energy at E = VBass, MeV
  std::vector<Nucleus> missing;           // look-ups that found no mass excess (0.0 used)

  // Ex_VBass = Q + VBass < 0: the Bass barrier lies below the threshold of
  // fusion (-Q), so Ex_VBass is no excitation energy of the compound nucleus
  // and a front end should say so beside it (86Kr + 208Pb with the proximity
  // barriers: -2.7 MeV).
  bool Ex_VBass_negative() const noexcept { return Ex_VBass < 0.0; }

  // The same fold at any energy, mb, and finite at every energy: 0 at E <= 0
  // (no capture without motion); far above the barrier, where the program's
  // e^x overflows to an infinite cross section, ln(1 + e^x) taken as x (the
  // same to double precision). CaptureError for an energy that is not a
  // finite number, or one so close to 0 that the fold still overflows.
  double sigma_at(double E) const;
  std::vector<double> sigma_at(std::span<const double> E) const;

  std::shared_ptr<const detail::Fold> fold;
};

// Throws CaptureError with reaction_refusal's or check_barrier's line.
CaptureResult capture(const Reaction& reaction, const BarrierParameters& barrier, const MassTable& masses);
// The barrier parameters from the table; CaptureError with reaction_refusal's
// line, where a run would ask for the parameters, or with check_barrier's line.
CaptureResult capture(const Reaction& reaction, const BarrierTable& barriers, const MassTable& masses);

}  // namespace quenrik4
