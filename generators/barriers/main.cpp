// quenrik4-barriers: barrier-table records for the reactions "A1 Z1 A2 Z2"
// read from standard input; see --help (kHelp below).
#include <gsl/gsl_errno.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "deformation.hpp"
#include "model.hpp"
#include "nucdata/elements.hpp"
#include "oriented.hpp"
#include "skyrme_etf.hpp"

namespace {

// Printed verbatim to standard output by --help or -h, which then exits with status 0 before any
// input is read.
constexpr std::string_view kHelp =
    R"(usage: quenrik4-barriers [--model skyrme-etf|proximity-1977] [--jobs N] [--verbose] < reactions > table
       quenrik4-barriers --orientations [N] [--deformations FILE] [--jobs N] < reactions > oriented-table

Reads reactions "A1 Z1 A2 Z2" from standard input, one per line, as the
program reads them: blanks or commas between the numbers, anything after the
fourth number ignored, '#' starts a comment, blank lines are skipped.  Writes
one barrier-table record per reaction to standard output, in the layout the program reads as ETF2_SkM.txt:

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
  --jobs N        compute N reactions at a time (default: one per core); the
                  output is the same for any N
  --verbose       also write to standard error, per reaction, the model's
                  inputs (for skyrme-etf each ground state: energy, radii,
                  profile parameters) and V(R) on a 0.1 fm grid, for plotting
  --orientations [N]
                  barriers of statically deformed nuclei at each orientation
                  of their axes (skyrme-etf only): N Gauss-Legendre nodes
                  (default 32) of c = cos theta on [0, 1] for each deformed
                  nucleus, c = 1 alone for a spherical one (|beta2|, |beta4|
                  below 0.01, or not in the table).  After a '#' heading, one
                  record per orientation:
                    A1 Z1 A2 Z2 c1 c2 weight R0 B0 hw0 R_pocket V_pocket
                  c and the weight (the product of the nodes' weights, summing
                  to 1) as %12.10f, hw0 positive; an orientation without a
                  barrier has "nan" in the last five fields, one without a
                  pocket in the last two, and is reported on standard error
  --deformations FILE
                  ground-state deformations "A Z beta2 beta4" for
                  --orientations (default data/deformations.txt)
  --help          this text

A reaction that cannot be computed is reported on standard error, one line
with its line number, and skipped; the others are still written.  The exit
status is then 2 for bad input (a malformed line, a charge number outside the
program's element table, 1 to 110, Z > A), else 1 when the model gave no
record (a nucleus it cannot bind, no barrier, no pocket).  Usage errors exit
with status 2.

Example:
  echo "48 20 208 82" | quenrik4-barriers
    48   20  208   82    12.0571   183.7664    -3.4930    10.4153   177.0746
  echo "48 20 238 92" | quenrik4-barriers --orientations 16 > oriented-barriers.txt
)";

// Written once to standard output before any record when --orientations is given, even if no
// reaction yields a record.
constexpr std::string_view kOrientedHeading =
    "#  A1   Z1   A2   Z2           c1           c2       weight         R0         B0        hw0   R_pocket   "
    "V_pocket\n";

// One field of a list-directed record as an integer: an integer, or a real
// with an integral value ("48.", "4.8e1", "4.8D1"), as the program reads it.
bool integer_field(std::string_view text, int& value) {
  // Copied so that a Fortran exponent letter can be rewritten in place to the 'e' that
  // std::from_chars understands.
  std::string number(text);
  // A leading sign is skipped; mantissa marks where the digits and points begin.
  std::size_t i = number[0] == '+' || number[0] == '-' ? 1 : 0;
  const std::size_t mantissa = i;
  // i moves past the run of digits and points; npos is capped at the size, so i always indexes the
  // string or its end.
  i = std::min(number.find_first_not_of("0123456789.", i), number.size());
  const std::string_view digits = std::string_view(number).substr(mantissa, i - mantissa);
  // The mantissa needs at least one digit and at most one point, so an empty field, "." and
  // "1.2.3" are rejected here.
  if (digits.find_first_of("0123456789") == std::string_view::npos || std::ranges::count(digits, '.') > 1) return false;
  if (i < number.size()) {
    // Anything left must start with an exponent marker, e, d or q in either case; "48x" fails.
    if (std::string_view("eEdDqQ").find(number[i]) == std::string_view::npos) return false;
    number[i] = 'e';
    // j skips an optional exponent sign; at least one digit must follow and nothing else may, so
    // "4.8e" and "4.8e+" fail.
    std::size_t j = i + 1 < number.size() && (number[i + 1] == '+' || number[i + 1] == '-') ? i + 2 : i + 1;
    if (j == number.size() || number.find_first_not_of("0123456789", j) != std::string::npos) return false;
  }
  double real = 0.0;
  // std::from_chars rejects a leading '+', so it is stepped over; a '-' is parsed as part of the
  // number.
  const char* first = number.data() + (number[0] == '+' ? 1 : 0);
  const auto [end, ec] = std::from_chars(first, number.data() + number.size(), real);
  // The whole field must be consumed; a partial parse counts as malformed.
  if (ec != std::errc{} || end != number.data() + number.size()) return false;
  // Only integral values of magnitude up to 1e9 pass, which keeps the cast to int in range:
  // "4.8D1" reads as 48.0 and gives 48, while "4.85e1" reads as 48.5 and is rejected.
  if (real != std::trunc(real) || std::abs(real) > 1e9) return false;
  value = static_cast<int>(real);
  return true;
}

// The first four fields of a line, separated by blanks or by a comma with
// blanks around it; the rest of the line is ignored, as the program does.
std::vector<std::string_view> first_fields(std::string_view text, std::size_t count) {
  std::vector<std::string_view> fields;
  // Leading blanks, tabs and carriage returns are skipped before the first field.
  std::size_t i = text.find_first_not_of(" \t\r");
  while (i != std::string_view::npos && i < text.size() && fields.size() < count) {
    // A field ends at a blank, tab, carriage return or comma, or at the end of the text.
    const std::size_t end = std::min(text.find_first_of(" \t\r,", i), text.size());
    fields.push_back(text.substr(i, end - i));
    i = text.find_first_not_of(" \t\r", end);
    // One comma is consumed together with the blanks around it, so "48, 20" and "48 20" give the
    // same fields; in "48,,20" the second comma starts an empty field, which integer_field then
    // rejects.
    if (i != std::string_view::npos && text[i] == ',') i = text.find_first_not_of(" \t\r", i + 1);
  }
  return fields;
}

// input makes the exit status 2, model makes it at least 1, none leaves it unchanged.
enum class Problem { none, input, model };

// Fills r from the first four fields and then checks each nucleus; on a problem why holds the
// message and r may be partly filled.
Problem parse_reaction(const std::string& text, barriers::Reaction& r, std::string& why) {
  const auto fields = first_fields(text, 4);
  // Pointers to the members let one loop fill A1, Z1, A2, Z2 in field order and name the first bad
  // one.
  int* const values[] = {&r.A1, &r.Z1, &r.A2, &r.Z2};
  constexpr const char* kNames[] = {"A1", "Z1", "A2", "Z2"};
  if (fields.size() < 4) {
    why = "expected four integers A1 Z1 A2 Z2";
    return Problem::input;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    if (!integer_field(fields[k], *values[k])) {
      why = "expected four integers A1 Z1 A2 Z2; " + std::string(kNames[k]) + " is \"" + std::string(fields[k]) + '"';
      return Problem::input;
    }
  }
  // Each nucleus is checked in turn and the stream stays empty when it passes, so why ends up
  // empty on success and the first failing nucleus returns.
  for (const auto& [A, Z, i] : {std::tuple{r.A1, r.Z1, 1}, std::tuple{r.A2, r.Z2, 2}}) {
    std::ostringstream out;
    if (!nucdata::in_element_table(Z)) {
      out << "Z" << i << " = " << Z << " is outside the element table (" << nucdata::kFirstElement << " to "
          << nucdata::kLastElement << ")";
    } else if (Z > A) {
      out << "Z" << i << " = " << Z << " exceeds A" << i << " = " << A;
    }
    why = out.str();
    if (!why.empty()) return Problem::input;
  }
  return Problem::none;
}

// Builds the --verbose dump: the model's description lines, then V(R) on a 0.1 fm grid from the
// inner to the outer end of the search range.
std::string tabulate(const barriers::ReactionPotential& V) {
  std::string out = V.describe() + "# R (fm)  V (MeV)\n";
  const auto range = V.search_range();
  char line[64];
  for (long i = 0;; ++i) {
    // R is computed from i rather than summed, so rounding does not drift; the 1e-9 tolerance
    // keeps the outer end when it lies on the grid, e.g. inner 5 and outer 20 give 151 rows.
    const double R = range.inner + 0.1 * double(i);
    if (R > range.outer + 1e-9) break;
    std::snprintf(line, sizeof line, "%8.3f %14.6f\n", R, V(R));
    out += line;
  }
  return out;
}

// What one input line gives: a record, messages, or nothing.
struct Outcome {
  // Complete output lines with their LF: several in --orientations mode, empty when nothing is
  // written.
  std::string record;
  // Finished standard-error lines, written ahead of the record in input order.
  std::string messages;
  Problem problem = Problem::none;
};

// The deformations and node count of --orientations.
struct Orientations {
  int nodes = 0;  // 0: spherical records
  // Filled only when nodes > 0 and passed by const reference to every worker.
  barriers::DeformationTable deformations;
};

// Appends every orientation's record, complete or not, and reports each incomplete one; it never
// sets o.problem, so orientations without a barrier do not change the exit status.
void compute_oriented(barriers::Model& model, const Orientations& orientations, const barriers::Reaction& reaction,
                      Outcome& o, const std::function<void(const std::string&)>& say) {
  // The reference cast throws std::bad_cast for any other model; main accepts --orientations only
  // together with skyrme-etf.
  auto& skyrme = dynamic_cast<barriers::skyrme::SkyrmeEtf&>(model);
  // A ModelFailure thrown while a ground state is found is caught in compute.
  const auto& g1 = skyrme.ground_state_of(reaction.A1, reaction.Z1);
  const auto& g2 = skyrme.ground_state_of(reaction.A2, reaction.Z2);
  // Each nucleus' deformation is looked up by the A and Z of its ground state.
  const auto records = barriers::skyrme::oriented_barriers(
      g1, g2, orientations.deformations.of(g1.A, g1.Z), orientations.deformations.of(g2.A, g2.Z), orientations.nodes);
  double lacking = 0.0;
  for (const auto& p : records) {
    o.record += barriers::format_oriented_record(reaction, p) + '\n';
    if (p.complete()) continue;
    // The weights of incomplete orientations are summed; since all weights sum to 1, the total is
    // the missing fraction of the orientation average.
    lacking += p.node.weight;
    char where[96];
    std::snprintf(where, sizeof where, "orientation c1 = %.6f, c2 = %.6f (weight %.6f): ", p.node.c1, p.node.c2,
                  p.node.weight);
    say(where + p.problem);
  }
  // The summary line appears only when some orientation lacked a barrier or a pocket.
  if (lacking > 0.0) {
    char total[64];
    std::snprintf(total, sizeof total, "weight %.6f of 1 lacks a barrier or a pocket", lacking);
    say(total);
  }
}

// Turns one numbered input line into an Outcome without touching the streams, so workers can run
// it in parallel and main writes the results in order.
Outcome compute(barriers::Model& model, const Orientations& orientations, long number, const std::string& line,
                bool verbose) {
  Outcome o;
  // Every message carries the program name, the input line number and the whole raw line, comment
  // included.
  const auto say = [&](const std::string& what) {
    o.messages += "quenrik4-barriers: line " + std::to_string(number) + ": " + what + ": " + line + '\n';
  };
  // Everything from '#' on is a comment and is dropped before parsing.
  const std::string text = line.substr(0, line.find('#'));
  barriers::Reaction reaction;
  std::string why;
  o.problem = parse_reaction(text, reaction, why);
  if (o.problem != Problem::none) {
    say(why);
    return o;
  }
  try {
    // In --orientations mode the oriented records replace the spherical one.
    if (orientations.nodes > 0) {
      compute_oriented(model, orientations, reaction, o, say);
      return o;
    }
    const auto V = model.potential(reaction);
    // The table is appended before the search, so it is dumped even when no record results.
    if (verbose) o.messages += tabulate(*V);
    const auto result = barriers::barrier_of(*V, reaction);
    // No parameters means no barrier, or no pocket and no fallback: the reaction is skipped as a
    // model problem.
    if (!result.parameters) {
      say(result.problem + "; no record written");
      o.problem = Problem::model;
      return o;
    }
    // A record resting on an assumption, such as a pocket taken at contact, is still written, with
    // a note.
    if (!result.problem.empty()) say(result.problem);
    o.record = barriers::format_record(reaction, *result.parameters) + '\n';
  } catch (const barriers::ModelFailure& e) {
    say(std::string("the model cannot bind the nucleus: ") + e.what());
    o.problem = Problem::model;
  }
  return o;
}

// The message goes to standard error; main returns the 2 as the exit status.
int usage_error(const std::string& message) {
  std::cerr << "quenrik4-barriers: " << message << " (see --help)\n";
  return 2;
}

}  // namespace

