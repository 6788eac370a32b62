#include "kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace xsection {
namespace {

// Beyond this many barrier points (typed barriers of absurd width) the
// distribution is recomputed at each energy instead of being kept.
constexpr std::int32_t kKeptPoints = 1 << 16;

// Barrier points whose exp and log calls are made before their sums are formed.
constexpr std::ptrdiff_t kBlock = 8;

}  // namespace

Widths widths(double B0, double f, double hw0) noexcept {
  const double Bs = f * B0;
  return {Bs, 0.25 * (B0 - Bs), (B0 - Bs) * 0.5, kWidthFactor * hw0};
}

Distribution::Distribution(double Bs_, double W1_, double W2_, double d_) noexcept
    : Bs(Bs_), W1(W1_), W2(W2_), d(d_), Bc1(Bs_ + W1_), Bc2(Bs_ + W2_), G1((W1_ * K) / std::sqrt(d_)), G2(K * W2_) {}

double Distribution::D1(double B) const noexcept {
  return std::exp(-((B - Bc1) * (B - Bc1) * d) / ((W1 + W1) * (W1 + W1))) / G1;
}

double Distribution::D2(double B) const noexcept {
  return std::exp(-((B - Bc2) * (B - Bc2)) / ((W2 + W2) * (W2 + W2))) / G2;
}

Distribution barrier_distribution(const Widths& w, double d) noexcept {
  if (small_width(w)) return Distribution(w.Bs, w.FWHM, w.FWHM, d);
  return Distribution(w.Bs, w.W1, w.W2, d);
}

double Distribution::combined(double B, double D1_, double D2_) const noexcept {
  if (D1_ <= D2_ && B < Bs) return D1_;
  return (D1_ + D2_) * 0.5;
}

std::int32_t energy_count(double Emin, double Emax) noexcept { return INT(((Emax + kStep) - Emin) / kStep); }

BarrierGrid barrier_grid(const Distribution& dist) noexcept {
  // Not kStep: the step as it lands on the grid near Bc2, rounded there. The
  // point count depends on that rounding and the printed grids with it.
  const double delta = (kStep + dist.Bc2) - dist.Bc2;
  return {dist.Bc2 - 6.0 * dist.W2, INT(((delta + 6.0 * dist.W2) + 6.0 * dist.W2) / kStep)};
}

Distribution narrowed(const Distribution& base, double variance, double floor, double factor) noexcept {
  const auto narrow = [&](double s) {
    return std::max(factor * std::sqrt(std::max(s * s - variance, 0.0)), std::min(s, floor));
  };
  // The standard deviations of D1 and D2 are sqrt(2) W1 / sqrt(d) and sqrt(2) W2.
  const double root_d = std::sqrt(base.d);
  Distribution out = base;
  out.W1 = narrow(std::sqrt(2.0) * base.W1 / root_d) * root_d / std::sqrt(2.0);
  out.W2 = narrow(std::sqrt(2.0) * base.W2) / std::sqrt(2.0);
  out.G1 = (out.W1 * K) / root_d;
  out.G2 = K * out.W2;
  return out;
}

BarrierGrid covering_grid(const Distribution& dist) noexcept {
  const double s1 = std::sqrt(2.0) * dist.W1 / std::sqrt(dist.d), s2 = std::sqrt(2.0) * dist.W2;
  const double lo = std::min(dist.Bc1 - 6.0 * s1, dist.Bc2 - 6.0 * s2);
  const double hi = std::max(dist.Bc1 + 6.0 * s1, dist.Bc2 + 6.0 * s2);
  std::int32_t count = 0;
  for (double B = lo; B <= hi; B += kStep) ++count;
  return {lo, count};
}

Fold::Fold(const Distribution& dist, double Rm, double hw0) : Fold(dist, barrier_grid(dist), Rm, hw0) {}

Fold::Fold(const Distribution& dist, BarrierGrid grid, double Rm, double hw0)
    : dist_(dist), grid_(grid), k_(kTwoPi / hw0), c_(Rm * Rm * hw0 * 0.5) {
  const std::int32_t kept = std::clamp(grid_.count, 0, kKeptPoints);
  points_.reserve(static_cast<std::size_t>(kept));
  double B = grid_.first;
  for (std::int32_t j = 0; j < kept; ++j) {
    points_.push_back({B, dist_.D1(B), dist_.D2(B)});
    B = B + kStep;
  }
  next_B_ = B;
}

double Fold::sigma(double E) const noexcept { return sum<false>(E); }

double Fold::sigma_saturated(double E) const noexcept { return sum<true>(E); }

template <bool kSaturate>
double Fold::sum(double E) const noexcept {
  const double cE = c_ / E;
  double sigma1 = 0.0;
  double sigma2 = 0.0;
  const auto L = [&](double B) {
    if constexpr (kSaturate) {
      const double x = (E - B) * k_, e = std::exp(x);
      return e == HUGE_VAL ? x : std::log(e + 1.0);
    } else {
      return std::log(std::exp((E - B) * k_) + 1.0);
    }
  };
  const auto add = [&](const Point& p, double L_) {
    const double sigmaW = (L_ * cE) * 10.0;
    sigma1 = sigma1 + p.D1 * sigmaW * kStep;
    sigma2 = sigma2 + p.D2 * sigmaW * kStep;
  };
  // A call clobbers every floating-point register, so sums formed between the
  // calls go through the stack. The calls of a block of points come first and
  // their sums after, in the same order: the sums stay in registers and their
  // chain of additions overlaps the next block's calls.
  const Point* p = points_.data();
  const Point* const end = p + points_.size();
  for (; end - p >= kBlock; p += kBlock) {
    double block[kBlock];
    for (std::ptrdiff_t j = 0; j < kBlock; ++j) block[j] = L(p[j].B);
    for (std::ptrdiff_t j = 0; j < kBlock; ++j) add(p[j], block[j]);
  }
  for (; p != end; ++p) add(*p, L(p->B));
  for_each_unkept_point([&](const Point& q) { add(q, L(q.B)); });
  const double m = (sigma2 + sigma1) * 0.5;
  return m > sigma1 ? sigma1 : m;
}

}  // namespace xsection
