// quenrik4-bench [--table=PATH] [benchmark flags]
//
// PATH is a barrier table for the reader benchmarks (bench/gen-tables makes
// one of 500,000 records in large/ETF2_SkM.txt); without it they are skipped.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_table.hpp"

namespace quenrik4_bench {

std::string& table_path() {
  static std::string path;
  return path;
}

}  // namespace quenrik4_bench

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    constexpr const char* kFlag = "--table=";
    if (i > 0 && std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0) {
      quenrik4_bench::table_path() = argv[i] + std::strlen(kFlag);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
