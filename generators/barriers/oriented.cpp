/*
 * Computes barriers of deformed nuclei at each orientation of their axes. orientation_nodes gives
 * the Gauss-Legendre grid of axis cosines. on_tables tabulates the spherical nuclear and Coulomb
 * parts once as cubic splines. One OrientedPotential per node shifts them by the surface
 * displacements and adds the charge multipoles, and oriented_barrier then searches it.
 * oriented_barriers builds the tables with the nuclei in one fixed order, transposes the results
 * for the other order, and retries with wider tables when a search leaves them.
 */
#include "oriented.hpp"

#include <gsl/gsl_spline.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>

#include "owned.hpp"
#include "skyrme_etf.hpp"

namespace barriers {

std::vector<OrientationNode> orientation_nodes(const Deformation& d1, const Deformation& d2, int n) {
  // The integrand is even in each c: int_0^1 covers the sphere of axes.
  const auto axis = [n](const Deformation& d) {
    std::vector<std::pair<double, double>> nodes;
    if (d.spherical()) return std::vector<std::pair<double, double>>{{1.0, 1.0}};
    const skyrme::GaussLegendre rule(n);
    for (int i = 0; i < n; ++i) {
      // Each node x on [-1, 1] maps to c = (1 + x)/2 with half its weight, so each axis' weights
      // sum to 1; for n = 2, x = ±0.5774 gives c = 0.2113 and 0.7887 with weight 0.5 each.
      nodes.emplace_back(0.5 * (1.0 + rule.nodes()[std::size_t(i)]), 0.5 * rule.weights()[std::size_t(i)]);
    }
    return nodes;
  };
  std::vector<OrientationNode> out;
  for (const auto& [c1, w1] : axis(d1)) {
    // The product grid has c1 in the outer loop; two deformed nuclei with n = 2 give four nodes of
    // weight 0.25.
    for (const auto& [c2, w2] : axis(d2)) out.push_back({c1, c2, w1 * w2});
  }
  return out;
}

struct Tabulated::Spline {
  generators::Owned<gsl_spline, gsl_spline_free> spline;
};

Tabulated::Tabulated(const std::function<double(double)>& f, double lo, double hi, double step) {
  // n counts steps, and the 1e-9 keeps an exact multiple from gaining one; the last point can pass
  // hi, e.g. lo 0, hi 1 and step 0.3 give points 0, 0.3, ..., 1.2.
  const auto n = static_cast<long>(std::ceil((hi - lo) / step - 1e-9));
  for (long i = 0; i <= n; ++i) {
    x_.push_back(lo + double(i) * step);
    y_.push_back(f(x_.back()));
  }
  spline_ = std::make_unique<Spline>(
      Spline{generators::Owned<gsl_spline, gsl_spline_free>(gsl_spline_alloc(gsl_interp_cspline, x_.size()))});
  gsl_spline_init(spline_->spline.get(), x_.data(), y_.data(), x_.size());
}

Tabulated::~Tabulated() = default;

double Tabulated::operator()(double x) const {
  // Written as a negation so that a NaN x also throws.
  if (!(x >= x_.front() && x <= x_.back())) {
    std::ostringstream why;
    why << "x = " << x << " outside the table [" << x_.front() << ", " << x_.back() << "]";
    throw OutsideTable(why.str());
  }
  // Without an accelerator the look-up is a bisection, and the table can be
  // read from several threads.
  return gsl_spline_eval(spline_->spline.get(), x, nullptr);
}

// The shift is computed once from the node's cosines and reused on every evaluation.
OrientedPotential::OrientedPotential(std::function<double(double)> nuclear, std::function<double(double)> coulomb,
                                     const OrientedNucleus& n1, const OrientedNucleus& n2, const SearchRange& spherical,
                                     const OrientationNode& node)
    : nuclear_(std::move(nuclear)),
      coulomb_(std::move(coulomb)),
      n1_(n1),
      n2_(n2),
      spherical_(spherical),
      node_(node),
      shift_(surface_shift(n1.R, n1.shape, node.c1) + surface_shift(n2.R, n2.shape, node.c2)) {}

double OrientedPotential::operator()(double R) const {
  // Only the nuclear term sees the shifted distance; the spherical Coulomb term takes R itself,
  // and each multipole term couples one nucleus' deformed charge to the other's Z.
  return nuclear_(R - shift_) + coulomb_(R) + coulomb_multipole(n1_.charge, n2_.Z, R, node_.c1) +
         coulomb_multipole(n2_.charge, n1_.Z, R, node_.c2);
}

SearchRange OrientedPotential::search_range() const {
  // Shifting both ends by the amount subtracted from the nuclear argument keeps the search over
  // the same surface separations as the spherical potential.
  return {spherical_.inner + shift_, spherical_.outer + shift_, spherical_.step};
}

std::string OrientedPotential::describe() const {
  std::ostringstream out;
  out << "# orientation c1 = " << node_.c1 << ", c2 = " << node_.c2 << ": surfaces shifted by " << shift_ << " fm\n";
  return out.str();
}

OrientedParameters oriented_barrier(const ReactionPotential& V, const Reaction& reaction, const OrientationNode& node) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Every result starts as NaN, so whatever the search does not find stays NaN in the record.
  OrientedParameters p{node, nan, nan, nan, nan, nan, {}};
  const Extrema found = find_extrema([&V](double R) { return V(R); }, V.search_range());
  std::ostringstream why;
  why.precision(4);
  why << std::fixed;
  // Without a maximum nothing is filled; the message gives the shoulder's place when one was
  // found.
  if (!found.barrier) {
    why << "no barrier: V(R) only has a shoulder";
    if (found.shoulder) why << " at R = " << found.shoulder->R << " fm, V = " << found.shoulder->V << " MeV";
    p.problem = why.str();
    return p;
  }
  p.R0 = found.barrier->R;
  p.B0 = found.barrier->V;
  // hw0 is kept positive here; format_record negates it, format_oriented_record does not.
  p.hw0 = hbar_omega(V, p.R0, reaction);
  // Without a pocket the barrier fields are kept and only the pocket fields stay NaN.
  if (!found.pocket) {
    why << "no capture pocket inside the barrier at R0 = " << p.R0 << " fm, B0 = " << p.B0 << " MeV";
    p.problem = why.str();
    return p;
  }
  p.R_pocket = found.pocket->R;
  p.V_pocket = found.pocket->V;
  return p;
}

