// Times the library's calculation of one reaction, tables loaded once: built
// natively and as WebAssembly from this one file, so that bench/web-vs-native
// compares the same work. Prints the median and fastest of the rounds in ms.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <quenrik4/capture.hpp>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quenrik4-capture-loop MASS_TABLE BARRIER_TABLE CALLS_PER_ROUND\n");
    return 2;
  }
  const auto masses = quenrik4::MassTable::read(argv[1]);
  const auto barriers = quenrik4::BarrierTable::read(argv[2]);
  const int calls = std::atoi(argv[3]);
  constexpr quenrik4::Reaction kReaction{48, 20, 208, 82};
  constexpr int kRounds = 9;
  std::vector<double> per_call;
  double checksum = 0.0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) checksum += quenrik4::capture(kReaction, barriers, masses).sigma.back();
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    per_call.push_back(elapsed.count() / calls);
  }
  std::sort(per_call.begin(), per_call.end());
  std::printf("median_ms %.4f fastest_ms %.4f checksum %.9g\n", per_call[kRounds / 2], per_call.front(), checksum);
}
