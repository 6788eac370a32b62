// The WebAssembly module's entry points for the page: the program's own run
// on the in-memory file system (so that the result files are the program's
// bytes), and the library's calculation for the figures and curves. Results
// cross to JavaScript as JSON text.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "driver/run.hpp"
#include "nucdata/elements.hpp"
#include "quenrik4/capture.hpp"

namespace {

std::string g_text;  // the latest JSON answer, valid until the next call
std::unique_ptr<quenrik4::MassTable> g_masses;
std::unique_ptr<quenrik4::CaptureResult> g_result;

// Seventeen significant digits read back as the same double in JavaScript.
void number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.17g", value);
  out += digits;
}

void string(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

void key(std::string& out, const char* name) {
  if (out.back() != '{') out += ',';
  out += '"';
  out += name;
  out += "\":";
}

void field(std::string& out, const char* name, double value) {
  key(out, name);
  number(out, value);
}

void array(std::string& out, const char* name, const std::vector<double>& values) {
  key(out, name);
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    number(out, values[i]);
  }
  out += ']';
}

const char* error(const std::string& message) {
  g_text = "{";
  key(g_text, "error");
  string(g_text, message);
  g_text += '}';
  return g_text.c_str();
}

}  // namespace

extern "C" {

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
