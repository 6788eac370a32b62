#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>

// Statically deformed, axially symmetric nuclei: the surface along the line
// of centres and the Coulomb field of the deformed charge.  c is the cosine
// of the angle between a nucleus' symmetry axis and the line of centres.
// Lengths in fm, energies in MeV.
namespace barriers {

// sqrt((2l + 1)/4 pi) P_l(c), the spherical harmonic Y_l0.
double Y_l0(int l, double c);

struct Deformation {
  double beta2 = 0.0;
  double beta4 = 0.0;
  // Below this a shape counts as a sphere: one orientation is enough.
  bool spherical() const;
};

// Radial displacement of the surface of a nucleus of equivalent sharp radius
// R, seen at c: R [beta2 Y20(c) + beta4 Y40(c)] (first order in beta; the
// volume correction, second order, is left out).
double surface_shift(double R, const Deformation& d, double c);

// The multipole moments Q_l = rho_c int dOmega Y_l0 r(Omega)^(l+3)/(l+3),
// l = 2, 4, ..., 16, of Z charges spread uniformly over the sharp body
// r(Omega) = R_C [1 + beta2 Y20 + beta4 Y40], rho_c = Z / its volume.
struct ChargeMultipoles {
  static constexpr int kMaxL = 16;
  std::array<double, kMaxL / 2> Q{};  // Q[k] is Q_(2k+2) (fm^l)
};
ChargeMultipoles charge_multipoles(double Z, double R_C, const Deformation& d);

// The deformed charge's interaction with Z_other charges at distance R on
// the line of centres, beyond the spherical part Z Z_other e^2/R:
//   Z_other e^2 sum_l 4 pi/(2l+1) Q_l Y_l0(c)/R^(l+1),
// exact wherever R exceeds the body's largest radius.
double coulomb_multipole(const ChargeMultipoles& q, double Z_other, double R, double c);

// `A Z beta2 beta4` per line, '#' comments; a nucleus not listed is spherical.
class DeformationTable {
 public:
  // Throws std::runtime_error naming the file and line it cannot read.
  static DeformationTable read(const std::string& path);
  Deformation of(int A, int Z) const;
  void add(int A, int Z, const Deformation& d) { table_[{A, Z}] = d; }

 private:
  std::map<std::pair<int, int>, Deformation> table_;
};

}  // namespace barriers
