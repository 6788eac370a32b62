#include "ground_state.hpp"

#include <nlopt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <sstream>
#include <vector>

#include "owned.hpp"
#include "physical_constants.hpp"

namespace barriers::skyrme {

namespace {

constexpr double k4Pi = 4.0 * std::numbers::pi;

}  // namespace

Profile::Point Profile::at(double r) const {
  // F = exp(-gamma log(1 + e^x)) cannot overflow; s = 1/(1 + e^-x).
  const double x = (r - R) / a;
  const double e = std::exp(-std::fabs(x));
  const double softplus = std::max(x, 0.0) + std::log1p(e);
  const double s = x >= 0.0 ? 1.0 / (1.0 + e) : e / (1.0 + e);
  const double F = rho0 * std::exp(-gamma * softplus);
  return {F, -(gamma / a) * s * F, (gamma / (a * a)) * F * s * (gamma * s - (1.0 - s))};
}

LocalDensities local_densities(const Profile& n, const Profile& p, double z, double perp) {
  const double r = std::hypot(z, perp);
  const Vec unit{z / r, perp / r};
  const auto one = [&](const Profile& q) {
    const Profile::Point x = q.at(r);
    return NucleonDensity{x.rho, x.d1 * unit, x.d2 + 2.0 * x.d1 / r};
  };
  return {one(n), one(p)};
}

double normalisation(const Profile& shape, double count, int A, const RadialGrid& grid) {
  Profile unit = shape;
  unit.rho0 = 1.0;
  const double h = grid.step;
  const auto n = static_cast<long>(grid.r_max(A) / h);
  double sum = 0.0;
  for (long i = 1; i <= n; ++i) {
    const double r = double(i) * h;
    const double F = unit.density(r);
    sum += r * r * F;
    if (F < kNegligibleDensity) break;
  }
  return count / (k4Pi * h * sum);
}

namespace {

// A profile with rho'(0) != 0 has a conical tip: its Laplacian carries
// 2 rho'(0)/r, and H, linear in the Laplacians, a term K/r.  Then r^2 H has
// slope K at the centre, which the trapezoid rule misses by h^2 K/12.
double centre_slope(const Profile::Point& n, const Profile::Point& p) {
  LocalDensities d{{n.rho, {n.d1, 0.0}, 0.0}, {p.rho, {p.d1, 0.0}, 0.0}};
  const double regular = energy_density(d);
  d.n.lap = 2.0 * n.d1;
  d.p.lap = 2.0 * p.d1;
  return energy_density(d) - regular;
}

// E of profiles given as samples of rho_q, rho_q', rho_q'' at r_i = i h,
// i = 0, 1, ...
EnergyParts radial_energy(const std::vector<Profile::Point>& n, const std::vector<Profile::Point>& p, double h) {
  double nuclear = h * h / 12.0 * centre_slope(n[0], p[0]) / h;
  // Q(r) = 4 pi int_0^r rho_p r'^2 dr' by the trapezoid rule with its first
  // Euler-Maclaurin correction, so that E_C converges as h^4 like the rest.
  double Q_trapezoid = 0.0;
  double g_previous = 0.0;
  double coulomb = 0.0;
  double r = 0.0, Q = 0.0, g = 0.0;
  for (std::size_t i = 1; i < p.size(); ++i) {
    r = double(i) * h;
    const Profile::Point& xn = n[i];
    const Profile::Point& xp = p[i];
    const LocalDensities d{{xn.rho, {xn.d1, 0.0}, xn.d2 + 2.0 * xn.d1 / r},
                           {xp.rho, {xp.d1, 0.0}, xp.d2 + 2.0 * xp.d1 / r}};
    nuclear += r * r * energy_density(d);

    g = k4Pi * r * r * xp.rho;
    Q_trapezoid += 0.5 * h * (g_previous + g);
    g_previous = g;
    const double g_slope = k4Pi * (2.0 * r * xp.rho + r * r * xp.d1);
    Q = Q_trapezoid - h * h / 12.0 * g_slope;
    coulomb += Q * Q / (r * r);
  }
  // The last point has half weight; past it Q(r) = Z and the integral of
  // Q^2/r^2 is Q^2/r, with the end correction of the trapezoid rule.
  coulomb -= 0.5 * Q * Q / (r * r);
  const double G_slope = 2.0 * Q * g / (r * r) - 2.0 * Q * Q / (r * r * r);
  const double direct = 0.5 * generators::kE2 * (h * coulomb - h * h / 12.0 * G_slope + Q * Q / r);
  return {k4Pi * h * nuclear, direct};
}

// rho_q, rho_q', rho_q'' at r_i = i h, i = 0, 1, ..., out to where both
// profiles are negligible.
struct Samples {
  std::vector<Profile::Point> n, p;
};

Samples sample(const Profile& n, const Profile& p, int A, const RadialGrid& grid) {
  const double h = grid.step;
  const auto last = static_cast<long>(grid.r_max(A) / h);
  Samples s;
  s.n.reserve(static_cast<std::size_t>(last) + 1);
  s.p.reserve(static_cast<std::size_t>(last) + 1);
  for (long i = 0; i <= last; ++i) {
    const double r = double(i) * h;
    s.n.push_back(n.at(r));
    s.p.push_back(p.at(r));
    if (s.n.back().rho < kNegligibleDensity && s.p.back().rho < kNegligibleDensity) break;
  }
  return s;
}

// Scales the samples of a shape so that they hold `count` nucleons.
void scale_to_hold(std::vector<Profile::Point>& shape, double count, double h) {
  double sum = 0.0;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const double r = double(i) * h;
    sum += r * r * shape[i].rho;
  }
  const double rho0 = count / (k4Pi * h * sum);
  for (auto& x : shape) x = {rho0 * x.rho, rho0 * x.d1, rho0 * x.d2};
}

}  // namespace

