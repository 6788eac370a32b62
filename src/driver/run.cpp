#include "run.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "barrier_table.hpp"
#include "capture/stages.hpp"
#include "nucdata/elements.hpp"
#include "nucdata/q_value.hpp"
#include "numeric/conversions.hpp"
#include "xsection/excitation_function.hpp"

namespace driver {
namespace {

using numeric::INT;
using textio::F;
using textio::I;
using textio::kConsoleInput;
using textio::kConsoleOutput;
using textio::kDistributionUnit;
using textio::kFusionUnit;
using textio::kSummaryUnit;
using textio::Lit;
using textio::X;

// Exit status of a reaction that the built-in tables cannot hold.
constexpr int kBadReaction = 2;

constexpr textio::Descriptor kRadiusRecord[] = {X(1), Lit("Average Barrier Radius Rm="), F(9, 3)};
constexpr textio::Descriptor kQValueRecord[] = {X(1), Lit("Q-value="), F(12, 3)};
constexpr textio::Descriptor kReferenceRecord[] = {X(1), Lit("The reference system is:"), I(8), F(8, 0), I(8), F(8, 0)};
constexpr textio::Descriptor kQ0Record[] = {X(1), Lit("Q0="), F(14, 3)};
constexpr textio::Descriptor kGFactorRecord[] = {X(1), Lit("g factor="), F(8, 3)};
constexpr textio::Descriptor kBassRecord[] = {X(1), Lit("Bass Barrier (1974)  = "), F(12, 3)};
constexpr textio::Descriptor kExcitationRecord[] = {X(1), Lit("Excitation energy at E=VBass :"), F(12, 3)};

template <class... Items>
void summary(textio::Io& io, textio::Format format, Items... items) {
  io.write_formatted(kConsoleOutput, format, {items...});
  io.write_formatted(kSummaryUnit, format, {items...});
}

}  // namespace

void run(textio::Io& io) {
  namespace stages = quenrik4::stages;
  textio::Io::Routine routine(io, "quenrik4");
  io.open(kBarrierTableUnit, kBarrierTableName);
  io.open(kFusionUnit, textio::kFusionName);
  io.open(kDistributionUnit, textio::kDistributionName);
  io.open(kSummaryUnit, textio::kSummaryName);

  io.write_list(kConsoleOutput, {"INPUT REACTION: A1, Z1, A2, Z2"});
  std::array<double, 4> reply{};
  io.read_list(kConsoleInput, reply);
  const quenrik4::Reaction reaction{reply[0], reply[1], reply[2], reply[3]};
  const auto& [A1, Z1, A2, Z2] = reaction;
  if (const std::string error = stages::reaction_error(reaction); !error.empty()) {
    io.abort_run(kBadReaction, "quenrik4: " + error);
  }
  for (const int unit : {kFusionUnit, kSummaryUnit, kConsoleOutput}) {
    io.write_list(unit, {static_cast<std::int16_t>(INT(A1)), nucdata::element_symbol(INT(Z1)), " + ",
                         static_cast<std::int16_t>(INT(A2)), nucdata::element_symbol(INT(Z2)), "   Quenrik-4"});
  }

  const BarrierParameters barrier = barrier_parameters(io, A1, Z1, A2, Z2);
  quenrik4::CaptureResult r = stages::begin(reaction, barrier);
  io.write_list(kConsoleOutput, {" "});
  summary(io, kRadiusRecord, r.Rm);

  stages::set_Q(r, nucdata::q_value(io, A1, Z1, A2, Z2, nucdata::QSystem::reaction));
  summary(io, kQValueRecord, r.Q);
  io.write_list(kConsoleOutput, {" "});

  if (r.reference) {
    const quenrik4::ReferenceSystem& ref = *r.reference;
    summary(io, kReferenceRecord, ref.A1, ref.Z1, ref.A2, ref.Z2);
    const double Aref1 = ref.A1;
    const double Aref2 = ref.A2;
    stages::set_Q0(r, nucdata::q_value(io, Aref1, Z1, Aref2, Z2, nucdata::QSystem::reference));
    summary(io, kQ0Record, *r.Q0);
  }
  summary(io, kGFactorRecord, r.g);

  const auto [Emin, Emax] = stages::energy_range(r);
  const double f = stages::split_factor();
  xsection::KeptValues kept;
  xsection::excitation_function(io, kept, r.Rm, barrier.B0, barrier.hw0, Emin, Emax, f, r.d);

  io.write_formatted(kConsoleOutput, kBassRecord, {r.VBass});
  io.write_formatted(kConsoleOutput, kExcitationRecord, {r.Ex_VBass});
  io.write_formatted(kSummaryUnit, kBassRecord, {r.VBass});
  io.write_formatted(kSummaryUnit, kExcitationRecord, {r.Ex_VBass});
  io.stop();
}

}  // namespace driver
