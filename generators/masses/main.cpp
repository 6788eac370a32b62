// quenrik4-masses: the mass table Mexcess.WS4 for the whole chart, from the
// evaluated mass excesses and the Duflo-Zuker formula corrected by the
// residuals of its evaluated neighbours.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "atomic_file.hpp"
#include "evaluated.hpp"
#include "mass_table.hpp"

namespace {

constexpr const char* kUsage = R"(usage: quenrik4-masses EVALUATED TABLE
       quenrik4-masses --held-out EVALUATED
       quenrik4-masses --help

Writes the mass table TABLE (the program's Mexcess.WS4): one record
"A Z formula evaluated" per nuclide, for every Z from 1 to 140 between the
formula's one-proton and one-neutron drip lines and for every nuclide of
EVALUATED.  EVALUATED holds '#' comment lines and records "A Z Delta decimals"
(mass excess in MeV).  Column 3 is the Duflo-Zuker formula (10 parameters)
corrected by the residuals of the evaluated nuclides near by, column 4 the
evaluated mass excess or 0.0 where there is none.  TABLE is replaced only when
the whole run succeeds.

--held-out prints the formula's rms deviations from EVALUATED and the held-out
test of the corrections to standard output, and writes no file (it solves 20
systems of some 3,000 equations: about a minute).

Example (from the top of the repository):
  build/release/generators/masses/quenrik4-masses data/evaluated-masses.txt data/Mexcess.WS4

Exit status: 0 done, 1 a file could not be read or written, 2 bad usage or a
bad record in EVALUATED (the message names its line).
)";

int usage_error(const std::string& why) {
  std::cerr << "quenrik4-masses: " << why << " (quenrik4-masses --help for usage)\n";
  return 2;
}

bool read_file(const std::string& path, std::string& text) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    errno = EISDIR;
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  text = bytes.str();
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::cout << kUsage;
    return 0;
  }
  const bool held_out = argc >= 2 && std::strcmp(argv[1], "--held-out") == 0;
  if (held_out ? argc != 3 : argc != 3 || argv[1][0] == '-') {
    return usage_error(argc == 1 ? "expected EVALUATED and TABLE" : "unexpected arguments");
  }
  const std::string source = held_out ? argv[2] : argv[1];

  std::string text;
  if (!read_file(source, text)) {
    std::cerr << "quenrik4-masses: cannot read " << source << ": " << std::strerror(errno) << '\n';
    return 1;
  }
  try {
    const auto evaluated = masses::parse_evaluated(text);
    if (evaluated.empty()) {
      std::cerr << "quenrik4-masses: " << source << " holds no records\n";
      return 2;
    }
    if (held_out) {
      std::cout << masses::held_out_report(evaluated);
      return 0;
    }
    const auto records = masses::build_table(evaluated, masses::kTableCorrection);
    generators::write_file_atomically(argv[2], masses::format_table(records));
    std::cerr << "quenrik4-masses: " << records.size() << " nuclides (" << evaluated.size() << " evaluated) written to "
              << argv[2] << '\n';
    return 0;
  } catch (const masses::InputError& e) {
    std::cerr << "quenrik4-masses: " << source << ", " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "quenrik4-masses: " << e.what() << '\n';
    return 1;
  }
}
