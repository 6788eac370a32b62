// The 10-parameter mass formula of Duflo and Zuker: J. Duflo, A.P. Zuker,
// Phys. Rev. C 52 (1995) R23, in its 10-parameter form of 1996 (described
// term by term in J. Mendoza-Temis, J.G. Hirsch, A.P. Zuker, Nucl. Phys.
// A 843 (2010) 14).  Energies in MeV; binding energies positive for bound
// nuclei.
#pragma once

#include <array>

namespace masses {

// The published coefficients (MeV), in the order of the terms of Terms.
inline constexpr std::array<double, 10> kDufloZukerCoefficients = {
    0.7043,   // Coulomb
    17.7418,  // master (monopole) + spin-orbit
    16.2562,  // surface master
    37.5562,  // symmetry
    53.9017,  // surface symmetry, with the Wigner term
    0.4711,   // S3, shell term of the valence space
    2.1307,   // s3, its surface part
    0.0210,   // spherical quadrupole
    40.5356,  // deformed quadrupole
    6.0632,   // pairing
};

// One kind of nucleon filled into the sub-shells of the oscillator: for each
// oscillator shell p, first its orbit j = p + 1/2 (2p + 2 states), pushed
// down by the spin-orbit force, then the rest of the shell (p(p + 1) states).
// The valence ("extruder-intruder") space is the rest of shell p together with
// the orbit j = p + 3/2 of shell p + 1: it closes at 2, 6, 14, 28, 50, 82, 126,
// 184, 258, 350, ... and carries on by the same rule as far as asked.
struct Fluid {
  int last_shell = 0;         // oscillator number p of the last occupied sub-shell
  double master = 0.0;        // (sum over p of n_p / sqrt(D_p))^2, D_p = (p + 1)(p + 2)
  double spin_orbit = 0.0;    // spin-orbit correction of the master term
  double valence_size = 0.0;  // D, the states of the valence space
  double valence = 0.0;       // n (D - n - promoted) / D for its n nucleons
  double valence_s3 = 0.0;    // that times (2n - D): the S3 shell term
};

// `promoted` nucleons (4 for the deformed configuration, else 0) are lifted
// from the last occupied sub-shell into the next one.
Fluid fill_shells(int nucleons, int promoted);

// The terms multiplying the coefficients, for one configuration.
struct Terms {
  std::array<double, 10> value{};
  double binding_energy() const;
};

// Coulomb term (-Z(Z - 1) + 0.76 [Z(Z - 1)]^(2/3)) / rc, rc = A^(1/3)(1 - ((N - Z)/2A)^2).
double coulomb_term(int Z, int N);

// Pairing term before its division by the radius: 2 - t/A for even-even,
// t/A for odd-odd, 1 when the odd nucleon is of the kind in excess and
// 1 - t/A when it is of the other, t = |N - Z|.
double pairing_term(int Z, int N);

Terms spherical_terms(int Z, int N);
Terms deformed_terms(int Z, int N);

// The more bound of the two configurations; spherical for Z <= 50.  Zero for
// Z = 0 or N = 0 by convention.
double binding_energy(int Z, int N);

// Atomic mass excess Z Delta(1H) + N Delta(n) - B.
double mass_excess(int Z, int N);

}  // namespace masses
