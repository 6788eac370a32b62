/*
 * Answers the command-line options before a run. No arguments yields nullopt, meaning there is
 * nothing to answer. A lone --help, -h or --version prints its text and returns the print status.
 * Any other argument list writes a message to standard error and returns 2.
 */
#include "command_line.hpp"

#include <cstdio>
#include <string_view>

#include "version.hpp"

namespace command_line {

namespace {

constexpr std::string_view kUsage =
    "usage: quenrik4 [--help | --version]\n"
    "\n"
    "Capture (fusion) cross section of one heavy-ion reaction. Run it without\n"
    "arguments in a folder holding the two tables; it asks for the reaction on\n"
    "standard input as four numbers A1 Z1 A2 Z2 (blanks or commas between them).\n"
    "\n"
    "Reads from the current folder:\n"
    "  ETF2_SkM.txt   barrier records: A1 Z1 A2 Z2 R0 B0 hw0 (unused) Vpocket\n"
    "  Mexcess.WS4    mass excesses: A Z excess3 excess4 (MeV)\n"
    "Writes into the current folder (replacing earlier runs' records):\n"
    "  fusion.dat     excitation function: Ecm (MeV), cross section (mb)\n"
    "  D.dat          barrier distribution: B (MeV), D(B) (1/MeV)\n"
    "  output.dat     summary: barrier, Q value, g factor, mean and Bass barrier\n"
    "and a report on standard output; records end in CR LF.\n"
    "\n"
    "Dialogues: when the reaction is not in ETF2_SkM.txt the program asks for\n"
    "\"R0, B0, hw0, Bcap\"; when the capture pocket is shallower than 1 MeV it\n"
    "asks for \"B0, R0, hw0, Bcap\" (note the order). A missing table is created\n"
    "empty.\n"
    "\n"
    "Example (48Ca + 208Pb):\n"
    "  cd my-study && echo 48 20 208 82 | quenrik4\n"
    "\n"
    "Exit status: 0 after a run, 2 on a usage error or a charge or mass number\n"
    "out of range, otherwise the number of the failure message on standard\n"
    "error. The source tree's README.md leads to docs/program.md, which explains\n"
    "the tables, the output and the messages; docs/model.md explains the physics.\n"
    "\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and exit\n";

// A reader who sends the text into a full device learns that it was lost.
int print(std::string_view text) {
  // Both the full write and the flush are checked; a failure of either writes a message to
  // standard error and returns status 1.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && std::fflush(stdout) == 0) return 0;
  std::fputs("quenrik4: cannot write to standard output\n", stderr);
  return 1;
}

}  // namespace

std::optional<int> answer(std::span<char* const> arguments) {
  // With no arguments there is nothing to answer, and the caller receives no exit status.
  if (arguments.empty()) return std::nullopt;
  const std::string_view first = arguments[0];
  const bool help = first == "--help" || first == "-h";
  const bool version = first == "--version";
  if (arguments.size() == 1 && help) return print(kUsage);
  if (arguments.size() == 1 && version) return print("quenrik4 " QUENRIK4_VERSION "\n");
  // "--help x" names 'x'; "foo" names 'foo'. A valid option followed by more text is reported by
  // its second argument.
  const std::string_view unexpected = help || version ? std::string_view(arguments[1]) : first;
  std::fprintf(stderr,
               "quenrik4: unexpected argument '%.*s'; the reaction is read from standard input (see quenrik4 --help)\n",
               static_cast<int>(unexpected.size()), unexpected.data());
  return 2;
}

}  // namespace command_line
