// The frozen-density potential of 48Ca + 208Pb near its barrier: the
// two-centre integral of the energy density and the direct Coulomb term,
// against the ground-state search that precedes them once per nucleus.
#include <benchmark/benchmark.h>

#include "frozen_density.hpp"
#include "ground_state.hpp"

namespace {

using namespace barriers::skyrme;

const FrozenDensityPotential& calcium48_lead208() {
  static const FrozenDensityPotential V(ground_state(48, 20), ground_state(208, 82));
  return V;
}

void BM_TwoCentreIntegral(benchmark::State& state) {
  const auto& V = calcium48_lead208();
  const double R = static_cast<double>(state.range(0)) / 10.0;
  for (auto _ : state) benchmark::DoNotOptimize(V.nuclear(R));
}
BENCHMARK(BM_TwoCentreIntegral)->Arg(100)->Arg(120)->Arg(140)->Unit(benchmark::kMillisecond);

void BM_DirectCoulomb(benchmark::State& state) {
  const auto& V = calcium48_lead208();
  for (auto _ : state) benchmark::DoNotOptimize(V.coulomb(12.0));
}
BENCHMARK(BM_DirectCoulomb)->Unit(benchmark::kMillisecond);

void BM_GroundState208Pb(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ground_state(208, 82).energy.total());
}
BENCHMARK(BM_GroundState208Pb)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
