// The reduced barrier distribution of one orientation and its fold: shared
// by the orientation average and the evaporation residues' partial waves.
#pragma once

#include "xsection/kernel.hpp"

namespace quenrik4::detail {

// The program's fold with both Gaussians narrowed, over a grid that covers both.
struct ReducedFold : xsection::Fold {
  ReducedFold(const xsection::Distribution& dist, double Rm, double hw0)
      : xsection::Fold(dist, xsection::covering_grid(dist), Rm, hw0) {
    double barrier_sum = 0.0, weight_sum = 0.0;
    xsection::sum_barriers(*this, barrier_sum, weight_sum, [](double, double) {});
    mean = barrier_sum / weight_sum;
  }
  double mean;  // centroid of the joined distribution (MeV)
};

}  // namespace quenrik4::detail
