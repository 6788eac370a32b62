// The checks of the SkM* ETF model: the functional term by term and in its
// limits, nuclear matter, ground states, and the frozen-density potential.
#include "skyrme_etf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frozen_density.hpp"
#include "ground_state.hpp"
#include "skyrme_functional.hpp"

namespace {

using namespace barriers::skyrme;

// One point of a nucleus' surface: rho_n, rho_p, their gradients (z, perp)
// and Laplacians (fm^-3, fm^-4, fm^-5).
const LocalDensities kPoint{{0.08, {-0.02, 0.01}, 0.03}, {0.06, {-0.015, 0.004}, -0.01}};

TEST(Functional, TermsAgainstHandValuesAtOnePoint) {
  // Computed by hand (double precision, straight from the formulas) for kPoint.
  const auto terms = energy_density_terms(kPoint);
  struct Row {
    const char* name;
    double computed, expected;
  };
  const Row rows[] = {
      {"f_n", inverse_effective_mass(kPoint, kNeutrons), 1.2013989387361312},
      {"f_p", inverse_effective_mass(kPoint, kProtons), 1.2671249397009166},
      {"tau_n", etf_tau(kPoint, kNeutrons), 0.09623605765145825},
      {"tau_p", etf_tau(kPoint, kProtons), 0.051017842747603126},
      {"J_n z", etf_spin_orbit_density(kPoint, kNeutrons).z, 0.011483637823730176},
      {"J_p perp", etf_spin_orbit_density(kPoint, kProtons).perp, -0.0026725040449224326},
      {"kinetic", terms.kinetic, 3.736870200182233},
      {"t0", terms.t0, -19.284695000000003},
      {"t3", terms.t3, 13.672407528890112},
      {"gradient", terms.gradient, 0.09587296875000001},
      {"spin-orbit", terms.spin_orbit, -0.07612483303690218},
      {"Coulomb exchange", terms.coulomb_exchange, -0.02498072427315519},
      {"H", energy_density(kPoint), -1.8806498594877152},
  };
  for (const auto& row : rows) {
    EXPECT_NEAR(row.computed, row.expected, 1e-13 * std::fabs(row.expected)) << row.name;
  }
  EXPECT_DOUBLE_EQ(kSkMStar.C_rho(), 68.75);
  EXPECT_DOUBLE_EQ(kSkMStar.C_q(), -68.125);
  EXPECT_DOUBLE_EQ(kSkMStar.C_g(), 85.3125);
  EXPECT_DOUBLE_EQ(kSkMStar.C_gq(), -34.21875);
}

TEST(Functional, ThomasFermiLimitAndSpinOrbitIdentity) {
  // Without t1, t2 and W0 only the Thomas-Fermi, 1/36 and 1/3 terms remain.
  SkyrmeForce plain = kSkMStar;
  plain.t1 = plain.t2 = plain.W0 = 0.0;
  EXPECT_NEAR(etf_tau(kPoint, kNeutrons, plain), 0.0954669722244734, 1e-15);
  EXPECT_NEAR(etf_tau(kPoint, kProtons, plain), 0.04958432946761953, 1e-15);
  EXPECT_EQ(etf_spin_orbit_density(kPoint, kNeutrons, plain).z, 0.0);

  // In uniform matter every gradient correction vanishes.
  LocalDensities uniform = kPoint;
  uniform.n.grad = uniform.p.grad = {};
  uniform.n.lap = uniform.p.lap = 0.0;
  EXPECT_DOUBLE_EQ(etf_tau(uniform, kNeutrons), thomas_fermi_tau(0.08));

  // B_q times the W^2 term of tau_q plus W_q . J_q is -(1/2)(2m/hbar^2) rho_q W_q^2 / f_q.
  SkyrmeForce no_spin_orbit = kSkMStar;
  no_spin_orbit.W0 = 0.0;
  double expected = 0.0;
  for (const int q : {kNeutrons, kProtons}) {
    const Vec W = spin_orbit_field(kPoint, q);
    expected += -0.5 / kSkMStar.hbar2_over_2m * kPoint[q].rho * dot(W, W) / inverse_effective_mass(kPoint, q);
  }
  EXPECT_NEAR(kinetic_term(kPoint) - kinetic_term(kPoint, no_spin_orbit) + spin_orbit_term(kPoint), expected, 1e-14);

  // Where the densities underflow, so does everything else.
  EXPECT_EQ(energy_density(LocalDensities{}), 0.0);
  LocalDensities tail{{1e-300, {-1e-299, 0.0}, 1e-298}, {0.0, {}, 0.0}};
  EXPECT_TRUE(std::isfinite(energy_density(tail)));
  EXPECT_NEAR(energy_density(tail), 0.0, 1e-290);
}

TEST(NuclearMatter, SkMStarAtSaturation) {
  // The published SkM* properties.
  const NuclearMatter m = symmetric_nuclear_matter();
  EXPECT_NEAR(m.rho0, 0.1603, 0.0001);
  EXPECT_NEAR(m.energy_per_nucleon, -15.78, 0.01);
  EXPECT_NEAR(m.incompressibility, 216.7, 0.1);
  EXPECT_NEAR(m.effective_mass_ratio, 0.789, 0.001);
  EXPECT_NEAR(m.symmetry_energy, 30.0, 0.05);
}

const GroundState& calcium48() {
  static const GroundState g = ground_state(48, 20);
  return g;
}
const GroundState& lead208() {
  static const GroundState g = ground_state(208, 82);
  return g;
}

TEST(GroundState, RadiiNumbersAndBindingOfCalcium48AndLead208) {
  struct Row {
    const GroundState& g;
    double r_charge;  // measured (fm)
    double binding;   // measured (MeV)
  };
  const Row rows[] = {{calcium48(), 3.477, 416.00}, {lead208(), 5.501, 1636.43}};
  for (const auto& row : rows) {
    const GroundState& g = row.g;
    SCOPED_TRACE(g.A);
    EXPECT_NEAR(g.r_charge, row.r_charge, 0.05);
    // No shell effects and no pairing: overbound, by up to some tens of MeV.
    EXPECT_LT(g.energy.total(), -row.binding - 1.0);
    EXPECT_GT(g.energy.total(), -row.binding - 40.0);
    // The profiles are steeper than Fermi functions, inside the guard box.
    EXPECT_GT(g.neutrons.gamma, 3.0);
    EXPECT_GT(g.protons.gamma, 3.0);

    // N and Z on a grid five times finer than the one that fixed rho0.
    const RadialGrid fine{0.01};
    for (const auto& [q, count] : {std::pair{g.neutrons, g.A - g.Z}, std::pair{g.protons, g.Z}}) {
      EXPECT_NEAR(normalisation(q, count, g.A, fine) / q.rho0, 1.0, 1e-9);
    }
    // The radial integrals have converged: halving the step moves E by
    // less than 1e-7 MeV.
    EXPECT_NEAR(radial_energy(g.neutrons, g.protons, g.A, RadialGrid{0.025}).total(), g.energy.total(), 1e-7);
  }
}

TEST(GroundState, IsAMinimumToTheTolerance) {
  const GroundState& g = calcium48();
  const double E = g.energy.total();
  for (int i = 0; i < 6; ++i) {
    for (const double step : {-1e-3, 1e-3}) {
      Profile n = g.neutrons, p = g.protons;
      double* x[] = {&n.R, &n.a, &n.gamma, &p.R, &p.a, &p.gamma};
      *x[i] += step;
      n.rho0 = normalisation(n, g.A - g.Z, g.A, {});
      p.rho0 = normalisation(p, g.Z, g.A, {});
      EXPECT_GT(radial_energy(n, p, g.A, {}).total(), E - 1e-7) << "parameter " << i << " moved by " << step;
    }
  }
}

TEST(GroundState, UnboundNucleusIsReported) {
  EXPECT_THROW(ground_state(10, 10), UnboundNucleus);
  barriers::skyrme::SkyrmeEtf model;
  EXPECT_THROW(model.potential({4, 2, 208, 82}), barriers::ModelFailure);
}

TEST(FrozenDensity, TwoCentreIntegralOfOneNucleusIsItsEnergy) {
  const GroundState& g = calcium48();
  const double reach = g.radius_where_density_falls_to(1e-14);
  const GaussLegendre rule(8);
  const double E =
      integrate_axial([&g](double z, double perp) { return energy_density(g.at(z, perp)); }, -reach, reach,
                      [reach](double z) { return std::sqrt(std::max(0.0, reach * reach - z * z)); }, rule, 0.25);
  EXPECT_NEAR(E, g.energy.nuclear, 1e-5);
}

TEST(FrozenDensity, CoulombLimitAndSymmetry) {
  const FrozenDensityPotential V(calcium48(), lead208());
  const FrozenDensityPotential swapped(lead208(), calcium48());
  const double k = 20.0 * 82.0 * generators::kE2;
  // Far apart: point charges, with the nuclear tails gone.
  EXPECT_NEAR(V.coulomb(25.0), k / 25.0, 1e-11);
  EXPECT_NEAR(V(25.0), k / 25.0, 1e-6);
  // At the barrier the charge clouds overlap a little: a few keV.
  EXPECT_GT(k / 12.0 - V.coulomb(12.0), 1e-4);
  EXPECT_LT(k / 12.0 - V.coulomb(12.0), 0.05);
  // On the panel lattice both orders use the same nodes; off it they agree
  // to the accuracy of the quadrature, some 1e-5 MeV where only the steep
  // tails of the densities overlap.
  for (const double R : {9.0, 11.0, 12.0}) {
    SCOPED_TRACE(R);
    EXPECT_NEAR(V(R), swapped(R), 1e-9);
  }
  for (const double R : {9.4, 12.3, 13.7}) {
    SCOPED_TRACE(R);
    EXPECT_NEAR(V(R), swapped(R), 5e-5);
  }
}

// The barrier found between R0 -+ 0.5 fm by the shared search.
barriers::Point barrier_near(const FrozenDensityPotential& V, double R0) {
  const auto found = barriers::find_extrema([&V](double R) { return V(R); }, {R0 - 0.5, R0 + 0.5, 0.25});
  return found.barrier.value_or(barriers::Point{});
}

TEST(FrozenDensity, BarrierConvergesAsTheStepsHalve) {
  const TwoCentreGrid standard;
  TwoCentreGrid halved = standard;
  halved.panel *= 0.5;
  halved.coulomb_step *= 0.5;
  const FrozenDensityPotential V(calcium48(), lead208(), standard);
  const FrozenDensityPotential V_fine(calcium48(), lead208(), halved);
  const barriers::Point top = barrier_near(V, 12.05);
  const barriers::Point top_fine = barrier_near(V_fine, 12.05);
  EXPECT_NEAR(top.V, top_fine.V, 1e-3);
  EXPECT_NEAR(top.R, top_fine.R, 1e-3);
  // The curvature's five-point stencil has converged at delta = 0.1 fm.
  const auto values = [&V](double R) { return V(R); };
  EXPECT_NEAR(barriers::five_point_curvature(values, top.R, 0.1), barriers::five_point_curvature(values, top.R, 0.05),
              1e-3);
}

}  // namespace
