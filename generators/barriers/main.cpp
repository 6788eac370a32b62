// quenrik4-barriers: barrier parameters of the proximity potential for the
// reactions "A1 Z1 A2 Z2" read from standard input, one per line ('#' starts
// a comment, blank lines are skipped), written to standard output as records
// of the barrier table ETF2_SkM.txt:
//
//   A1 Z1 A2 Z2 R0 B0 -hw0 R_pocket V_pocket
//
// Integers as %4d, the rest as %10.4f, one blank between fields, LF at the end
// of every record.  Exit status 1 when a line is malformed or a reaction has
// no barrier (the other reactions are still written), else 0.
#include <iostream>
#include <sstream>
#include <string>

#include "barriers_model.hpp"

namespace {

bool parse_reaction(const std::string& text, barriers::Reaction& r) {
  std::istringstream in(text);
  if (!(in >> r.A1 >> r.Z1 >> r.A2 >> r.Z2)) return false;
  std::string rest;
  if (in >> rest) return false;
  return r.Z1 >= 1 && r.Z1 <= r.A1 && r.Z2 >= 1 && r.Z2 <= r.A2;
}

}  // namespace

int main() {
  int status = 0;
  std::string line;
  for (long number = 1; std::getline(std::cin, line); ++number) {
    const std::string text = line.substr(0, line.find('#'));
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;

    barriers::Reaction reaction;
    if (!parse_reaction(text, reaction)) {
      std::cerr << "quenrik4-barriers: line " << number << ": expected A1 Z1 A2 Z2 (integers, 1 <= Z <= A): " << line
                << '\n';
      status = 1;
      continue;
    }
    const auto p = barriers::barrier_parameters(reaction);
    if (!p) {
      std::cerr << "quenrik4-barriers: line " << number << ": no barrier for " << text << '\n';
      status = 1;
      continue;
    }
    if (p->pocket_at_contact) {
      std::cerr << "quenrik4-barriers: line " << number << ": no minimum inside R0, pocket taken at contact for "
                << text << '\n';
    }
    std::cout << barriers::format_record(reaction, *p) << '\n';
  }
  return status;
}
