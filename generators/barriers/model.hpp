#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "extremum.hpp"
#include "reaction.hpp"

// Barrier models behind one interface: a model turns a reaction into a
// potential V(R) known by its values, and one search turns any such
// potential into the record of the barrier table.
namespace barriers {

struct BarrierParameters {
  double R0 = 0.0;                 // barrier radius (fm)
  double B0 = 0.0;                 // barrier height (MeV)
  double hw0 = 0.0;                // barrier curvature hbar omega, positive (MeV)
  double R_pocket = 0.0;           // radius of the bottom of the capture pocket (fm)
  double V_pocket = 0.0;           // potential there (MeV)
  bool pocket_at_contact = false;  // no minimum inside R0: the model's fallback point used
};

// The nucleus-nucleus potential of one reaction in one model.
class ReactionPotential {
 public:
  virtual ~ReactionPotential() = default;
  virtual double operator()(double R) const = 0;  // MeV
  virtual SearchRange search_range() const = 0;
  // V''(R) (MeV/fm^2); by default the five-point stencil with delta = 0.1 fm.
  virtual double curvature(double R) const;
  // Where a model without a minimum inside the barrier takes its pocket;
  // nothing when it then gives no record.
  virtual std::optional<double> pocket_fallback() const { return std::nullopt; }
  // Lines "# ..." describing the model's inputs for this reaction.
  virtual std::string describe() const = 0;
};

class Model {
 public:
  virtual ~Model() = default;
  // Throws ModelFailure when the model cannot describe a nucleus.
  virtual std::unique_ptr<ReactionPotential> potential(const Reaction& reaction) = 0;
};

class ModelFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kDefaultModel = "skyrme-etf";
// Nothing for a name no model has.
std::unique_ptr<Model> make_model(std::string_view name);

struct BarrierResult {
  std::optional<BarrierParameters> parameters;
  std::string problem;  // why there is no record, or what was assumed for it
};

BarrierResult barrier_of(const ReactionPotential& V, const Reaction& reaction);

// hbar omega = hbar c (|V''(R0)| / mu c^2)^(1/2) (MeV).
double hbar_omega(const ReactionPotential& V, double R0, const Reaction& reaction);

// Appends `value` right-aligned in `width` columns, after a blank unless
// `out` is empty; doubles as fixed with `decimals`, NaN as "nan".
void append_field(std::string& out, int width, int value);
void append_field(std::string& out, int width, double value, int decimals);

// One table record: "A1 Z1 A2 Z2 R0 B0 -hw0 R_pocket V_pocket", integers
// as %4d, the rest as %10.4f, blank-separated, without line end.
std::string format_record(const Reaction& reaction, const BarrierParameters& p);

}  // namespace barriers
