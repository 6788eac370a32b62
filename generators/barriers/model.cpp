/*
 * Builds a model from its name and finds a spherical reaction's barrier record by reusing the
 * single-orientation search from oriented.cpp. The record is then written in fixed-width columns.
 * barrier_of hands the potential to oriented_barrier with the default node and, when no minimum
 * lies inside R0, uses the model's pocket fallback.
 */
#include "model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <system_error>

#include "oriented.hpp"
#include "physical_constants.hpp"
#include "proximity_1977.hpp"
#include "skyrme_etf.hpp"

namespace barriers {

// The stencil evaluates the virtual operator(), so every subclass is differentiated the same way.
double ReactionPotential::curvature(double R) const {
  return five_point_curvature([this](double r) { return (*this)(r); }, R, 0.1);
}

std::unique_ptr<Model> make_model(std::string_view name) {
  if (name == "skyrme-etf") return std::make_unique<skyrme::SkyrmeEtf>();
  if (name == "proximity-1977") return std::make_unique<Proximity1977>();
  return nullptr;
}

// A NaN R0 means no barrier and so no record; a complete search gives the record with no note.
BarrierResult barrier_of(const ReactionPotential& V, const Reaction& reaction) {
  const OrientedParameters found = oriented_barrier(V, reaction, {});
  if (std::isnan(found.R0)) return {std::nullopt, found.problem};
  BarrierParameters p{found.R0, found.B0, found.hw0, found.R_pocket, found.V_pocket};
  if (found.complete()) return {p, {}};
  // Only a model that overrides pocket_fallback can supply a missing pocket; otherwise the
  // search's reason comes back without a record.
  if (const auto fallback = V.pocket_fallback()) {
    p.R_pocket = *fallback;
    p.V_pocket = V(*fallback);
    p.pocket_at_contact = true;
    return {p, "no minimum inside R0, pocket taken at contact"};
  }
  return {std::nullopt, found.problem};
}

double hbar_omega(const ReactionPotential& V, double R0, const Reaction& reaction) {
  // fabs because V'' is negative at a maximum.
  return generators::kHbarC * std::sqrt(std::fabs(V.curvature(R0)) / reduced_mass(reaction));
}

namespace {

void append_padded(std::string& out, int width, const char* text, std::size_t length) {
  if (!out.empty()) out += ' ';
  // A longer text is not cut; it runs past the width.
  if (length < std::size_t(width)) out.append(std::size_t(width) - length, ' ');
  out.append(text, length);
}

void append_chars(std::string& out, int width, auto value, auto... format) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
  // A failed conversion leaves only the padding.
  append_padded(out, width, buffer, ec == std::errc{} ? std::size_t(end - buffer) : 0);
}

}  // namespace

void append_field(std::string& out, int width, int value) { append_chars(out, width, value); }

void append_field(std::string& out, int width, double value, int decimals) {
#if defined(__cpp_lib_to_chars)
  append_chars(out, width, value, std::chars_format::fixed, decimals);
#else
  // The page's worker: emscripten's C++ library has no floating-point
  // to_chars; the C library's printf rounds the same exact value the same way.
  char buffer[64];
  const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  // clamp turns a negative snprintf result into an empty field and caps a truncated one at the
  // buffer's contents.
  append_padded(out, width, buffer, std::size_t(std::clamp(length, 0, int(sizeof buffer) - 1)));
#endif
}

std::string format_record(const Reaction& reaction, const BarrierParameters& p) {
  std::string out;
  for (const int n : {reaction.A1, reaction.Z1, reaction.A2, reaction.Z2}) append_field(out, 4, n);
  // -hw0 is written, so the column holds the negated curvature: hw0 = 3.4930 prints as -3.4930.
  for (const double x : {p.R0, p.B0, -p.hw0, p.R_pocket, p.V_pocket}) append_field(out, 10, x, 4);
  return out;
}

}  // namespace barriers
