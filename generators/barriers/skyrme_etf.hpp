#pragma once

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>

#include "frozen_density.hpp"
#include "model.hpp"

namespace barriers::skyrme {

// The frozen-density SkM* ETF model behind the common interface.  Ground
// states are computed once per nucleus and kept for every later reaction;
// potential() may be called from several threads at once.
class SkyrmeEtf : public Model {
 public:
  explicit SkyrmeEtf(const TwoCentreGrid& grid = {}, const RadialGrid& radial = {}) : grid_(grid), radial_(radial) {}

  std::unique_ptr<ReactionPotential> potential(const Reaction& reaction) override;

  // Throws ModelFailure when the nucleus cannot be bound.
  const GroundState& ground_state_of(int A, int Z);

 private:
  TwoCentreGrid grid_;
  RadialGrid radial_;
  // A nucleus the model cannot bind keeps its reason.  The first thread to
  // ask for a nucleus computes it; the others wait for its result.
  using Entry = std::variant<GroundState, std::string>;
  std::mutex mutex_;
  std::map<std::pair<int, int>, std::shared_future<Entry>> cache_;
};

// Searched from 3 fm outside the touching equivalent sharp spheres,
// R_i = sqrt(5/3) r_rms,i, in to half their sum, in 0.25 fm steps.
SearchRange search_range(const GroundState& nucleus1, const GroundState& nucleus2);

}  // namespace barriers::skyrme
