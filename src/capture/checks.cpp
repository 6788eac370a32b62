/*
 * Checks a reaction and a set of barrier parameters before a capture calculation, returning an
 * empty string when they pass and otherwise one message naming the offending value. check_barrier
 * applies three layers in a fixed order. First comes reaction_refusal, which runs the program's
 * table check and then a mass-number check for each nucleus. Next, refusal requires finite,
 * positive parameters. Last, unless only refusals are asked for, implausibility compares the
 * parameters with ranges scaled by touching_distance. Each layer stops at its first finding, so at
 * most one message comes back.
 */
#include <cmath>
#include <string>

#include "capture/stages.hpp"
#include "quenrik4/capture.hpp"
#include "textio/edit_output.hpp"

namespace quenrik4 {

namespace {

// Appends the value in edit_shortest's form between "name = " and the unit, so every message shows
// the value the way the program prints it.
std::string named(const char* name, double value, const char* unit) {
  std::string text = std::string(name) + " = ";
  textio::edit_shortest(text, value);
  return text + unit;
}

// Checked after the program's own refusals, which cover the charge numbers:
// Z >= 1 here, so a mass number below 1 is caught as well.
std::string nucleus_refusal(double A, double Z, const char* A_name, const char* Z_name) {
  // Equal numbers pass, so A = Z = 1 is a nucleus; A1 = 19 with Z1 = 20 yields "A1 = 19, Z1 = 20:
  // not a nucleus ...".
  if (A >= Z) return {};
  return named(A_name, A, ", ") + named(Z_name, Z, "") +
         ": not a nucleus (a mass number is at least its charge number)";
}

std::string refusal(const BarrierParameters& p) {
  // A table rather than four tests, so the first non-finite field is reported in the order R0, B0,
  // hw0, Bcap, with its own unit.
  const struct {
    const char* name;
    double value;
    const char* unit;
  } fields[] = {{"R0", p.R0, " fm"}, {"B0", p.B0, " MeV"}, {"hw0", p.hw0, " MeV"}, {"Bcap", p.Bcap, " MeV"}};
  for (const auto& f : fields) {
    if (!std::isfinite(f.value)) return named(f.name, f.value, f.unit) + " is not a finite number";
  }
  // Written as a negated comparison so that zero fails along with negative values.
  if (!(p.R0 > 0.0)) return named("R0", p.R0, " fm") + ": a barrier radius must be above 0 fm";
  if (!(p.B0 > 0.0)) return named("B0", p.B0, " MeV") + ": a barrier height must be above 0 MeV";
  // The barrier table stores -hw0; a value copied from it with its sign
  // would fold to zero everywhere.
  if (p.hw0 < 0.0) {
    return named("hw0", p.hw0, " MeV") + " is negative: give the curvature itself (the barrier table stores -hw0)";
  }
  // A negative hw0 has already been answered above, so only zero reaches this refusal.
  if (!(p.hw0 > 0.0)) return named("hw0", p.hw0, " MeV") + ": a barrier curvature must be above 0 MeV";
  // Bcap = 0 passes here as a valid refusal check; it is reported only as implausible, further
  // down.
  if (p.Bcap < 0.0) return named("Bcap", p.Bcap, " MeV") + ": the depth of a capture pocket cannot be negative";
  return {};
}

std::string implausibility(const Reaction& reaction, const BarrierParameters& p) {
  const double scale = touching_distance(reaction);
  // The bounds are the kPlausibleRadius factors times the touching distance, but the message below
  // spells out the factors as literal text.
  const double R_low = kPlausibleRadius[0] * scale, R_high = kPlausibleRadius[1] * scale;
  if (!(p.R0 >= R_low && p.R0 <= R_high)) {
    std::string text = named("R0", p.R0, " fm") + " is outside the plausible ";
    // The bounds are rounded to two decimals only for display; the test above uses the unrounded
    // values.
    textio::edit_shortest(text, std::round(R_low * 100.0) / 100.0);
    text += " to ";
    textio::edit_shortest(text, std::round(R_high * 100.0) / 100.0);
    return text + " fm (0.8 to 1.4 times 1.2 (A1^1/3 + A2^1/3) fm)";
  }
  if (!(p.hw0 >= kPlausibleHw0[0] && p.hw0 <= kPlausibleHw0[1])) {
    return named("hw0", p.hw0, " MeV") + " is outside the plausible 1 to 8 MeV";
  }
  if (!(p.Bcap > 0.0)) return named("Bcap", p.Bcap, " MeV") + ": no capture pocket (Bcap must be above 0 MeV)";
  // Reached only with 0 < Bcap; a pocket deeper than the barrier height is flagged.
  if (p.Bcap > p.B0) {
    return named("Bcap", p.Bcap, " MeV") + " is deeper than the barrier is high (" + named("B0", p.B0, " MeV") + ")";
  }
  return {};
}

}  // namespace

std::string reaction_refusal(const Reaction& r) {
  // The table check runs first, so its message takes precedence, and it ensures Z >= 1 before
  // nucleus_refusal runs.
  if (std::string error = stages::reaction_error(r); !error.empty()) return error;
  if (std::string error = nucleus_refusal(r.A1, r.Z1, "A1", "Z1"); !error.empty()) return error;
  return nucleus_refusal(r.A2, r.Z2, "A2", "Z2");
}

// For 48Ca + 208Pb, cbrt(48) ≈ 3.634 and cbrt(208) ≈ 5.925, so the constant multiplies about
// 9.559.
double touching_distance(const Reaction& r) noexcept {
  return kTouchingRadiusConstant * (std::cbrt(r.A1) + std::cbrt(r.A2));
}

std::string check_barrier(const Reaction& reaction, const BarrierParameters& barrier, BarrierCheck check) {
  if (std::string error = reaction_refusal(reaction); !error.empty()) return error;
  // With BarrierCheck::refusal, the result of refusal is returned even when empty, and the
  // plausibility checks are skipped.
  if (std::string error = refusal(barrier); !error.empty() || check == BarrierCheck::refusal) return error;
  return implausibility(reaction, barrier);
}

}  // namespace quenrik4