std::string format_oriented_record(const Reaction& reaction, const OrientedParameters& p) {
  std::string out;
  for (const int n : {reaction.A1, reaction.Z1, reaction.A2, reaction.Z2}) append_field(out, 4, n);
  for (const double x : {p.node.c1, p.node.c2, p.node.weight}) append_field(out, 12, x, 10);
  // A NaN field prints as "nan", so an incomplete orientation still gets a full-width record.
  for (const double x : {p.R0, p.B0, p.hw0, p.R_pocket, p.V_pocket}) append_field(out, 10, x, 4);
  return out;
}

namespace skyrme {

OrientedNucleus oriented_nucleus(const GroundState& g, const Deformation& d) {
  // A shape that counts as spherical is taken as exactly spherical.
  const Deformation shape = d.spherical() ? Deformation{} : d;
  return {double(g.Z), g.sharp_radius(), shape, charge_multipoles(g.Z, g.charge_sharp_radius(), shape)};
}

namespace {

// Tabulates V_N over [s_lo, range.outer] and V_C over the radii the
// orientations reach, and finds every orientation's barrier.  Throws
// OutsideTable when an orientation's search leaves the tables.
std::vector<OrientedParameters> on_tables(const FrozenDensityPotential& V, const Reaction& reaction,
                                          const OrientedNucleus& n1, const OrientedNucleus& n2,
                                          const std::vector<OrientationNode>& nodes, const SearchRange& range,
                                          double s_lo, double step) {
  // Beyond the walk: the five-point stencil reaches 0.2 fm, Brent stays inside.
  constexpr double margin = 0.5;
  // The Coulomb term is evaluated at R = s + shift, so the extreme shifts over all nodes set how
  // far its table must reach beyond the nuclear one.
  double shift_lo = HUGE_VAL, shift_hi = -HUGE_VAL;
  for (const auto& node : nodes) {
    const double shift = surface_shift(n1.R, n1.shape, node.c1) + surface_shift(n2.R, n2.shape, node.c2);
    shift_lo = std::min(shift_lo, shift);
    shift_hi = std::max(shift_hi, shift);
  }
  // Shared pointers let every orientation's lambdas use the one non-copyable table; the nuclear
  // table spans surface separations from s_lo to past the outer search end.
  const auto nuclear =
      std::make_shared<Tabulated>([&V](double s) { return V.nuclear(s); }, s_lo, range.outer + margin, step);
  const auto coulomb = std::make_shared<Tabulated>([&V](double R) { return V.coulomb(R); }, s_lo + shift_lo,
                                                   range.outer + margin + shift_hi, step);
  std::vector<OrientedParameters> out;
  for (const auto& node : nodes) {
    const OrientedPotential U([nuclear](double s) { return (*nuclear)(s); },
                              [coulomb](double R) { return (*coulomb)(R); }, n1, n2, range, node);
    // An orientation that reads outside a table throws OutsideTable, which discards every result
    // of this call.
    out.push_back(oriented_barrier(U, reaction, node));
  }
  return out;
}

}  // namespace

std::vector<OrientedParameters> oriented_barriers(const GroundState& g1, const GroundState& g2, const Deformation& d1,
                                                  const Deformation& d2, int nodes, const TwoCentreGrid& grid,
                                                  double table_step) {
  // The tables are made in one order of the nuclei, so that exchanging them
  // exchanges only c1 and c2: the other order's orientations, transposed (c1
  // varies slowest in both).
  if (!(d1.spherical() && d2.spherical()) && std::pair(g2.A, g2.Z) < std::pair(g1.A, g1.Z)) {
    const auto out = oriented_barriers(g2, g1, d2, d1, nodes, grid, table_step);
    const auto count = [nodes](const Deformation& d) { return d.spherical() ? std::size_t{1} : std::size_t(nodes); };
    const std::size_t count1 = count(d1), count2 = count(d2);
    std::vector<OrientedParameters> back;
    for (std::size_t i1 = 0; i1 < count1; ++i1) {
      for (std::size_t i2 = 0; i2 < count2; ++i2) {
        // In the swapped call g2 comes first and varies slowest, so entry (i1, i2) sits at i2 *
        // count1 + i1; with count1 2 and count2 3, (1, 2) is out[5].
        back.push_back(out[i2 * count1 + i1]);
        // The weights are products and need no change; only the cosines trade places.
        std::swap(back.back().node.c1, back.back().node.c2);
      }
    }
    return back;
  }
  const Reaction reaction{g1.A, g1.Z, g2.A, g2.Z};
  const OrientedNucleus n1 = oriented_nucleus(g1, d1), n2 = oriented_nucleus(g2, d2);
  const SearchRange range = search_range(g1, g2);
  const auto orientations = orientation_nodes(d1, d2, nodes);
  // Two spherical nuclei have one orientation, evaluated on the exact potential without tables.
  if (d1.spherical() && d2.spherical()) {
    const FrozenDensityPotential V(g1, g2, grid);
    const OrientedPotential U([&V](double s) { return V.nuclear(s); }, [&V](double R) { return V.coulomb(R); }, n1, n2,
                              range, orientations.front());
    return {oriented_barrier(U, reaction, orientations.front())};
  }
  const FrozenDensityPotential V(g1, g2, grid);
  // The pockets lie within 2 fm inside the touching spheres for all but the
  // lightest systems; the tables reach in to the end of the walk only when
  // an orientation needs it.
  const double touching = g1.sharp_radius() + g2.sharp_radius();
  try {
    // The first attempt starts the tables 2 fm inside the touching sharp radii.
    return on_tables(V, reaction, n1, n2, orientations, range, touching - 2.0, table_step);
  } catch (const OutsideTable&) {
    // If any search left the tables, all orientations are redone on tables reaching 0.5 fm inside
    // the inner end of the walk.
    return on_tables(V, reaction, n1, n2, orientations, range, range.inner - 0.5, table_step);
  }
}

}  // namespace skyrme

}  // namespace barriers
