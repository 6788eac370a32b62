#pragma once

#include <stdexcept>
#include <string>

#include "skyrme_functional.hpp"

// Ground-state densities of a nucleus in the SkM* ETF functional:
// rho_q(r) = rho0_q [1 + exp((r - R_q)/a_q)]^(-gamma_q) for q = n, p, the
// six shape parameters minimising the energy, rho0_q fixed by N and Z.
namespace barriers::skyrme {

// Past this density in both profiles the rest of the radial integrals is
// below 1e-15 MeV; the Coulomb tail beyond is added in closed form.
inline constexpr double kNegligibleDensity = 1e-20;  // fm^-3

// A radial density profile and its derivatives.
struct Profile {
  double R = 0.0;      // fm
  double a = 0.0;      // fm
  double gamma = 0.0;  // exponent
  double rho0 = 1.0;   // fm^-3

  struct Point {
    double rho = 0.0;  // rho(r)
    double d1 = 0.0;   // rho'(r)
    double d2 = 0.0;   // rho''(r)
  };
  Point at(double r) const;
  double density(double r) const { return at(r).rho; }
};

// The densities of a spherical nucleus at distance r from its centre, for
// the point (z, r_perp) when r = |(z, r_perp)| > 0.
LocalDensities local_densities(const Profile& n, const Profile& p, double z, double perp);

// Trapezoid rule from the centre to 1.2 A^(1/3) + 16 fm.
struct RadialGrid {
  double step = 0.05;  // fm
  double r_max(int A) const { return 1.2 * std::cbrt(double(A)) + 16.0; }
};

struct EnergyParts {
  double nuclear = 0.0;         // integral of H (MeV), Coulomb exchange included
  double coulomb_direct = 0.0;  // (MeV)
  double total() const { return nuclear + coulomb_direct; }
};

// rho0 of a profile shape that holds `count` nucleons on the grid.
double normalisation(const Profile& shape, double count, int A, const RadialGrid& grid);

// E = integral of H + direct Coulomb, for normalised profiles.
EnergyParts radial_energy(const Profile& n, const Profile& p, int A, const RadialGrid& grid);

// <r^2> of a profile (fm^2).
double mean_square_radius(const Profile& q, int A, const RadialGrid& grid);

struct GroundState {
  int A = 0;
  int Z = 0;
  Profile neutrons;
  Profile protons;
  EnergyParts energy;     // E = energy.total() (MeV), negative when bound
  double r_n = 0.0;       // rms radius of the neutrons (fm)
  double r_p = 0.0;       // rms radius of the point protons (fm)
  double r_charge = 0.0;  // sqrt(r_p^2 + 0.64 fm^2) (fm)
  int evaluations = 0;    // energies computed by the minimiser
  int restarts = 0;

  LocalDensities at(double z, double perp) const { return local_densities(neutrons, protons, z, perp); }
  // Radii of the uniform sharp spheres with the same <r^2>: sqrt(5/3 <r^2>)
  // of all nucleons, and of the point protons (fm).
  double sharp_radius() const;
  double charge_sharp_radius() const;
  // Beyond this radius both densities are below rho_min (fm).
  double radius_where_density_falls_to(double rho_min) const;
};

// The nucleus could not be bound inside the guard box of the search.
class UnboundNucleus : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Minimises E over the six shape parameters to 1e-7 MeV, restarting the
// optimiser until it no longer improves.  Throws UnboundNucleus when the
// minimum lies on the guard box.
GroundState ground_state(int A, int Z, const RadialGrid& grid = {});

}  // namespace barriers::skyrme
