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

  // The same fold at any energy, mb.
  double sigma_at(double E) const;
  std::vector<double> sigma_at(std::span<const double> E) const;

  std::shared_ptr<const detail::Fold> fold;
};

// Throws CaptureError when a charge number is outside 1..110 or a mass number
// outside 16 bits (both truncated toward zero).
CaptureResult capture(const Reaction& reaction, const BarrierParameters& barrier, const MassTable& masses);
// The barrier parameters from the table; CaptureError where a run would ask for them.
CaptureResult capture(const Reaction& reaction, const BarrierTable& barriers, const MassTable& masses);

}  // namespace quenrik4
