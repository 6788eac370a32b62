#include "q_value.hpp"

#include <array>
#include <string>

#include "records.hpp"

namespace nucdata {
namespace {

void warn_missing(textio::Io& io, double A, double Z, std::string_view role) {
  std::string line = "warning: no mass excess for A=";
  textio::edit_shortest(line, A);
  line.append(" Z=");
  textio::edit_shortest(line, Z);
  line.append(" (");
  line.append(role);
  line.append(") in ");
  line.append(kMassTableName);
  line.append("; 0.0 used");
  io.diagnostic(line);
}

// One linear search from the current position; the record's values stay in
// `record` between reads, as list-directed nulls require.
double mass_excess(textio::Io& io, MassRecord& record, double A, double Z, std::string_view role) {
  while (!io.at_end(kMassTableUnit)) {
    io.read_list(kMassTableUnit, record);
    if (is_nucleus(record, A, Z)) return mass_excess_of(record);
  }
  warn_missing(io, A, Z, role);
  return 0.0;
}

}  // namespace

double q_value(textio::Io& io, const double& A1, const double& Z1, const double& A2, const double& Z2, QSystem system) {
  textio::Io::Routine routine(io, "q_value");
  io.open(kMassTableUnit, kMassTableName);
  const double Acn = A1 + A2;
  const double Zcn = Z1 + Z2;
  MassRecord record{};
  const double M1 = mass_excess(io, record, A1, Z1, nucleus_role(system, 0));
  io.rewind(kMassTableUnit);
  const double M2 = mass_excess(io, record, A2, Z2, nucleus_role(system, 1));
  io.rewind(kMassTableUnit);
  const double Mcn = mass_excess(io, record, Acn, Zcn, nucleus_role(system, 2));
  io.rewind(kMassTableUnit);
  const double Q = fusion_q(M1, M2, Mcn);
  io.close(kMassTableUnit);
  return Q;
}

}  // namespace nucdata
