// The in-process calculation of 48Ca + 208Pb on the minimal tables beside the
// large barrier table given with --table= (bench/gen-tables makes both).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <quenrik4/capture.hpp>

#include "bench_table.hpp"

namespace {

std::filesystem::path minimal_tables() {
  return std::filesystem::path(quenrik4_bench::table_path()).parent_path().parent_path() / "minimal";
}

constexpr quenrik4::Reaction kReaction{48, 20, 208, 82};

// Tables loaded once and reused: the fold and little else.
void BM_Capture(benchmark::State& state) {
  if (quenrik4_bench::table_path().empty()) return state.SkipWithError("no --table given");
  const auto masses = quenrik4::MassTable::read(minimal_tables() / "Mexcess.WS4");
  const auto barriers = quenrik4::BarrierTable::read(minimal_tables() / "ETF2_SkM.txt");
  for (auto _ : state) benchmark::DoNotOptimize(quenrik4::capture(kReaction, barriers, masses));
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMillisecond);

// Both tables read from their files at every call.
void BM_CaptureReadingTables(benchmark::State& state) {
  if (quenrik4_bench::table_path().empty()) return state.SkipWithError("no --table given");
  for (auto _ : state) {
    const auto masses = quenrik4::MassTable::read(minimal_tables() / "Mexcess.WS4");
    const auto barriers = quenrik4::BarrierTable::read(minimal_tables() / "ETF2_SkM.txt");
    benchmark::DoNotOptimize(quenrik4::capture(kReaction, barriers, masses));
  }
}
BENCHMARK(BM_CaptureReadingTables)->Unit(benchmark::kMillisecond);

}  // namespace
