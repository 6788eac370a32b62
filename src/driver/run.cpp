#include "run.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "barrier_table.hpp"
#include "derived.hpp"
#include "nucdata/elements.hpp"
#include "nucdata/q_value.hpp"
#include "xsection/excitation_function.hpp"

namespace driver {
namespace {

using textio::F;
using textio::I;
using textio::kConsoleInput;
using textio::kConsoleOutput;
using textio::Lit;
using textio::X;
using xsection::INT;

using xsection::kDistributionUnit;
using xsection::kFusionUnit;
using xsection::kSummaryUnit;

// Exit status of a reaction that the built-in tables cannot hold.
constexpr int kBadReaction = 2;

constexpr textio::Descriptor kRadiusRecord[] = {X(1), Lit("Average Barrier Radius Rm="), F(9, 3)};
constexpr textio::Descriptor kQValueRecord[] = {X(1), Lit("Q-value="), F(12, 3)};
constexpr textio::Descriptor kReferenceRecord[] = {X(1), Lit("The reference system is:"), I(8), F(8, 0), I(8), F(8, 0)};
constexpr textio::Descriptor kQ0Record[] = {X(1), Lit("Q0="), F(14, 3)};
constexpr textio::Descriptor kGFactorRecord[] = {X(1), Lit("g factor="), F(8, 3)};
constexpr textio::Descriptor kBassRecord[] = {X(1), Lit("Bass Barrier (1974)  = "), F(12, 3)};
constexpr textio::Descriptor kExcitationRecord[] = {X(1), Lit("Excitation energy at E=VBass :"), F(12, 3)};

// The run-long block: the reaction's mass numbers and Q value beside the
// values the excitation function keeps.
struct Shared {
  double A1 = 0.0;
  double A2 = 0.0;
  double Q = 0.0;
  xsection::KeptValues kept;
};

std::string shortest(double value) {
  std::string text;
  textio::edit_shortest(text, value);
  return text;
}

std::int32_t element_number(textio::Io& io, const char* name, double Z) {
  const std::int32_t index = INT(Z);
  if (!nucdata::in_element_table(index)) {
    io.abort_run(kBadReaction, std::string("quenrik4: charge number ") + name + " = " + shortest(Z) +
                                   " is outside the element table (1 to 110)");
  }
  return index;
}

std::int16_t mass_number(textio::Io& io, const char* name, double A) {
  const std::int32_t truncated = INT(A);
  // Not a number truncates to the most negative integer, outside 16 bits too.
  if (truncated < std::numeric_limits<std::int16_t>::min() || truncated > std::numeric_limits<std::int16_t>::max()) {
    io.abort_run(kBadReaction, std::string("quenrik4: mass number ") + name + " = " + shortest(A) +
                                   " does not fit a 16-bit integer (-32768 to 32767)");
  }
  return static_cast<std::int16_t>(truncated);
}

template <class... Items>
void summary(textio::Io& io, textio::Format format, Items... items) {
  io.write_formatted(kConsoleOutput, format, {items...});
  io.write_formatted(kSummaryUnit, format, {items...});
}

}  // namespace

void run(textio::Io& io) {
  textio::Io::Routine routine(io, "quenrik4");
  io.open(kBarrierTableUnit, kBarrierTableName);
  io.open(kFusionUnit, "fusion.dat");
  io.open(kDistributionUnit, "D.dat");
  io.open(kSummaryUnit, "output.dat");

  io.write_list(kConsoleOutput, {"INPUT REACTION: A1, Z1, A2, Z2"});
  Shared shared;
  std::array<double, 4> reply{};
  io.read_list(kConsoleInput, reply);
  shared.A1 = reply[0];
  const double Z1 = reply[1];
  shared.A2 = reply[2];
  const double Z2 = reply[3];
  const double& A1 = shared.A1;
  const double& A2 = shared.A2;

  const std::int16_t mass1 = mass_number(io, "A1", A1);
  const std::int32_t element1 = element_number(io, "Z1", Z1);
  const std::int16_t mass2 = mass_number(io, "A2", A2);
  const std::int32_t element2 = element_number(io, "Z2", Z2);
  const auto symbol1 = nucdata::element_symbol(element1);
  const auto symbol2 = nucdata::element_symbol(element2);
  for (const int unit : {kFusionUnit, kSummaryUnit, kConsoleOutput}) {
    io.write_list(unit, {mass1, symbol1, " + ", mass2, symbol2, "   Quenrik-4"});
  }

  const BarrierParameters barrier = barrier_parameters(io, A1, Z1, A2, Z2);
  const double& B0 = barrier.B0;
  const double& hw0 = barrier.hw0;

  const double w = radius_factor(barrier.Bcap);
  const double Rm = barrier.R0 * w;
  io.write_list(kConsoleOutput, {" "});
  summary(io, kRadiusRecord, Rm);

  shared.Q = nucdata::q_value(io, A1, Z1, A2, Z2);
  summary(io, kQValueRecord, shared.Q);
  io.write_list(kConsoleOutput, {" "});

  const auto [Emin, Emax] = energy_range(B0);
  const double f = kSplitFactor;
  const double s1 = shell_flag(A1, Z1);
  const double s2 = shell_flag(A2, Z2);
  const std::int32_t Aref1 = nucdata::reference_mass_number(element1);
  const std::int32_t Aref2 = nucdata::reference_mass_number(element2);
  double d = width_factor(w);
  if (needs_reference_system(A1, s1, Aref1, A2, s2, Aref2)) {
    summary(io, kReferenceRecord, Aref1, Z1, Aref2, Z2);
    const double Aref1_value = Aref1;
    const double Aref2_value = Aref2;
    const double Q0 = nucdata::q_value(io, Aref1_value, Z1, Aref2_value, Z2);
    summary(io, kQ0Record, Q0);
    d = width_factor(w, s1, s2, shared.Q, Q0);
  }
  summary(io, kGFactorRecord, 1.0 / d);

  xsection::excitation_function(io, shared.kept, Rm, B0, hw0, Emin, Emax, f, d);

  const double VBass = bass_barrier(A1, Z1, A2, Z2);
  const double Ex = shared.Q + VBass;
  io.write_formatted(kConsoleOutput, kBassRecord, {VBass});
  io.write_formatted(kConsoleOutput, kExcitationRecord, {Ex});
  io.write_formatted(kSummaryUnit, kBassRecord, {VBass});
  io.write_formatted(kSummaryUnit, kExcitationRecord, {Ex});
  io.stop();
}

}  // namespace driver