EnergyParts radial_energy(const Profile& n, const Profile& p, int A, const RadialGrid& grid) {
  const Samples s = sample(n, p, A, grid);
  return radial_energy(s.n, s.p, grid.step);
}

double mean_square_radius(const Profile& q, int A, const RadialGrid& grid) {
  const double h = grid.step;
  const auto n = static_cast<long>(grid.r_max(A) / h);
  double moment = 0.0, count = 0.0;
  for (long i = 1; i <= n; ++i) {
    const double r = double(i) * h;
    const double rho = q.density(r);
    count += r * r * rho;
    moment += r * r * r * r * rho;
    if (rho < kNegligibleDensity * q.rho0) break;
  }
  return moment / count;
}

double GroundState::sharp_radius() const {
  const double N = A - Z;
  const double ms = (N * r_n * r_n + Z * r_p * r_p) / A;
  return std::sqrt(5.0 / 3.0 * ms);
}

double GroundState::charge_sharp_radius() const { return std::sqrt(5.0 / 3.0 * r_p * r_p); }

double GroundState::radius_where_density_falls_to(double rho_min) const {
  double lo = 0.0, hi = 4.0 * std::max(neutrons.R, protons.R) + 40.0;
  const auto above = [&](double r) { return neutrons.density(r) > rho_min || protons.density(r) > rho_min; };
  while (hi - lo > 1e-6) {
    const double mid = 0.5 * (lo + hi);
    (above(mid) ? lo : hi) = mid;
  }
  return hi;
}

namespace {

constexpr int kParameters = 6;               // R_n, a_n, gamma_n, R_p, a_p, gamma_p
constexpr double kMaxCentralDensity = 0.25;  // fm^-3, rho_n(0) + rho_p(0)
constexpr double kConvergence = 1e-7;        // MeV
constexpr int kMaxRestarts = 30;
// The proton's own mean-square charge radius folded into the point-proton
// one, (0.8 fm)^2 as conventional for Skyrme-functional charge radii
// (measured: (0.8414 fm)^2, CODATA 2018).
constexpr double kProtonMeanSquareRadius = 0.64;  // fm^2

struct Search {
  int A, Z;
  RadialGrid grid;
  int evaluations = 0;

  std::array<Profile, 2> profiles(const double* x) const {
    Profile n{x[0], x[1], x[2], 1.0};
    Profile p{x[3], x[4], x[5], 1.0};
    n.rho0 = A == Z ? 0.0 : normalisation(n, A - Z, A, grid);
    p.rho0 = normalisation(p, Z, A, grid);
    return {n, p};
  }

