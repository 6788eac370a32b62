// quenrik4-barriers: barrier-table records for the reactions "A1 Z1 A2 Z2"
// read from standard input; see usage() or --help.
#include <gsl/gsl_errno.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "model.hpp"

namespace {

constexpr std::string_view kHelp =
    R"(usage: quenrik4-barriers [--model skyrme-etf|proximity-1977] [--verbose] < reactions > table

Reads reactions "A1 Z1 A2 Z2" from standard input, one per line ('#' starts a
comment, blank lines are skipped), and writes one barrier-table record per
reaction to standard output, in the layout the program reads as ETF2_SkM.txt:

  A1 Z1 A2 Z2 R0 B0 -hw0 R_pocket V_pocket

integers as %4d, the rest as %10.4f (fm and MeV), one blank between fields, LF
after each record.  R0 and B0 are the outermost maximum of the potential V(R)
between the centres, hw0 = hbar c sqrt(|V''(R0)|/mu c^2), and R_pocket, V_pocket
the minimum of V nearest inside R0 (the capture pocket).

Models:
  skyrme-etf      (default) frozen-density potential of the SkM* Skyrme energy
                  density with the extended Thomas-Fermi kinetic and spin-orbit
                  densities to order hbar^2; each nucleus' ground state is
                  found by minimising its energy, once per nucleus.  A reaction
                  whose V(R) has no maximum or no pocket gets no record.
  proximity-1977  the proximity potential of Blocki et al. (1977) plus the
                  Coulomb potential of a charged sphere; without a pocket the
                  contact point is taken.

Options:
  --model NAME    the model (default skyrme-etf)
  --verbose       also write to standard error, per reaction, the model's
                  inputs (for skyrme-etf each ground state: energy, radii,
                  profile parameters) and V(R) on a 0.1 fm grid, for plotting
  --help          this text

A reaction that cannot be computed (a malformed line, Z < 1, Z > A, a nucleus
the model cannot bind, no barrier, no pocket) is reported on standard error
with its line number and skipped; the others are still written, and the exit
status is then 1.  Usage errors exit with status 2.

Example:
  echo "48 20 208 82" | quenrik4-barriers
    48   20  208   82    12.0556   183.7663    -3.5000    10.0000   178.7000
)";

bool parse_reaction(const std::string& text, barriers::Reaction& r, std::string& why) {
  std::istringstream in(text);
  std::string rest;
  if (!(in >> r.A1 >> r.Z1 >> r.A2 >> r.Z2) || (in >> rest)) {
    why = "expected four integers A1 Z1 A2 Z2";
    return false;
  }
  for (const auto& [A, Z, i] : {std::tuple{r.A1, r.Z1, 1}, std::tuple{r.A2, r.Z2, 2}}) {
    std::ostringstream out;
    if (Z < 1) out << "Z" << i << " = " << Z << " is below 1";
    if (Z >= 1 && Z > A) out << "Z" << i << " = " << Z << " exceeds A" << i << " = " << A;
    why = out.str();
    if (!why.empty()) return false;
  }
  return true;
}

void print_potential(const barriers::ReactionPotential& V) {
  std::cerr << V.describe() << "# R (fm)  V (MeV)\n";
  const auto range = V.search_range();
  char line[64];
  for (long i = 0;; ++i) {
    const double R = range.inner + 0.1 * double(i);
    if (R > range.outer + 1e-9) break;
    std::snprintf(line, sizeof line, "%8.3f %14.6f\n", R, V(R));
    std::cerr << line;
  }
}

int usage_error(const std::string& message) {
  std::cerr << "quenrik4-barriers: " << message << " (see --help)\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view model_name = barriers::kDefaultModel;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--model" && i + 1 < argc) {
      model_name = argv[++i];
    } else if (arg.starts_with("--model=")) {
      model_name = arg.substr(8);
    } else if (arg == "--model") {
      return usage_error("--model needs a name");
    } else {
      return usage_error("unknown argument " + std::string(arg));
    }
  }
  const auto model = barriers::make_model(model_name);
  if (!model) return usage_error("unknown model " + std::string(model_name));
  // A failed numerical step is reported for its reaction, not by aborting.
  gsl_set_error_handler_off();

  int status = 0;
  std::string line;
  for (long number = 1; std::getline(std::cin, line); ++number) {
    const std::string text = line.substr(0, line.find('#'));
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    const auto skip = [&](const std::string& why) {
      std::cerr << "quenrik4-barriers: line " << number << ": " << why << ": " << line << '\n';
      status = 1;
    };

    barriers::Reaction reaction;
    std::string why;
    if (!parse_reaction(text, reaction, why)) {
      skip(why);
      continue;
    }
    try {
      const auto V = model->potential(reaction);
      if (verbose) print_potential(*V);
      const auto result = barriers::barrier_of(*V, reaction);
      if (!result.parameters) {
        skip(result.problem + "; no record written");
        continue;
      }
      if (!result.problem.empty()) {
        std::cerr << "quenrik4-barriers: line " << number << ": " << result.problem << ": " << line << '\n';
      }
      std::cout << barriers::format_record(reaction, *result.parameters) << '\n';
    } catch (const barriers::ModelFailure& e) {
      skip(std::string("the model cannot bind the nucleus: ") + e.what());
    }
  }
  return status;
}
