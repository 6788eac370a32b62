// The residues' worker's module: the library's evaporation residues over the
// fission-barrier tables and the orientation records, without the program's
// run, so that the page's own module stays as small as it was. Answers are
// JSON text.
#include <emscripten/emscripten.h>

#include <exception>
#include <memory>
#include <string>

#include "quenrik4/calibrated.hpp"
#include "quenrik4/capture.hpp"
#include "quenrik4/oriented.hpp"
#include "quenrik4/residues.hpp"
#include "web/json_text.hpp"

namespace {

using namespace web::json;

std::string g_text;  // the latest answer, valid until the next call
std::unique_ptr<quenrik4::MassTable> g_masses;
std::unique_ptr<quenrik4::WmmTables> g_wmm;
quenrik4::OrientedBarrierTable g_orientations;

const char* error(const std::string& message) { return error_answer(g_text, message); }

// Reads a table into `kept` (emptied when it cannot): {error: ""} or the reader's refusal.
template <class Table, class Read>
const char* load(Table& kept, Read&& read) {
  try {
    kept = read();
  } catch (const std::exception& e) {
    kept = {};
    return error(e.what());
  }
  return error("");
}

}  // namespace

extern "C" {

// The mass table the reaction's Q and the chain's neutron separations come from.
EMSCRIPTEN_KEEPALIVE const char* q4r_load_masses(const char* path) {
  return load(g_masses, [&] { return std::make_unique<quenrik4::MassTable>(quenrik4::MassTable::read(path)); });
}

// Reads the two fission-barrier tables the residues' survival needs.
EMSCRIPTEN_KEEPALIVE const char* q4r_load_wmm(const char* ground_states, const char* saddles) {
  return load(g_wmm,
              [&] { return std::make_unique<quenrik4::WmmTables>(quenrik4::WmmTables::read(ground_states, saddles)); });
}

// Reads the orientation records the residues' capture averages over (the
// residues' own table, with any records the page made joined to it).
EMSCRIPTEN_KEEPALIVE const char* q4r_load_orientations(const char* path) {
  return load(g_orientations, [&] { return quenrik4::OrientedBarrierTable::read(path); });
}

// The library's refusal of a compound nucleus (or of a nucleus of its neutron
// chain) outside the fission-barrier tables, "" when it has all of them: a
// cascade of no energy is the cheapest question that reaches the same check.
EMSCRIPTEN_KEEPALIVE const char* q4r_refusal(int A, int Z) {
  if (!g_masses || !g_wmm) return error("the mass or fission-barrier tables are not loaded");
  try {
    quenrik4::SurvivalTable(A, Z, 0.0, 0, *g_wmm, *g_masses);
  } catch (const std::exception& e) {
    return error(e.what());
  }
  return error("");
}

// Evaporation-residue cross sections sigma_1n..sigma_6n (mb) at E* = first,
// first + step, ... last (MeV), with the reduced orientation average of the
// loaded records as capture, calibrated for heavy systems when `calibrated`
// is 1 (with its four parameters); {orientations: 0} when the records lack
// the reaction.
EMSCRIPTEN_KEEPALIVE const char* q4r_residues(double A1, double Z1, double A2, double Z2, double c, double xi,
                                              double Delta, double damping_scale, double first, double last,
                                              double step, int calibrated, double shift_slope, double width_slope,
                                              double z0, double compression_slope) {
  if (!g_masses || !g_wmm) return error("the mass or fission-barrier tables are not loaded");
  const quenrik4::Reaction reaction{A1, Z1, A2, Z2};
  try {
    auto orientations = g_orientations.find(reaction);
    if (orientations.empty()) return "{\"orientations\":0}";
    const double count = static_cast<double>(orientations.size());
    const auto capture = calibrated ? quenrik4::capture_calibrated(reaction, std::move(orientations), *g_masses,
                                                                   {shift_slope, width_slope, z0, compression_slope},
                                                                   quenrik4::Grid::none)
                                    : quenrik4::capture_oriented(reaction, std::move(orientations), *g_masses,
                                                                 quenrik4::Distribution::reduced, quenrik4::Grid::none);
    quenrik4::SurvivalParameters survival;
    survival.damping_scale = damping_scale;
    const auto energies = quenrik4::excitation_grid(first, last, step);
    const auto r = quenrik4::evaporation_residues(reaction, quenrik4::BarrierComponents::of(capture), *g_masses, *g_wmm,
                                                  energies, {c, xi, Delta}, survival);
    std::string& o = g_text;
    o = "{";
    field(o, "orientations", count);
    field(o, "Q", r.Q);
    field(o, "Ex_VBass", r.Ex_VBass);
    field(o, "x_eff", r.x_eff);
    field(o, "P0", r.P0);
    array(o, "Estar", r.Estar);
    array(o, "sigma_cap", r.sigma_cap);
    key(o, "sigma");
    o += '[';
    for (std::size_t x = 1; x < r.sigma.size(); ++x) {
      if (x > 1) o += ',';
      o += '[';
      for (std::size_t i = 0; i < r.sigma[x].size(); ++i) {
        if (i > 0) o += ',';
        number(o, r.sigma[x][i]);
      }
      o += ']';
    }
    o += "]}";
    return o.c_str();
  } catch (const std::exception& e) {
    return error(e.what());
  }
}

}  // extern "C"
