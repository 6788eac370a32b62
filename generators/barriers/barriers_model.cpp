#include "barriers_model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <system_error>

namespace barriers {

namespace {

constexpr double kXiJoin = 1.2511;  // where the two branches of phi meet
constexpr double kPhiDecay = 0.75;
constexpr double kPhiTail = 3.437;
constexpr double kPhiCubic = 0.0852;
constexpr double kPhiCentre = 2.54;

// The cubic branch of phi turns at xi = 2.54 - 1/(3 * 0.0852) = -1.3724:
// deeper inside, phi' < 0 and the Coulomb force pushes outward as well, so
// V' < 0 there and no minimum of V can lie below that point.
constexpr double kXiTurn = kPhiCentre - 1.0 / (3.0 * kPhiCubic);
// Far enough out that the nuclear tail (exp(-xi/0.75)) is negligible
// against the Coulomb force for any pair of charged nuclei.
constexpr double kXiFar = 20.0;
// Keeps the search at positive distances for the lightest pairs, whose
// contact distance is below 1.37 fm.
constexpr double kRNear = 0.1;
constexpr double kBracketWidth = 1e-9;

}  // namespace

double phi(double xi) {
  if (xi <= kXiJoin) {
    const double u = xi - kPhiCentre;
    return -0.5 * u * u - kPhiCubic * u * u * u;
  }
  return -kPhiTail * std::exp(-xi / kPhiDecay);
}

double phi_prime(double xi) {
  if (xi <= kXiJoin) {
    const double u = xi - kPhiCentre;
    return -u - 3.0 * kPhiCubic * u * u;
  }
  return kPhiTail / kPhiDecay * std::exp(-xi / kPhiDecay);
}

double phi_second(double xi) {
  if (xi <= kXiJoin) {
    const double u = xi - kPhiCentre;
    return -1.0 - 6.0 * kPhiCubic * u;
  }
  return -kPhiTail / (kPhiDecay * kPhiDecay) * std::exp(-xi / kPhiDecay);
}

double sharp_radius(double A) {
  const double a3 = std::cbrt(A);
  return 1.28 * a3 - 0.76 + 0.8 / a3;
}

double central_radius(double A) {
  const double R = sharp_radius(A);
  const double q = kB / R;
  return R * (1.0 - q * q);
}

double surface_tension(const Reaction& reaction) {
  const double A = reaction.A1 + reaction.A2;
  const double I = (A - 2.0 * (reaction.Z1 + reaction.Z2)) / A;
  return 0.9517 * (1.0 - 1.7826 * I * I);
}

Potential::Potential(const Reaction& reaction)
    : C1_(central_radius(reaction.A1)),
      C2_(central_radius(reaction.A2)),
      Rbar_(C1_ * C2_ / (C1_ + C2_)),
      gamma_(surface_tension(reaction)),
      Rc_(1.24 * (std::cbrt(double(reaction.A1)) + std::cbrt(double(reaction.A2)))),
      ZZe2_(double(reaction.Z1) * reaction.Z2 * kE2) {}

double Potential::nuclear(double r) const {
  const double xi = (r - contact()) / kB;
  return 4.0 * std::numbers::pi * gamma_ * kB * Rbar_ * phi(xi);
}

double Potential::coulomb(double r) const {
  if (r >= Rc_) return ZZe2_ / r;
  const double x = r / Rc_;
  return ZZe2_ * (3.0 - x * x) / (2.0 * Rc_);
}

double Potential::derivative(double r) const {
  const double xi = (r - contact()) / kB;
  const double nuclear = 4.0 * std::numbers::pi * gamma_ * Rbar_ * phi_prime(xi);
  const double coulomb = r >= Rc_ ? -ZZe2_ / (r * r) : -ZZe2_ * r / (Rc_ * Rc_ * Rc_);
  return nuclear + coulomb;
}

double Potential::second_derivative(double r) const {
  const double xi = (r - contact()) / kB;
  const double nuclear = 4.0 * std::numbers::pi * gamma_ * Rbar_ * phi_second(xi) / kB;
  const double coulomb = r >= Rc_ ? 2.0 * ZZe2_ / (r * r * r) : -ZZe2_ / (Rc_ * Rc_ * Rc_);
  return nuclear + coulomb;
}

std::optional<double> outermost_extremum(const std::function<double(double)>& dfdr, double lo, double hi, Extremum kind,
                                         double step) {
  // For a maximum f' falls through zero (positive on the inner side), for a
  // minimum it rises through zero.
  const double sign = kind == Extremum::maximum ? 1.0 : -1.0;
  const auto n = static_cast<long>(std::ceil((hi - lo) / step));
  double right = hi;
  double d_right = sign * dfdr(right);
  for (long i = 1; i <= n; ++i) {
    const double left = i == n ? lo : hi - double(i) * step;
    const double d_left = sign * dfdr(left);
    if (d_left > 0.0 && d_right <= 0.0) {
      double a = left;
      double b = right;
      while (b - a > kBracketWidth) {
        const double mid = 0.5 * (a + b);
        if (sign * dfdr(mid) > 0.0) {
          a = mid;
        } else {
          b = mid;
        }
      }
      return 0.5 * (a + b);
    }
    right = left;
    d_right = d_left;
  }
  return std::nullopt;
}

std::optional<BarrierParameters> barrier_parameters(const Reaction& reaction) {
  const Potential V(reaction);
  const auto dV = [&V](double r) { return V.derivative(r); };
  const double lo = std::max(V.contact() + kXiTurn * kB, kRNear);

  const auto R0 = outermost_extremum(dV, lo, V.contact() + kXiFar * kB, Extremum::maximum);
  if (!R0) return std::nullopt;

  BarrierParameters p;
  p.R0 = *R0;
  p.B0 = V(p.R0);
  const double mu = double(reaction.A1) * reaction.A2 / (reaction.A1 + reaction.A2) * kAtomicMassUnit;
  p.hw0 = kHbarC * std::sqrt(std::fabs(V.second_derivative(p.R0)) / mu);

  if (const auto pocket = outermost_extremum(dV, lo, p.R0, Extremum::minimum)) {
    p.R_pocket = *pocket;
  } else {
    p.R_pocket = V.contact();
    p.pocket_at_contact = true;
  }
  p.V_pocket = V(p.R_pocket);
  return p;
}

namespace {

void append_field(std::string& out, int width, auto value, auto... format) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
  const auto length = ec == std::errc{} ? end - buffer : 0;
  if (!out.empty()) out += ' ';
  if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
  out.append(buffer, static_cast<std::size_t>(length));
}

}  // namespace

std::string format_record(const Reaction& reaction, const BarrierParameters& p) {
  std::string out;
  for (const int n : {reaction.A1, reaction.Z1, reaction.A2, reaction.Z2}) append_field(out, 4, n);
  for (const double x : {p.R0, p.B0, -p.hw0, p.R_pocket, p.V_pocket}) {
    append_field(out, 10, x, std::chars_format::fixed, 4);
  }
  return out;
}

}  // namespace barriers
