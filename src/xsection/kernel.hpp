// The barrier distribution and the fold of the parabolic-barrier penetration
// cross section with it: plain arithmetic over doubles, no input or output.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "numeric/conversions.hpp"

namespace xsection {

using numeric::INT;
using numeric::single;

inline constexpr double kStep = single(0.1f);        // grid step and weight, MeV
inline constexpr double kTwoPi = single(6.283185f);  // 2p, p = 3.1415925 in single precision
// 2 sqrt(p), p the single-precision pi, to the bit as sqrt(2p) * sqrt(2) in
// double: not 2 sqrt(pi) = 3.5449077018110318, and one unit in the last place
// above 2 sqrt(p) rounded once. The printed digits need this very double; a
// test pins its derivation.
inline constexpr double K = 3.5449076166207742;
inline constexpr double kWidthFactor = single(0.56f);  // FWHM per hw0

struct Widths {
  double Bs;    // split point between the lower and the upper side
  double W1;    // width of the lower Gaussian
  double W2;    // width of the upper Gaussian
  double FWHM;  // 0.56 hw0
};

Widths widths(double B0, double f, double hw0) noexcept;

// Below a FWHM of 1 MeV both Gaussians take the FWHM as their width.
constexpr bool small_width(const Widths& w) noexcept { return 1.0 > w.FWHM; }

// The two normalised Gaussians; d narrows the lower one.
struct Distribution {
  Distribution(double Bs, double W1, double W2, double d) noexcept;

  double D1(double B) const noexcept;
  double D2(double B) const noexcept;
  // Below Bs, where the lower Gaussian does not exceed the upper one, the
  // distribution is the lower one alone; elsewhere the mean of the two.
  double combined(double B, double D1, double D2) const noexcept;

  double Bs, W1, W2, d;
  double Bc1, Bc2, G1, G2;
};

// The distribution of the given widths, after the small-width rule.
Distribution barrier_distribution(const Widths& w, double d) noexcept;

std::int32_t energy_count(double Emin, double Emax) noexcept;

struct BarrierGrid {
  double first;        // lowest barrier, Bc2 - 6 W2
  std::int32_t count;  // nB
};

BarrierGrid barrier_grid(const Distribution& dist) noexcept;

// Both Gaussians of `base` kept at their centres and narrowed in quadrature,
// s' = sqrt(s^2 - variance) for each standard deviation s, but not below
// min(s, floor): a spread that other means (orientations) now account for.
// factor scales s' before the floor (1: as described).
Distribution narrowed(const Distribution& base, double variance, double floor, double factor = 1.0) noexcept;

// From the lower of the two Gaussians' centre - 6 s to the higher centre +
// 6 s in steps of kStep, each the sum of the last.
BarrierGrid covering_grid(const Distribution& dist) noexcept;

// Wong's formula for one parabolic barrier (R0 fm, B0 and hw0 MeV) at E > 0
// MeV, in mb, with the fold's 2p: hw0 R0^2/(2E) ln(1 + e^(2p (E - B0)/hw0)).
// Unlike the fold's ln(e^x + 1), ln(1 + e^x) keeps its digits far below the
// barrier (log1p) and stays finite far above it.
inline double wong(double E, double R0, double B0, double hw0) noexcept {
  const double x = (E - B0) * (kTwoPi / hw0);
  const double penetration = x > 30.0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x));
  return 10.0 * hw0 * R0 * R0 / (2.0 * E) * penetration;
}

// Wong's cross section folded with each Gaussian over the barrier grid.
class Fold {
 public:
  struct Point {
    double B, D1, D2;
  };

  Fold(const Distribution& dist, double Rm, double hw0);
  Fold(const Distribution& dist, BarrierGrid grid, double Rm, double hw0);

  // sigma(E) in mb: the fold with the lower Gaussian alone where the upper
  // fold is the larger, the mean of the two folds elsewhere. Infinite where
  // e^x of a barrier point overflows (far above the barrier), as the program
  // prints it.
  double sigma(double E) const noexcept;
  // The same where sigma(E) is finite; where e^x overflows, ln(e^x + 1)
  // taken as x, the same to double precision.
  double sigma_saturated(double E) const noexcept;

  // Calls visit(point) for every barrier point, lowest first.
  template <class Visit>
  void for_each_point(Visit&& visit) const {
    for (const Point& p : points_) visit(p);
    for_each_unkept_point(visit);
  }

  std::int32_t points() const noexcept { return grid_.count > 0 ? grid_.count : 0; }
  const Distribution& distribution() const noexcept { return dist_; }

 private:
  Distribution dist_;
  BarrierGrid grid_;
  double k_;                   // 2p / hw0
  double c_;                   // Rm Rm hw0 0.5
  std::vector<Point> points_;  // the distribution does not depend on E: kept once
  double next_B_;              // the barrier after the last one kept

  template <bool kSaturate>
  double sum(double E) const noexcept;

  // The points past those kept, computed as they are visited.
  template <class Visit>
  void for_each_unkept_point(Visit&& visit) const {
    double B = next_B_;
    for (std::int32_t j = static_cast<std::int32_t>(points_.size()); j < grid_.count; ++j) {
      visit(Point{B, dist_.D1(B), dist_.D2(B)});
      B = B + kStep;
    }
  }
};

// Adds every barrier point's B D dB to barrier_sum and D dB to weight_sum,
// calling on_barrier(B, D) for each.
template <class OnBarrier>
void sum_barriers(const Fold& fold, double& barrier_sum, double& weight_sum, OnBarrier&& on_barrier) {
  const Distribution& dist = fold.distribution();
  fold.for_each_point([&](const Fold::Point& p) {
    const double D = dist.combined(p.B, p.D1, p.D2);
    on_barrier(p.B, D);
    barrier_sum = barrier_sum + p.B * D * kStep;
    weight_sum = weight_sum + D * kStep;
  });
}

// The excitation function on its energy grid: on_barrier(B, D) for every
// barrier point (at the first energy) and on_energy(E, sigma) for every
// energy. Returns the average barrier height, the barrier sum starting from
// barrier_sum; 0/0 (NaN) for an empty grid from a zero start.
template <class OnBarrier, class OnEnergy>
double fold_grids(const Fold& fold, double Emin, double Emax, double barrier_sum, OnBarrier&& on_barrier,
                  OnEnergy&& on_energy) {
  double weight_sum = 0.0;
  const std::int32_t nE = energy_count(Emin, Emax);
  double E = Emin;
  for (std::int32_t i = 0; i < nE; ++i) {
    if (E == Emin) sum_barriers(fold, barrier_sum, weight_sum, on_barrier);
    on_energy(E, fold.sigma(E));
    E = E + kStep;
  }
  return barrier_sum / weight_sum;
}

// fold_grids' average barrier height without the grids, its sum starting
// from 0.0 (NaN for an empty grid).
inline double average_barrier(const Fold& fold, double Emin, double Emax) {
  double barrier_sum = 0.0, weight_sum = 0.0;
  if (energy_count(Emin, Emax) > 0) sum_barriers(fold, barrier_sum, weight_sum, [](double, double) {});
  return barrier_sum / weight_sum;
}

}  // namespace xsection
