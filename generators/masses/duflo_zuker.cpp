#include "duflo_zuker.hpp"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "physical_constants.hpp"

namespace masses {
namespace {

// Sub-shell k = 2p + 1 is the orbit j = p + 1/2 of oscillator shell p,
// k = 2p + 2 the rest of that shell.
bool is_spin_orbit_partner(int k) { return k % 2 == 1; }
int oscillator_shell(int k) { return (k - 1) / 2; }
int subshell_size(int k) { return is_spin_orbit_partner(k) ? k + 1 : k * (k - 2) / 4; }

struct Geometry {
  double A, t, rho, rc, ra;
};

Geometry geometry(int Z, int N) {
  Geometry g;
  g.A = N + Z;
  g.t = std::abs(N - Z);
  g.rho = std::cbrt(g.A);
  g.rc = g.rho * (1.0 - 0.25 * (g.t / g.A) * (g.t / g.A));  // charge radius in units of r0
  g.ra = g.rc * g.rc / g.rho;
  return g;
}

// Every term but Coulomb carries a factor 1/ra, applied last.
void divide_by_radius(Terms& terms, double ra) {
  for (std::size_t i = 1; i < terms.value.size(); ++i) terms.value[i] /= ra;
}

Terms common_terms(int Z, int N, const Fluid& neutrons, const Fluid& protons, const Geometry& g) {
  Terms terms;
  terms.value[0] = coulomb_term(Z, N);
  const double master = neutrons.master + protons.master;
  terms.value[1] = master + neutrons.spin_orbit + protons.spin_orbit;
  terms.value[2] = -master / g.ra;
  const double symmetry = -g.t * (g.t + 2.0) / (g.rho * g.rho);
  terms.value[3] = symmetry;
  terms.value[4] = -symmetry / g.ra + g.t * (1.0 - g.t) / (g.A * g.ra * g.ra * g.ra);
  terms.value[9] = pairing_term(Z, N);
  return terms;
}

}  // namespace

Fluid fill_shells(int nucleons, int promoted) {
  std::vector<double> occupancy{0.0};  // from sub-shell 1
  int last = 0, below = 0;
  for (;;) {
    const int size = subshell_size(++last);
    if (below + size >= nucleons) break;
    occupancy.push_back(size);
    below += size;
  }
  const int in_last = nucleons - below;
  occupancy.push_back(in_last - promoted);
  occupancy.push_back(promoted);

  Fluid f;
  const int p = oscillator_shell(last);
  f.last_shell = p;
  double in_valence;
  if (is_spin_orbit_partner(last)) {
    in_valence = in_last + p * (p - 1);  // the rest of shell p - 1 is full
    f.valence_size = p * (p + 1) + 2;
  } else {
    in_valence = in_last - promoted;
    f.valence_size = (p + 1) * (p + 2) + 2;
  }
  f.valence = in_valence * (f.valence_size - in_valence - promoted) / f.valence_size;
  f.valence_s3 = f.valence * (2.0 * in_valence - f.valence_size);

  const int shells = oscillator_shell(last + 1) + 1;
  std::vector<double> scaled(shells, 0.0), spin_orbit(shells, 0.0);
  for (int k = 1; k <= last + 1; ++k) {
    const int q = oscillator_shell(k);
    scaled[q] += occupancy[k] / std::sqrt((q + 1.0) * (q + 2.0));
    spin_orbit[q] += occupancy[k] * (is_spin_orbit_partner(k) ? 0.5 * q : -1.0);
  }
  double sum = 0.0;
  for (int q = 0; q < shells; ++q) {
    const double den = std::pow((q + 1.0) * (q + 2.0), 1.5);
    sum += scaled[q];
    f.spin_orbit +=
        spin_orbit[q] * (1.0 + scaled[q]) * (q * q / den) + spin_orbit[q] * (1.0 - scaled[q]) * ((4.0 * q - 5.0) / den);
  }
  f.master = sum * sum;
  return f;
}

double Terms::binding_energy() const {
  double sum = 0.0;
  for (std::size_t i = 0; i < value.size(); ++i) sum += kDufloZukerCoefficients[i] * value[i];
  return sum;
}

double coulomb_term(int Z, int N) {
  const double zz = static_cast<double>(Z) * (Z - 1);
  return (-zz + 0.76 * std::pow(zz, 2.0 / 3.0)) / geometry(Z, N).rc;
}

double pairing_term(int Z, int N) {
  const double t_over_A = std::abs(N - Z) / static_cast<double>(N + Z);
  const bool even_N = N % 2 == 0, even_Z = Z % 2 == 0;
  if (even_N && even_Z) return 2.0 - t_over_A;
  if (!even_N && !even_Z) return t_over_A;
  const bool odd_one_in_excess = even_N ? Z > N : N > Z;
  return odd_one_in_excess ? 1.0 : 1.0 - t_over_A;
}

Terms spherical_terms(int Z, int N) {
  const Geometry g = geometry(Z, N);
  const Fluid n = fill_shells(N, 0), z = fill_shells(Z, 0);
  Terms terms = common_terms(Z, N, n, z, g);
  terms.value[5] = n.valence_s3 + z.valence_s3;
  terms.value[6] = -terms.value[5] / g.ra;
  terms.value[7] = n.valence * z.valence * std::pow(2.0, std::sqrt(n.last_shell) + std::sqrt(z.last_shell));
  divide_by_radius(terms, g.ra);
  return terms;
}

Terms deformed_terms(int Z, int N) {
  const Geometry g = geometry(Z, N);
  constexpr int kPromoted = 4;
  const Fluid n = fill_shells(N, kPromoted), z = fill_shells(Z, kPromoted);
  Terms terms = common_terms(Z, N, n, z, g);
  terms.value[8] = n.valence / std::sqrt(n.valence_size) * (z.valence / std::sqrt(z.valence_size));
  divide_by_radius(terms, g.ra);
  return terms;
}

double binding_energy(int Z, int N) {
  if (Z == 0 || N == 0) return 0.0;
  const double spherical = spherical_terms(Z, N).binding_energy();
  if (Z <= 50) return spherical;
  const double deformed = deformed_terms(Z, N).binding_energy();
  return deformed >= spherical ? deformed : spherical;
}

double mass_excess(int Z, int N) {
  return Z * generators::kMassExcessH1 + N * generators::kMassExcessNeutron - binding_energy(Z, N);
}

}  // namespace masses
