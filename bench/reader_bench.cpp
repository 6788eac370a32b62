// List-directed reading of a barrier table, nine numbers a record, to its end:
// from the file through the reader's own buffer, and from bytes in memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

#include "bench_table.hpp"
#include "textio/list_input.hpp"

namespace {

using textio::RecordReader;

// Reads every record; false (with the benchmark marked failed) on any error.
bool read_all(benchmark::State& state, RecordReader& reader, std::uint64_t size) {
  std::array<double, 9> record{};
  double sum = 0.0;
  while (!reader.met_end() && reader.position() < size) {
    if (reader.read_list(record) != RecordReader::Status::ok) {
      state.SkipWithError("the table does not read to its end");
      return false;
    }
    sum = sum + record[5];
  }
  benchmark::DoNotOptimize(sum);
  return true;
}

void report_bytes(benchmark::State& state, std::uint64_t size) {
  const auto bytes = static_cast<std::int64_t>(size) * state.iterations();
  state.SetBytesProcessed(bytes);
  // Decimal megabytes, beside the binary ones of bytes_per_second.
  state.counters["MB"] = benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
}

void BM_ReadBarrierTableFile(benchmark::State& state) {
  const std::string& path = quenrik4_bench::table_path();
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    state.SkipWithError("no barrier table: give --table=PATH");
    return;
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("cannot open the barrier table");
      return;
    }
    RecordReader reader(fd);
    const bool ok = read_all(state, reader, size);
    ::close(fd);
    if (!ok) return;
  }
  report_bytes(state, size);
}
BENCHMARK(BM_ReadBarrierTableFile)->Unit(benchmark::kMillisecond);

void BM_ReadBarrierTableMemory(benchmark::State& state) {
  const std::string& path = quenrik4_bench::table_path();
  std::string bytes;
  if (const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    std::array<char, 1 << 16> chunk;
    for (ssize_t got; (got = ::read(fd, chunk.data(), chunk.size())) > 0;) bytes.append(chunk.data(), got);
    ::close(fd);
  }
  if (bytes.empty()) {
    state.SkipWithError("no barrier table: give --table=PATH");
    return;
  }
  for (auto _ : state) {
    RecordReader reader{std::string_view(bytes)};
    if (!read_all(state, reader, bytes.size())) return;
  }
  report_bytes(state, bytes.size());
}
BENCHMARK(BM_ReadBarrierTableMemory)->Unit(benchmark::kMillisecond);

}  // namespace
