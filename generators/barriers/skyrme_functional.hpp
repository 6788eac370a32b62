#pragma once

#include <cmath>
#include <numbers>

// The SkM* Skyrme energy density of a spin-saturated, time-even system, with
// the kinetic and spin-orbit densities of the extended Thomas-Fermi
// approximation to order hbar^2 (Brack, Guet, Hakansson, Phys. Rep. 123
// (1985) 275; Bartel, Bencheikh, Eur. Phys. J. A 14 (2002) 179).
// Densities in fm^-3, tau in fm^-5, J in fm^-4, energy densities in MeV fm^-3.
namespace barriers::skyrme {

// A Skyrme force: the parameters of the functional below.
struct SkyrmeForce {
  double t0 = 0.0;  // MeV fm^3
  double t1 = 0.0;  // MeV fm^5
  double t2 = 0.0;  // MeV fm^5
  double t3 = 0.0;  // MeV fm^(3 + 3 alpha)
  double x0 = 0.0;
  double x1 = 0.0;
  double x2 = 0.0;
  double x3 = 0.0;
  double alpha = 0.0;
  double W0 = 0.0;             // MeV fm^5
  double hbar2_over_2m = 0.0;  // MeV fm^2, the same for neutrons and protons

  // Combinations of the parameters (MeV fm^5): B_q = hbar^2/2m + C_rho rho +
  // C_q rho_q, and the gradient terms C_g (grad rho)^2 + C_gq (grad rho_q)^2.
  constexpr double C_rho() const { return 0.25 * (t1 * (1.0 + 0.5 * x1) + t2 * (1.0 + 0.5 * x2)); }
  constexpr double C_q() const { return -0.25 * (t1 * (x1 + 0.5) - t2 * (x2 + 0.5)); }
  constexpr double C_g() const { return (3.0 * t1 * (1.0 + 0.5 * x1) - t2 * (1.0 + 0.5 * x2)) / 16.0; }
  constexpr double C_gq() const { return -(3.0 * t1 * (x1 + 0.5) + t2 * (x2 + 0.5)) / 16.0; }
};

// SkM*: Bartel, Quentin, Brack, Guet, Hakansson, Nucl. Phys. A 386 (1982) 79;
// hbar^2/2m = 20.73 MeV fm^2 as it was fitted with.  No J^2 terms, no
// centre-of-mass correction.
inline constexpr SkyrmeForce kSkMStar{-2645.0, 410.0, -135.0, 15595.0, 0.09, 0.0, 0.0, 0.0, 1.0 / 6.0, 130.0, 20.73};

// A vector in the (z, r_perp) half-plane of an axially symmetric system; a
// spherical one uses (r, 0).
struct Vec {
  double z = 0.0;
  double perp = 0.0;
};
inline Vec operator+(Vec a, Vec b) { return {a.z + b.z, a.perp + b.perp}; }
inline Vec operator*(double s, Vec a) { return {s * a.z, s * a.perp}; }
inline double dot(Vec a, Vec b) { return a.z * b.z + a.perp * b.perp; }

// The density of one kind of nucleon at a point with its gradient and Laplacian.
struct NucleonDensity {
  double rho = 0.0;
  Vec grad;
  double lap = 0.0;
};

struct LocalDensities {
  NucleonDensity n;
  NucleonDensity p;

  const NucleonDensity& operator[](int q) const { return q == 0 ? n : p; }
  double rho() const { return n.rho + p.rho; }
  Vec grad() const { return n.grad + p.grad; }
  double lap() const { return n.lap + p.lap; }
};

// Densities of two frozen nuclei add, gradients and Laplacians with them.
inline LocalDensities operator+(const LocalDensities& a, const LocalDensities& b) {
  const auto add = [](const NucleonDensity& x, const NucleonDensity& y) {
    return NucleonDensity{x.rho + y.rho, x.grad + y.grad, x.lap + y.lap};
  };
  return {add(a.n, b.n), add(a.p, b.p)};
}

inline constexpr int kNeutrons = 0;
inline constexpr int kProtons = 1;

// tau_TF = 3/5 (3 pi^2)^(2/3) rho_q^(5/3).
double thomas_fermi_tau(double rho_q);

// m/m*_q = B_q / (hbar^2/2m), B_q = hbar^2/2m + C_rho rho + C_q rho_q.
double inverse_effective_mass(const LocalDensities& d, int q, const SkyrmeForce& force = kSkMStar);

// W_q = W0/2 (grad rho + grad rho_q) (MeV fm).
Vec spin_orbit_field(const LocalDensities& d, int q, const SkyrmeForce& force = kSkMStar);

// tau_q to order hbar^2.
double etf_tau(const LocalDensities& d, int q, const SkyrmeForce& force = kSkMStar);

// J_q = -(2m/hbar^2) rho_q W_q / f_q.
Vec etf_spin_orbit_density(const LocalDensities& d, int q, const SkyrmeForce& force = kSkMStar);

// The terms of H, one function each.
// sum_q B_q tau_q
double kinetic_term(const LocalDensities& d, const SkyrmeForce& force = kSkMStar);
// (t0/2)[(1 + x0/2) rho^2 - (x0 + 1/2)(rho_n^2 + rho_p^2)]
double t0_term(double rho_n, double rho_p, const SkyrmeForce& force = kSkMStar);
// (t3/12) rho^alpha [(1 + x3/2) rho^2 - (x3 + 1/2)(rho_n^2 + rho_p^2)]
double t3_term(double rho_n, double rho_p, const SkyrmeForce& force = kSkMStar);
// C_g (grad rho)^2 + C_gq sum_q (grad rho_q)^2
double gradient_term(const LocalDensities& d, const SkyrmeForce& force = kSkMStar);
// sum_q W_q . J_q
double spin_orbit_term(const LocalDensities& d, const SkyrmeForce& force = kSkMStar);
// -(3/4) e^2 (3/pi)^(1/3) rho_p^(4/3), Slater's approximation
double coulomb_exchange_term(double rho_p);

struct EnergyDensityTerms {
  double kinetic = 0.0;
  double t0 = 0.0;
  double t3 = 0.0;
  double gradient = 0.0;
  double spin_orbit = 0.0;
  double coulomb_exchange = 0.0;

  double total() const { return kinetic + t0 + t3 + gradient + spin_orbit + coulomb_exchange; }
};

EnergyDensityTerms energy_density_terms(const LocalDensities& d, const SkyrmeForce& force = kSkMStar);

// H: the sum of the terms (MeV fm^-3).
double energy_density(const LocalDensities& d, const SkyrmeForce& force = kSkMStar);

// Infinite nuclear matter without Coulomb, tau_q from Thomas-Fermi.
double nuclear_matter_energy_per_nucleon(double rho_n, double rho_p, const SkyrmeForce& force = kSkMStar);

struct NuclearMatter {
  double rho0 = 0.0;                  // saturation density (fm^-3)
  double energy_per_nucleon = 0.0;    // E/A there (MeV)
  double incompressibility = 0.0;     // K = 9 rho0^2 d^2(E/A)/d rho^2 (MeV)
  double effective_mass_ratio = 0.0;  // m*/m
  double symmetry_energy = 0.0;       // 1/2 d^2(E/A)/dI^2 at I = 0 (MeV)
};

NuclearMatter symmetric_nuclear_matter(const SkyrmeForce& force = kSkMStar);

}  // namespace barriers::skyrme
