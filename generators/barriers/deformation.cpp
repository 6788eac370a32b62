#include "deformation.hpp"

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "frozen_density.hpp"
#include "physical_constants.hpp"

namespace barriers {

namespace {

constexpr double kFourPi = 4.0 * std::numbers::pi;

// |beta| below this is taken as no deformation (one orientation node).
constexpr double kSphericalBeta = 0.01;

// r(x)^(l+3) is a polynomial of degree 4(l+3) in x = cos theta, times Y_l0 of
// degree l: 48 nodes integrate every moment up to l = 16 exactly.
constexpr int kMomentNodes = 48;

double legendre(int l, double x) {
  double p0 = 1.0, p1 = x;
  if (l == 0) return p0;
  for (int n = 1; n < l; ++n) {
    const double p2 = ((2.0 * n + 1.0) * x * p1 - n * p0) / (n + 1.0);
    p0 = p1;
    p1 = p2;
  }
  return p1;
}

}  // namespace

double Y_l0(int l, double c) { return std::sqrt((2.0 * l + 1.0) / kFourPi) * legendre(l, c); }

bool Deformation::spherical() const { return std::fabs(beta2) < kSphericalBeta && std::fabs(beta4) < kSphericalBeta; }

double surface_shift(double R, const Deformation& d, double c) {
  return R * (d.beta2 * Y_l0(2, c) + d.beta4 * Y_l0(4, c));
}

ChargeMultipoles charge_multipoles(double Z, double R_C, const Deformation& d) {
  ChargeMultipoles q;
  // A sphere has none; the quadrature would leave rounding noise.
  if (d.beta2 == 0.0 && d.beta4 == 0.0) return q;
  const skyrme::GaussLegendre rule(kMomentNodes);
  double volume = 0.0;
  for (std::size_t i = 0; i < rule.nodes().size(); ++i) {
    const double x = rule.nodes()[i];
    const double w = 2.0 * std::numbers::pi * rule.weights()[i];  // the azimuth integrated
    const double r = R_C * (1.0 + d.beta2 * Y_l0(2, x) + d.beta4 * Y_l0(4, x));
    volume += w * r * r * r / 3.0;
    for (int k = 0; k < ChargeMultipoles::kMaxL / 2; ++k) {
      const int l = 2 * k + 2;
      q.Q[k] += w * Y_l0(l, x) * std::pow(r, l + 3) / (l + 3);
    }
  }
  for (auto& Q : q.Q) Q *= Z / volume;
  return q;
}

double coulomb_multipole(const ChargeMultipoles& q, double Z_other, double R, double c) {
  double sum = 0.0;
  for (int k = 0; k < ChargeMultipoles::kMaxL / 2; ++k) {
    const int l = 2 * k + 2;
    sum += kFourPi / (2.0 * l + 1.0) * q.Q[k] * Y_l0(l, c) / std::pow(R, l + 1);
  }
  return Z_other * generators::kE2 * sum;
}

DeformationTable DeformationTable::read(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the deformation table " + path);
  DeformationTable t;
  std::string line;
  for (long number = 1; std::getline(in, line); ++number) {
    const std::string text = line.substr(0, line.find('#'));
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream fields(text);
    int A = 0, Z = 0;
    Deformation d;
    std::string rest;
    if (!(fields >> A >> Z >> d.beta2 >> d.beta4) || (fields >> rest) || Z < 0 || A < 1 || Z > A) {
      throw std::runtime_error(path + ": line " + std::to_string(number) + ": expected A Z beta2 beta4: " + line);
    }
    t.add(A, Z, d);
  }
  return t;
}

Deformation DeformationTable::of(int A, int Z) const {
  const auto found = table_.find({A, Z});
  return found == table_.end() ? Deformation{} : found->second;
}

}  // namespace barriers
