// The WebAssembly module's entry points for the page: the program's own run
// on the in-memory file system (so that the result files are the program's
// bytes), and the library's calculation for the figures and curves. Results
// cross to JavaScript as JSON text.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.hpp"
#include "nucdata/elements.hpp"
#include "quenrik4/capture.hpp"
#include "web/json_text.hpp"

namespace {

using namespace web::json;

std::string g_text;  // the latest JSON answer, valid until the next call
std::unique_ptr<quenrik4::MassTable> g_masses;
std::unique_ptr<quenrik4::CaptureResult> g_result;

const char* error(const std::string& message) { return error_answer(g_text, message); }

// ---- a reaction as the page's user types it: "48Ca+208Pb" or "48 20 208 82" ----

constexpr std::string_view kExample = "write it as 48Ca+208Pb or as four numbers A1 Z1 A2 Z2, e.g. 48 20 208 82";

std::string symbol_of(int Z) {
  std::string symbol(nucdata::element_symbol(Z));
  while (!symbol.empty() && symbol.back() == ' ') symbol.pop_back();
  return symbol;
}

// The charge number of a symbol in any letter case; 0 for none.
int charge_of(std::string_view symbol) {
  for (int Z = nucdata::kFirstElement; Z <= nucdata::kLastElement; ++Z) {
    const std::string known = symbol_of(Z);
    if (known.size() != symbol.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < symbol.size(); ++i) {
      same = same &&
             std::tolower(static_cast<unsigned char>(symbol[i])) == std::tolower(static_cast<unsigned char>(known[i]));
    }
    if (same) return Z;
  }
  return 0;
}

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

std::string_view take(std::string_view& s, bool (*kind)(char), std::size_t most = std::string_view::npos) {
  std::size_t n = 0;
  while (n < s.size() && n < most && kind(s[n])) ++n;
  const std::string_view taken = s.substr(0, n);
  s.remove_prefix(n);
  return taken;
}

// "48Ca+208Pb", "48 Ca 208 Pb", "48ca + 208pb": mass number, symbol, '+' or a blank, mass number, symbol.
bool named_reaction(std::string_view s, std::string_view part[4]) {
  part[0] = take(s, digit);
  take(s, blank);
  part[1] = take(s, letter, 2);
  const bool spaced = !take(s, blank).empty();
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    take(s, blank);
  } else if (!spaced) {
    return false;
  }
  part[2] = take(s, digit);
  take(s, blank);
  part[3] = take(s, letter, 2);
  return s.empty() && !part[0].empty() && !part[1].empty() && !part[2].empty() && !part[3].empty();
}

// An optionally signed decimal without exponent: "48", "+48", "48.", "48.0".
bool decimal(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (take(s, digit).empty()) return false;
  if (!s.empty() && s.front() == '.') {
    s.remove_prefix(1);
    take(s, digit);
  }
  return s.empty();
}

std::string shown(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

// The reaction, or the sentence saying what is wrong with the text.
std::string parse_reaction(std::string_view text, double nuclei[4]) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return "Type a reaction: " + std::string(kExample) + '.';
  std::string_view part[4];
  if (named_reaction(text, part)) {
    for (int k = 0; k < 4; k += 2) {
      nuclei[k] = std::strtod(std::string(part[k]).c_str(), nullptr);
      nuclei[k + 1] = charge_of(part[k + 1]);
      if (nuclei[k + 1] == 0) {
        return '"' + std::string(part[k + 1]) + "\" is not an element symbol of the table (" +
               symbol_of(nucdata::kFirstElement) + " to " + symbol_of(nucdata::kLastElement) +
               ", Z = " + std::to_string(nucdata::kFirstElement) + " to " + std::to_string(nucdata::kLastElement) +
               ").";
      }
    }
  } else {
    std::vector<std::string> numbers(1);
    for (const char c : text) {
      if (blank(c) || c == ',') {
        if (!numbers.back().empty()) numbers.emplace_back();
      } else {
        numbers.back() += c;
      }
    }
    if (text.front() == ',') numbers.insert(numbers.begin(), "");
    bool numeric = numbers.size() == 4;
    for (std::size_t k = 0; numeric && k < 4; ++k) numeric = decimal(numbers[k]);
    if (!numeric) return "Not a reaction: " + std::string(kExample) + '.';
    for (int k = 0; k < 4; ++k) {
      nuclei[k] = std::strtod(numbers[k].c_str(), nullptr);
      if (nuclei[k] != std::trunc(nuclei[k])) return "Mass and charge numbers are whole numbers.";
    }
  }
  for (int i = 1; i <= 2; ++i) {
    const double Z = nuclei[2 * i - 1];
    if (Z < nucdata::kFirstElement || Z > nucdata::kLastElement) {
      return "Z" + std::to_string(i) + " = " + shown(Z) + " is outside the element table (" +
             std::to_string(nucdata::kFirstElement) + " to " + std::to_string(nucdata::kLastElement) + ").";
    }
  }
  for (int i = 1; i <= 2; ++i) {
    const double A = nuclei[2 * i - 2], Z = nuclei[2 * i - 1];
    const std::string n = std::to_string(i);
    if (A < 1) return "A" + n + " = " + shown(A) + ": a mass number is at least 1.";
    if (Z > A) {
      return "Z" + n + " = " + shown(Z) + " is larger than A" + n + " = " + shown(A) +
             ": a nucleus has at most A protons.";
    }
  }
  return "";
}

}  // namespace

