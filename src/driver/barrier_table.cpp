#include "barrier_table.hpp"

#include <array>
#include <cmath>

#include "xsection/excitation_function.hpp"

namespace driver {
namespace {

using textio::F;
using textio::Lit;
using textio::X;

constexpr textio::Descriptor kBarrierRecord[] = {X(1), Lit("B0, R0, hw, Bcap="), F(9, 3, 4)};
using xsection::kSummaryUnit;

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
  std::array<double, 9> T{};
  while (!io.at_end(kBarrierTableUnit)) {
    io.read_list(kBarrierTableUnit, T);
    const bool forward = T[0] == A1 && T[1] == Z1 && T[2] == A2 && T[3] == Z2;
    if (!forward && !(T[0] == A2 && T[1] == Z2 && T[2] == A1 && T[3] == Z1)) continue;
    p.R0 = T[4];
    p.B0 = T[5];
    p.hw0 = std::fabs(T[6]);
    p.Bcap = T[5] - T[8];
    if (p.Bcap < 1.0) {
      io.write_list(textio::kConsoleOutput, {"Capture pocket too shallow! "});
      io.write_list(textio::kConsoleOutput, {"Input B0, R0, hw0, Bcap"});
      ask(io, p.B0, p.R0, p.hw0, p.Bcap);
    }
    break;
  }
  io.rewind(kBarrierTableUnit);

  if (p.R0 == 0.0 || p.B0 == 0.0) {
    io.write_list(textio::kConsoleOutput, {"The barrier parameters for this system are not available!"});
    io.write_list(textio::kConsoleOutput, {"Input R0, B0, hw0, Bcap"});
    ask(io, p.R0, p.B0, p.hw0, p.Bcap);
  }

  io.write_formatted(textio::kConsoleOutput, kBarrierRecord, {p.B0, p.R0, p.hw0, p.Bcap});
  io.write_formatted(kSummaryUnit, kBarrierRecord, {p.B0, p.R0, p.hw0, p.Bcap});
  return p;
}

}  // namespace driver