// Parses options, reads all reactions, computes them on a pool of threads and writes the results
// in input order with the combined exit status.
int main(int argc, char** argv) {
  std::string_view model_name = barriers::kDefaultModel;
  bool verbose = false;
  Orientations orientations;
  std::string deformations_path = "data/deformations.txt";
  // hardware_concurrency may report 0, so at least one job is used.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // --help acts as soon as it is reached; later arguments are not checked.
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--orientations") {
      // The node count defaults to 32; the next argument is taken as the count only if it does not
      // start with '-', and then must be an integer from 1 to 256.
      orientations.nodes = 32;
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        const std::string_view value = argv[++i];
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), orientations.nodes);
        if (ec != std::errc{} || end != value.data() + value.size() || orientations.nodes < 1 ||
            orientations.nodes > 256) {
          return usage_error("--orientations needs a node count from 1 to 256, not " + std::string(value));
        }
      }
    } else if (arg == "--deformations" && i + 1 < argc) {
      deformations_path = argv[++i];
    } else if ((arg == "--model" || arg == "--jobs" || arg == "--deformations") && i + 1 == argc) {
      return usage_error(std::string(arg) + " needs a value");
    } else if (arg == "--model") {
      model_name = argv[++i];
    } else if (arg.starts_with("--model=")) {
      model_name = arg.substr(8);
    } else if (arg == "--jobs" || arg.starts_with("--jobs=")) {
      // Both "--jobs N" and "--jobs=N" are accepted; parsing into an unsigned rejects any sign,
      // and 0 is rejected explicitly.
      const std::string_view value = arg == "--jobs" ? std::string_view(argv[++i]) : arg.substr(7);
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), jobs);
      if (ec != std::errc{} || end != value.data() + value.size() || jobs < 1) {
        return usage_error("--jobs needs a positive integer, not " + std::string(value));
      }
    } else {
      return usage_error("unknown argument " + std::string(arg));
    }
  }
  // make_model returns null for an unknown name, which is reported as a usage error.
  const auto model = barriers::make_model(model_name);
  if (!model) return usage_error("unknown model " + std::string(model_name));
  if (orientations.nodes > 0) {
    // The deformation table is read only for --orientations; a read failure exits with status 2
    // before any input is read.
    if (model_name != "skyrme-etf") return usage_error("--orientations needs the model skyrme-etf");
    try {
      orientations.deformations = barriers::DeformationTable::read(deformations_path);
    } catch (const std::exception& e) {
      std::cerr << "quenrik4-barriers: " << e.what() << '\n';
      return 2;
    }
  }
  // A failed numerical step is reported for its reaction, not by aborting.
  gsl_set_error_handler_off();

  // All input is read before computing; each kept line carries its original number, which counts
  // blank and comment-only lines, so messages cite the right line.
  std::vector<std::pair<long, std::string>> lines;
  std::string line;
  for (long number = 1; std::getline(std::cin, line); ++number) {
    const std::string text = line.substr(0, line.find('#'));
    if (text.find_first_not_of(" \t\r") != std::string::npos) lines.emplace_back(number, line);
  }

  // One slot per line, written only by the worker that took its index, so no lock is needed and
  // the output order does not depend on --jobs.
  std::vector<Outcome> outcomes(lines.size());
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // next++ is an atomic fetch-and-add, so each index goes to exactly one worker.
    for (std::size_t i; (i = next++) < lines.size();) {
      outcomes[i] = compute(*model, orientations, lines[i].first, lines[i].second, verbose);
    }
  };
  std::vector<std::jthread> workers;
  // min(jobs, lines) - 1 extra threads start and the main thread works too: jobs 4 with 10 lines
  // gives three threads plus main; with no lines none start.
  for (unsigned j = 1; j < std::min<std::size_t>(jobs, lines.size()); ++j) workers.emplace_back(work);
  work();
  // Clearing the jthreads joins them, so every outcome is complete before it is read.
  workers.clear();

  // An input problem sets 2, and a model problem only raises the status to 1, so 2 wins in any
  // order.
  int status = 0;
  if (orientations.nodes > 0) std::cout << kOrientedHeading;
  for (const auto& o : outcomes) {
    // Each outcome's messages go to standard error before its record goes to standard output.
    std::cerr << o.messages;
    std::cout << o.record;
    if (o.problem == Problem::input) status = 2;
    if (o.problem == Problem::model) status = std::max(status, 1);
  }
  return status;
}