extern "C" {

// {A1, Z1, A2, Z2, label} of a typed reaction, or {error}: the sentence for
// beside the field.
EMSCRIPTEN_KEEPALIVE const char* q4_parse_reaction(const char* text) {
  double nuclei[4] = {};
  const std::string why = parse_reaction(text, nuclei);
  if (!why.empty()) return error(why);
  std::string& o = g_text;
  o = "{";
  field(o, "A1", nuclei[0]);
  field(o, "Z1", nuclei[1]);
  field(o, "A2", nuclei[2]);
  field(o, "Z2", nuclei[3]);
  key(o, "label");
  string(o, shown(nuclei[0]) + symbol_of(int(nuclei[1])) + '+' + shown(nuclei[2]) + symbol_of(int(nuclei[3])));
  o += '}';
  return o.c_str();
}

// The library's judgement of typed barrier parameters with the tools'
// plausibility limits: "" when they pass, else its one line.
EMSCRIPTEN_KEEPALIVE const char* q4_check_barrier(double A1, double Z1, double A2, double Z2, double R0, double B0,
                                                  double hw0, double Bcap) {
  g_text = quenrik4::check_barrier({A1, Z1, A2, Z2}, {R0, B0, hw0, Bcap}, quenrik4::BarrierCheck::plausibility);
  return g_text.c_str();
}

// One run of the program in `folder`: the console input from console.in, the
// console output and standard error into console.out and console.err; the
// tables and result files are the program's own names in that folder. Returns
// the exit status.
EMSCRIPTEN_KEEPALIVE int q4_run(const char* folder) {
  if (::chdir(folder) != 0) return -1;
  const int in = ::open("console.in", O_RDONLY);
  const int out = ::open("console.out", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int err = ::open("console.err", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  int status = -1;
  if (in >= 0 && out >= 0 && err >= 0) {
    textio::Io io(textio::Console{in, out, err});
    try {
      driver::run(io);
    } catch (const textio::RunEnd& end) {
      status = end.status;
    }
  }
  for (const int fd : {in, out, err}) {
    if (fd >= 0) ::close(fd);
  }
  return status;
}

// Reads the mass table once; the page calls it again only after replacing it.
EMSCRIPTEN_KEEPALIVE const char* q4_load_masses(const char* path) {
  try {
    g_masses = std::make_unique<quenrik4::MassTable>(quenrik4::MassTable::read(path));
  } catch (const std::exception& e) {
    g_masses.reset();
    return error(e.what());
  }
  return error("");
}

// The mass excess of one nucleus (MeV), or NaN when the table lacks it.
EMSCRIPTEN_KEEPALIVE double q4_mass_excess(double A, double Z) {
  if (!g_masses) return NAN;
  try {
    return g_masses->mass_excess(A, Z).value_or(NAN);
  } catch (const std::exception&) {
    return NAN;
  }
}

// The barrier table's record for a reaction, with the program's matching rules.
EMSCRIPTEN_KEEPALIVE const char* q4_find_barrier(const char* path, double A1, double Z1, double A2, double Z2) {
  try {
    const auto found = quenrik4::BarrierTable::read(path).find({A1, Z1, A2, Z2});
    g_text = "{";
    key(g_text, "status");
    using Status = quenrik4::BarrierTable::Status;
    string(g_text, found.status == Status::found     ? "found"
                   : found.status == Status::shallow ? "shallow"
                                                     : "unavailable");
    field(g_text, "R0", found.parameters.R0);
    field(g_text, "B0", found.parameters.B0);
    field(g_text, "hw0", found.parameters.hw0);
    field(g_text, "Bcap", found.parameters.Bcap);
    g_text += '}';
    return g_text.c_str();
  } catch (const std::exception& e) {
    return error(e.what());
  }
}

// The whole calculation with the given barrier parameters; kept for q4_sigma_at.
EMSCRIPTEN_KEEPALIVE const char* q4_capture(double A1, double Z1, double A2, double Z2, double R0, double B0,
                                            double hw0, double Bcap) {
  if (!g_masses) return error("the mass table is not loaded");
  try {
    g_result = std::make_unique<quenrik4::CaptureResult>(
        quenrik4::capture({A1, Z1, A2, Z2}, quenrik4::BarrierParameters{R0, B0, hw0, Bcap}, *g_masses));
  } catch (const std::exception& e) {
    g_result.reset();
    return error(e.what());
  }
  const quenrik4::CaptureResult& r = *g_result;
  std::string& o = g_text;
  o = "{";
  field(o, "R0", r.barrier.R0);
  field(o, "B0", r.barrier.B0);
  field(o, "hw0", r.barrier.hw0);
  field(o, "Bcap", r.barrier.Bcap);
  field(o, "Rm", r.Rm);
  field(o, "Q", r.Q);
  if (r.reference) {
    key(o, "reference");
    o += '[';
    number(o, r.reference->A1);
    o += ',';
    number(o, r.reference->Z1);
    o += ',';
    number(o, r.reference->A2);
    o += ',';
    number(o, r.reference->Z2);
    o += ']';
  }
  if (r.Q0) field(o, "Q0", *r.Q0);
  field(o, "g", r.g);
  field(o, "average_barrier", r.average_barrier);
  field(o, "VBass", r.VBass);
  field(o, "Ex_VBass", r.Ex_VBass);
  field(o, "Ex_VBass_negative", r.Ex_VBass_negative() ? 1.0 : 0.0);
  array(o, "energies", r.energies);
  array(o, "sigma", r.sigma);
  array(o, "B", r.B);
  array(o, "D", r.D);
  o += '}';
  return o.c_str();
}

// The element's symbol as the program prints it (two characters), "??" outside the table.
EMSCRIPTEN_KEEPALIVE const char* q4_element_symbol(int Z) {
  g_text = nucdata::element_symbol(Z);
  return g_text.c_str();
}

// The latest calculation's cross section at any centre-of-mass energy, mb.
EMSCRIPTEN_KEEPALIVE double q4_sigma_at(double E) { return g_result ? g_result->sigma_at(E) : NAN; }

}  // extern "C"
