// The reduced barrier distribution of one orientation and its fold: shared
// by the orientation average and the evaporation residues' partial waves.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "xsection/kernel.hpp"

namespace quenrik4 {

namespace detail {

// Two normalised Gaussians of standard deviations s1, s2 about Bc1, Bc2,
// joined and folded with Wong's formula as the program joins and folds its own.
struct ReducedFold {
  struct Point {
    double B, D1, D2;
  };

  ReducedFold(double Bs, double Bc1, double s1, double Bc2, double s2, double hw0, double Rm)
      : Bs(Bs), k(xsection::kTwoPi / hw0), c(Rm * Rm * hw0 * 0.5) {
    const double lo = std::min(Bc1 - 6.0 * s1, Bc2 - 6.0 * s2), hi = std::max(Bc1 + 6.0 * s1, Bc2 + 6.0 * s2);
    double moment = 0.0, weight = 0.0;
    for (double B = lo; B <= hi; B += xsection::kStep) {
      const double D1 = gaussian(B, Bc1, s1), D2 = gaussian(B, Bc2, s2);
      points.push_back({B, D1, D2});
      const double D = joined({B, D1, D2});
      moment += B * D;
      weight += D;
    }
    mean = moment / weight;
  }

  static double gaussian(double B, double Bc, double s) {
    return std::exp(-(B - Bc) * (B - Bc) / (2.0 * s * s)) / (s * std::sqrt(2.0 * std::numbers::pi));
  }

  double sigma(double E) const {
    double sigma1 = 0.0, sigma2 = 0.0;
    for (const auto& p : points) {
      const double sigmaW = std::log(std::exp((E - p.B) * k) + 1.0) * c / E * 10.0 * xsection::kStep;
      sigma1 += p.D1 * sigmaW;
      sigma2 += p.D2 * sigmaW;
    }
    const double m = (sigma2 + sigma1) * 0.5;
    return m > sigma1 ? sigma1 : m;
  }

  // The distribution at a point: the lower Gaussian alone below Bs where it
  // does not exceed the upper one, else the mean of the two.
  double joined(const Point& p) const { return p.D1 <= p.D2 && p.B < Bs ? p.D1 : (p.D1 + p.D2) * 0.5; }

  std::vector<Point> points;
  double Bs;    // split point of the two Gaussians (MeV)
  double k, c;  // 2p/hw0 and Rm^2 hw0/2, as the program's fold
  double mean;  // centroid of the joined distribution (MeV)
};

}  // namespace detail

}  // namespace quenrik4
