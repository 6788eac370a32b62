#include "model.hpp"

#include <charconv>
#include <cmath>
#include <sstream>
#include <system_error>

#include "physical_constants.hpp"
#include "proximity_1977.hpp"
#include "skyrme_etf.hpp"

namespace barriers {

double ReactionPotential::curvature(double R) const {
  return five_point_curvature([this](double r) { return (*this)(r); }, R, 0.1);
}

std::unique_ptr<Model> make_model(std::string_view name) {
  if (name == "skyrme-etf") return std::make_unique<skyrme::SkyrmeEtf>();
  if (name == "proximity-1977") return std::make_unique<Proximity1977>();
  return nullptr;
}

BarrierResult barrier_of(const ReactionPotential& V, const Reaction& reaction) {
  const auto values = [&V](double R) { return V(R); };
  const Extrema found = find_extrema(values, V.search_range());
  std::ostringstream why;
  why.precision(4);
  why << std::fixed;
  if (!found.barrier) {
    why << "no barrier: V(R) only has a shoulder";
    if (found.shoulder) why << " at R = " << found.shoulder->R << " fm, V = " << found.shoulder->V << " MeV";
    return {std::nullopt, why.str()};
  }
  BarrierParameters p;
  p.R0 = found.barrier->R;
  p.B0 = found.barrier->V;
  p.hw0 = generators::kHbarC * std::sqrt(std::fabs(V.curvature(p.R0)) / reduced_mass(reaction));
  if (found.pocket) {
    p.R_pocket = found.pocket->R;
    p.V_pocket = found.pocket->V;
    return {p, {}};
  }
  if (const auto fallback = V.pocket_fallback()) {
    p.R_pocket = *fallback;
    p.V_pocket = V(*fallback);
    p.pocket_at_contact = true;
    return {p, "no minimum inside R0, pocket taken at contact"};
  }
  why << "no capture pocket inside the barrier at R0 = " << p.R0 << " fm, B0 = " << p.B0 << " MeV";
  return {std::nullopt, why.str()};
}

namespace {

void append_field(std::string& out, int width, auto value, auto... format) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
  const auto length = ec == std::errc{} ? end - buffer : 0;
  if (!out.empty()) out += ' ';
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string format_record(const Reaction& reaction, const BarrierParameters& p) {
  std::string out;
  for (const int n : {reaction.A1, reaction.Z1, reaction.A2, reaction.Z2}) append_field(out, 4, n);
  for (const double x : {p.R0, p.B0, -p.hw0, p.R_pocket, p.V_pocket}) {
    append_field(out, 10, x, std::chars_format::fixed, 4);
  }
  return out;
}

}  // namespace barriers
