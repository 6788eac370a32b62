// What the cascade shares with the formulas: the level density split into
// its spin-free part and its spin cut-off, so that a grid computes the
// former once for every spin.
#pragma once

#include <cmath>

#include "quenrik4/residues.hpp"

namespace quenrik4::residues {

// rho(U, J) = (2J+1) exp(log_base - (J+1/2)^2 inv_two_sigma2); log_base = -inf for U <= 0.
struct LevelDensityTerms {
  double log_base;
  double inv_two_sigma2;
  double at(double J) const { return (2.0 * J + 1.0) * std::exp(log_base - (J + 0.5) * (J + 0.5) * inv_two_sigma2); }
};

LevelDensityTerms level_density_terms(double U, double a, double A);
double rotational_coefficient(const WmmNucleus& n);  // hbar^2/2I_gs - hbar^2/2I_sd, MeV
double neutron_prefactor(double A);                  // 2 m_n R^2 / (pi hbar^2), 1/MeV
double mean_neutron_energy(int A, int Z, double E, double J, double Sn, double h = 0.01);

}  // namespace quenrik4::residues
