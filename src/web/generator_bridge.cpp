// The page's worker: the barrier generator's entry points (the same models,
// searches and record layouts as quenrik4-barriers) and the library's
// orientation average, one step per call so that the worker can report
// between them. Answers are JSON text.
#include <emscripten/emscripten.h>
#include <gsl/gsl_errno.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "deformation.hpp"
#include "model.hpp"
#include "oriented.hpp"
#include "quenrik4/capture.hpp"
#include "quenrik4/oriented.hpp"
#include "skyrme_etf.hpp"
#include "web/json_text.hpp"

namespace {

using namespace web::json;

std::string g_text;  // the latest answer, valid until the next call
// Ground states are kept between reactions: a nucleus is minimised once.
std::unique_ptr<barriers::skyrme::SkyrmeEtf> g_model;
barriers::DeformationTable g_deformations;
std::unique_ptr<quenrik4::MassTable> g_masses;
quenrik4::OrientedBarrierTable g_oriented;
std::unique_ptr<quenrik4::OrientedCaptureResult> g_average;

barriers::skyrme::SkyrmeEtf& model() {
  if (!g_model) {
    // A failed numerical step is reported for its reaction, not by aborting.
    gsl_set_error_handler_off();
    g_model = std::make_unique<barriers::skyrme::SkyrmeEtf>();
  }
  return *g_model;
}

const char* answer(const char* name, const std::string& text) {
  g_text = "{\"";
  g_text += name;
  g_text += "\":";
  string(g_text, text);
  g_text += '}';
  return g_text.c_str();
}

const char* failure(const std::string& why) { return answer("error", why); }

}  // namespace

extern "C" {

// Reads the deformations "A Z beta2 beta4" the orientations use.
EMSCRIPTEN_KEEPALIVE const char* q4g_load_deformations(const char* path) {
  try {
    g_deformations = barriers::DeformationTable::read(path);
  } catch (const std::exception& e) {
    return failure(e.what());
  }
  return answer("error", "");
}

// Whether the nucleus is deformed enough to need more than one orientation.
EMSCRIPTEN_KEEPALIVE int q4g_deformed(int A, int Z) { return g_deformations.of(A, Z).spherical() ? 0 : 1; }

// Minimises one nucleus' energy (kept for the reactions after).
EMSCRIPTEN_KEEPALIVE const char* q4g_ground_state(int A, int Z) {
  try {
    model().ground_state_of(A, Z);
  } catch (const barriers::ModelFailure& e) {
    return failure(std::string("the model cannot bind the nucleus: ") + e.what());
  } catch (const std::exception& e) {
    return failure(e.what());
  }
  return answer("error", "");
}

// The barrier table's record of the reaction, as quenrik4-barriers writes it.
EMSCRIPTEN_KEEPALIVE const char* q4g_record(int A1, int Z1, int A2, int Z2) {
  const barriers::Reaction reaction{A1, Z1, A2, Z2};
  try {
    const auto V = model().potential(reaction);
    const auto result = barriers::barrier_of(*V, reaction);
    if (!result.parameters) return failure(result.problem);
    g_text = "{\"record\":";
    string(g_text, barriers::format_record(reaction, *result.parameters));
    g_text += ",\"note\":";
    string(g_text, result.problem);
    g_text += '}';
    return g_text.c_str();
  } catch (const barriers::ModelFailure& e) {
    return failure(std::string("the model cannot bind the nucleus: ") + e.what());
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

// Every orientation's record of the reaction with `nodes` Gauss-Legendre
// nodes per deformed nucleus, as quenrik4-barriers --orientations writes them.
EMSCRIPTEN_KEEPALIVE const char* q4g_orientations(int A1, int Z1, int A2, int Z2, int nodes) {
  const barriers::Reaction reaction{A1, Z1, A2, Z2};
  try {
    auto& skyrme = model();
    const auto& g1 = skyrme.ground_state_of(A1, Z1);
    const auto& g2 = skyrme.ground_state_of(A2, Z2);
    std::string records;
    for (const auto& p : barriers::skyrme::oriented_barriers(g1, g2, g_deformations.of(A1, Z1),
                                                             g_deformations.of(A2, Z2), nodes)) {
      records += barriers::format_oriented_record(reaction, p) + '\n';
    }
    return answer("records", records);
  } catch (const barriers::ModelFailure& e) {
    return failure(std::string("the model cannot bind the nucleus: ") + e.what());
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

// Reads the mass table the orientation average takes its Q values from.
EMSCRIPTEN_KEEPALIVE const char* q4g_load_masses(const char* path) {
  try {
    g_masses = std::make_unique<quenrik4::MassTable>(quenrik4::MassTable::read(path));
  } catch (const std::exception& e) {
    g_masses.reset();
    return failure(e.what());
  }
  return answer("error", "");
}

// Reads the orientations' records (shipped and generated) the average looks reactions up in.
EMSCRIPTEN_KEEPALIVE const char* q4g_load_oriented(const char* path) {
  try {
    g_oriented = quenrik4::OrientedBarrierTable::read(path);
  } catch (const std::exception& e) {
    g_oriented = {};
    return failure(e.what());
  }
  return answer("error", "");
}

// The orientation average of the capture cross section with the library's
// default (reduced) distribution, kept for q4g_average_at; {orientations: 0}
// when the records lack the reaction.
EMSCRIPTEN_KEEPALIVE const char* q4g_orientation_average(double A1, double Z1, double A2, double Z2) {
  if (!g_masses) return failure("the mass table is not loaded");
  const quenrik4::Reaction reaction{A1, Z1, A2, Z2};
  g_average.reset();
  try {
    if (g_oriented.find(reaction).empty()) return "{\"orientations\":0}";
    g_average = std::make_unique<quenrik4::OrientedCaptureResult>(quenrik4::capture_oriented(
        reaction, g_oriented, *g_masses, quenrik4::Distribution::reduced, quenrik4::Grid::none));
  } catch (const std::exception& e) {
    return failure(e.what());
  }
  const auto& r = *g_average;
  g_text = "{";
  field(g_text, "orientations", double(r.orientations.size()));
  field(g_text, "weight_used", r.weight_used);
  field(g_text, "mean_barrier", r.mean_barrier);
  field(g_text, "barrier_variance", r.barrier_variance);
  g_text += '}';
  return g_text.c_str();
}

// The latest orientation average at a centre-of-mass energy, mb.
EMSCRIPTEN_KEEPALIVE double q4g_average_at(double E) { return g_average ? g_average->sigma_at(E) : NAN; }

}  // extern "C"
