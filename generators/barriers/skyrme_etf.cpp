#include "skyrme_etf.hpp"

#include <cmath>
#include <sstream>

namespace barriers::skyrme {

namespace {

std::string describe_ground_state(const GroundState& g) {
  std::ostringstream out;
  out.precision(7);
  out << "# ground state A=" << g.A << " Z=" << g.Z << ": E = " << g.energy.total() << " MeV (direct Coulomb "
      << g.energy.coulomb_direct << " MeV), r_n = " << g.r_n << " fm, r_p = " << g.r_p << " fm, r_ch = " << g.r_charge
      << " fm\n";
  for (const auto& [name, q] : {std::pair{"n", g.neutrons}, std::pair{"p", g.protons}}) {
    out << "#   " << name << ": rho0 = " << q.rho0 << " fm^-3, R = " << q.R << " fm, a = " << q.a
        << " fm, gamma = " << q.gamma << "\n";
  }
  out << "#   " << g.evaluations << " energies, " << g.restarts << " restarts of the minimiser\n";
  return out.str();
}

class SkyrmePotential : public ReactionPotential {
 public:
  SkyrmePotential(const GroundState& g1, const GroundState& g2, const TwoCentreGrid& grid) : V_(g1, g2, grid) {}
  double operator()(double R) const override { return V_(R); }
  SearchRange search_range() const override { return skyrme::search_range(V_.nucleus1(), V_.nucleus2()); }
  std::string describe() const override {
    return describe_ground_state(V_.nucleus1()) + describe_ground_state(V_.nucleus2());
  }

 private:
  FrozenDensityPotential V_;
};

}  // namespace

SearchRange search_range(const GroundState& nucleus1, const GroundState& nucleus2) {
  const double touching = nucleus1.sharp_radius() + nucleus2.sharp_radius();
  return {0.5 * touching, touching + 3.0, 0.25};
}

const GroundState& SkyrmeEtf::ground_state_of(int A, int Z) {
  std::shared_future<Entry> entry;
  std::promise<Entry> promise;
  bool mine = false;
  {
    std::lock_guard lock(mutex_);
    auto [found, inserted] = cache_.try_emplace({A, Z});
    if (inserted) found->second = promise.get_future().share();
    entry = found->second;
    mine = inserted;
  }
  if (mine) {
    try {
      promise.set_value(ground_state(A, Z, radial_));
    } catch (const UnboundNucleus& e) {
      promise.set_value(std::string(e.what()));
    }
  }
  const Entry& result = entry.get();
  if (const auto* why = std::get_if<std::string>(&result)) throw ModelFailure(*why);
  return std::get<GroundState>(result);
}

std::unique_ptr<ReactionPotential> SkyrmeEtf::potential(const Reaction& reaction) {
  const GroundState& g1 = ground_state_of(reaction.A1, reaction.Z1);
  const GroundState& g2 = ground_state_of(reaction.A2, reaction.Z2);
  return std::make_unique<SkyrmePotential>(g1, g2, grid_);
}

}  // namespace barriers::skyrme