  double energy(const double* x) {
    ++evaluations;
    Samples s = sample(Profile{x[0], x[1], x[2], 1.0}, Profile{x[3], x[4], x[5], 1.0}, A, grid);
    scale_to_hold(s.n, A - Z, grid.step);
    scale_to_hold(s.p, Z, grid.step);
    const double centre = s.n[0].rho + s.p[0].rho;
    // Outside the box the functional is not bounded below (the hbar^2
    // gradient coefficient turns negative at high density); a wall keeps
    // the optimiser out.
    if (!(centre < kMaxCentralDensity)) return 1e6 * (1.0 + centre);
    const double E = radial_energy(s.n, s.p, grid.step).total();
    return std::isfinite(E) ? E : 1e6;
  }
};

double objective(unsigned, const double* x, double*, void* data) { return static_cast<Search*>(data)->energy(x); }

}  // namespace

GroundState ground_state(int A, int Z, const RadialGrid& grid) {
  const double a3 = std::cbrt(double(A));
  // The guard box, the first steps and the start, each as R (fm), a (fm),
  // gamma for neutrons and then protons.
  const std::array<double, kParameters> lower{0.5 * a3, 0.2, 0.3, 0.5 * a3, 0.2, 0.3};
  const std::array<double, kParameters> upper{2.0 * a3, 1.5, 40.0, 2.0 * a3, 1.5, 40.0};
  const std::array<double, kParameters> step{0.2, 0.05, 1.0, 0.2, 0.05, 1.0};
  std::array<double, kParameters> x{1.1 * a3 + 1.5, 0.7, 6.0, 1.1 * a3 + 1.5, 0.7, 6.0};

  Search search{A, Z, grid};
  const generators::Owned<nlopt_opt_s, nlopt_destroy> opt(nlopt_create(NLOPT_LN_BOBYQA, kParameters));
  nlopt_set_lower_bounds(opt.get(), lower.data());
  nlopt_set_upper_bounds(opt.get(), upper.data());
  nlopt_set_min_objective(opt.get(), objective, &search);
  // Each run goes well past kConvergence; a restart that then finds nothing
  // lower by 0.1 kConvergence shows that the minimum is reached.
  nlopt_set_ftol_abs(opt.get(), 1e-4 * kConvergence);
  nlopt_set_xtol_abs1(opt.get(), 1e-9);
  nlopt_set_maxeval(opt.get(), 20000);
  nlopt_set_initial_step(opt.get(), step.data());

  GroundState g;
  g.A = A;
  g.Z = Z;
  double best = HUGE_VAL;
  for (;; ++g.restarts) {
    double found = HUGE_VAL;
    nlopt_optimize(opt.get(), x.data(), &found);
    const bool converged = best - found < 0.1 * kConvergence;
    best = std::min(best, found);
    if (converged || g.restarts == kMaxRestarts) break;
  }
  g.evaluations = search.evaluations;

  // Without neutrons their shape parameters are free and mean nothing.
  for (int i = A == Z ? 3 : 0; i < kParameters; ++i) {
    const double margin = 1e-4 * (upper[i] - lower[i]);
    if (x[i] < lower[i] + margin || x[i] > upper[i] - margin) {
      static const char* const names[kParameters] = {"R_n", "a_n", "gamma_n", "R_p", "a_p", "gamma_p"};
      std::ostringstream why;
      why << "the energy minimum of A=" << A << " Z=" << Z << " lies on the guard box (" << names[i] << " = " << x[i]
          << ")";
      throw UnboundNucleus(why.str());
    }
  }
  const auto [n, p] = search.profiles(x.data());
  if (!(n.density(0.0) + p.density(0.0) < kMaxCentralDensity - 1e-4)) {
    throw UnboundNucleus("the energy minimum of A=" + std::to_string(A) + " Z=" + std::to_string(Z) +
                         " lies on the central-density wall of the search");
  }
  g.neutrons = n;
  g.protons = p;
  g.energy = radial_energy(n, p, A, grid);
  g.r_n = A == Z ? 0.0 : std::sqrt(mean_square_radius(n, A, grid));
  g.r_p = std::sqrt(mean_square_radius(p, A, grid));
  g.r_charge = std::sqrt(g.r_p * g.r_p + kProtonMeanSquareRadius);
  return g;
}

}  // namespace barriers::skyrme
