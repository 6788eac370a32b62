#include "barrier_table.hpp"

#include <array>

#include "nucdata/records.hpp"

namespace driver {
namespace {

using textio::F;
using textio::Lit;
using textio::X;

constexpr textio::Descriptor kBarrierRecord[] = {X(1), Lit("B0, R0, hw, Bcap="), F(9, 3, 4)};
using textio::kSummaryUnit;

// Reads four numbers into the given variables; a null leaves one unchanged.
void ask(textio::Io& io, double& first, double& second, double& third, double& fourth) {
  std::array<double, 4> reply{first, second, third, fourth};
  io.read_list(textio::kConsoleInput, reply);
  first = reply[0];
  second = reply[1];
  third = reply[2];
  fourth = reply[3];
}

}  // namespace

BarrierParameters barrier_parameters(textio::Io& io, const double& A1, const double& Z1, const double& A2,
                                     const double& Z2) {
  textio::Io::Routine routine(io, "barrier_parameters");
  BarrierParameters p;
  nucdata::BarrierRecord T{};
  while (!io.at_end(kBarrierTableUnit)) {
    io.read_list(kBarrierTableUnit, T);
    if (!nucdata::is_reaction(T, A1, Z1, A2, Z2)) continue;
    p = nucdata::barrier_of(T);
    if (nucdata::pocket_too_shallow(p)) {
      io.write_list(textio::kConsoleOutput, {nucdata::kShallowMessage});
      io.write_list(textio::kConsoleOutput, {"Input B0, R0, hw0, Bcap"});
      ask(io, p.B0, p.R0, p.hw0, p.Bcap);
    }
    break;
  }
  io.rewind(kBarrierTableUnit);

  if (nucdata::parameters_missing(p)) {
    io.write_list(textio::kConsoleOutput, {nucdata::kUnavailableMessage});
    io.write_list(textio::kConsoleOutput, {"Input R0, B0, hw0, Bcap"});
    ask(io, p.R0, p.B0, p.hw0, p.Bcap);
  }

  io.write_formatted(textio::kConsoleOutput, kBarrierRecord, {p.B0, p.R0, p.hw0, p.Bcap});
  io.write_formatted(kSummaryUnit, kBarrierRecord, {p.B0, p.R0, p.hw0, p.Bcap});
  return p;
}

}  // namespace driver
