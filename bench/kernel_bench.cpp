// The excitation-function arithmetic against the exp and log calls it cannot
// do without: for every energy and barrier point, log(exp(x) + 1) of the same x.
// bench/run reports the ratio of the two.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "capture/derived.hpp"
#include "xsection/kernel.hpp"

namespace {

// A 48Ca + 208Pb-like reaction: B0 174 MeV, R0 12.5 fm, hw0 4.5 MeV, Bcap 4 MeV, d = 1.
struct Reaction {
  double B0 = 174.0;
  double R0 = 12.5;
  double hw0 = 4.5;
  double Bcap = 4.0;
  double d = 1.0;

  double Rm() const { return R0 * derived::radius_factor(Bcap); }
  derived::EnergyRange range() const { return derived::energy_range(B0); }
  xsection::Distribution distribution() const {
    xsection::Widths w = xsection::widths(B0, derived::kSplitFactor, hw0);
    if (xsection::small_width(w)) w.W1 = w.W2 = w.FWHM;
    return xsection::Distribution(w.Bs, w.W1, w.W2, d);
  }
};

std::int64_t grid_points(std::int32_t energies, const xsection::Fold& fold) {
  return std::int64_t{energies} * fold.points();
}

void BM_Kernel(benchmark::State& state) {
  const Reaction r;
  const auto [Emin, Emax] = r.range();
  const xsection::Fold fold(r.distribution(), r.Rm(), r.hw0);
  const std::int32_t nE = xsection::energy_count(Emin, Emax);
  for (auto _ : state) {
    double E = Emin;
    for (std::int32_t i = 0; i < nE; ++i) {
      benchmark::DoNotOptimize(fold.sigma(E));
      E = E + xsection::kStep;
    }
  }
  state.SetItemsProcessed(state.iterations() * grid_points(nE, fold));
}
BENCHMARK(BM_Kernel)->Unit(benchmark::kMillisecond);

void BM_ExpLogBaseline(benchmark::State& state) {
  const Reaction r;
  const auto [Emin, Emax] = r.range();
  const xsection::Fold fold(r.distribution(), r.Rm(), r.hw0);
  const std::int32_t nE = xsection::energy_count(Emin, Emax);
  std::vector<double> barriers;
  fold.for_each_point([&](const xsection::Fold::Point& p) { barriers.push_back(p.B); });
  const double k = xsection::kTwoPi / r.hw0;
  for (auto _ : state) {
    double E = Emin;
    for (std::int32_t i = 0; i < nE; ++i) {
      double sum = 0.0;
      for (const double B : barriers) {
        const double x = (E - B) * k;
        sum = sum + std::log(std::exp(x) + 1.0);
      }
      benchmark::DoNotOptimize(sum);
      E = E + xsection::kStep;
    }
  }
  state.SetItemsProcessed(state.iterations() * grid_points(nE, fold));
}
BENCHMARK(BM_ExpLogBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
