// The evaporation residues of 48Ca + 238U (compound nucleus 286Cn) on the
// shipped tables: the survival table of the compound nucleus alone, and
// sigma_1n..6n on a 1 MeV grid of E* from 0 to 70 MeV, capture included.
#include <benchmark/benchmark.h>

#include <quenrik4/residues.hpp>

namespace {

constexpr quenrik4::Reaction kReaction{48, 20, 238, 92};

struct Tables {
  quenrik4::MassTable masses = quenrik4::MassTable::read(QUENRIK4_DATA_DIR "/Mexcess.WS4");
  quenrik4::WmmTables wmm = quenrik4::WmmTables::read_folder(QUENRIK4_DATA_DIR "/wmm");
  quenrik4::BarrierTable barriers = quenrik4::BarrierTable::read(QUENRIK4_DATA_DIR "/ETF2_SkM.txt");
  quenrik4::OrientedBarrierTable oriented =
      quenrik4::OrientedBarrierTable::read(QUENRIK4_DATA_DIR "/oriented-barriers.txt");
};

const Tables& tables() {
  static const Tables t;
  return t;
}

// E* up to 70 MeV and every spin the capture reaches there (l <= 150).
void BM_SurvivalTable(benchmark::State& state) {
  const Tables& t = tables();
  for (auto _ : state) benchmark::DoNotOptimize(quenrik4::SurvivalTable(286, 112, 70.0, 150, t.wmm, t.masses));
}
BENCHMARK(BM_SurvivalTable)->Unit(benchmark::kMillisecond);

void BM_ResiduesSpherical(benchmark::State& state) {
  const Tables& t = tables();
  const auto grid = quenrik4::excitation_grid(0.0, 70.0, 1.0);
  for (auto _ : state) {
    const auto capture = quenrik4::BarrierComponents::of(quenrik4::capture(kReaction, t.barriers, t.masses));
    benchmark::DoNotOptimize(quenrik4::evaporation_residues(kReaction, capture, t.masses, t.wmm, grid));
  }
}
BENCHMARK(BM_ResiduesSpherical)->Unit(benchmark::kMillisecond);

// 32 orientations of the deformed target, each its own barrier distribution.
void BM_ResiduesOriented(benchmark::State& state) {
  const Tables& t = tables();
  const auto grid = quenrik4::excitation_grid(0.0, 70.0, 1.0);
  for (auto _ : state) {
    const auto capture = quenrik4::BarrierComponents::of(quenrik4::capture_oriented(
        kReaction, t.oriented, t.masses, quenrik4::Distribution::reduced, quenrik4::Grid::none));
    benchmark::DoNotOptimize(quenrik4::evaporation_residues(kReaction, capture, t.masses, t.wmm, grid));
  }
}
BENCHMARK(BM_ResiduesOriented)->Unit(benchmark::kMillisecond);

}  // namespace
