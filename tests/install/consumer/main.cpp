// A program outside the project that links the installed library and reads
// the installed tables.
#include <cstdio>
#include <quenrik4/capture.hpp>
#include <string>

int main() {
  const std::string data = QUENRIK4_DATA_DIR;
  try {
    const auto masses = quenrik4::MassTable::read(data + "/Mexcess.WS4");
    const auto barriers = quenrik4::BarrierTable::read(data + "/ETF2_SkM.txt");
    const auto r = quenrik4::capture({48, 20, 208, 82}, barriers, masses);
    std::printf("Rm=%.3f Q=%.3f g=%.3f energies=%zu sigma(200 MeV)=%.3f mb\n", r.Rm, r.Q, r.g, r.energies.size(),
                r.sigma_at(200.0));
    quenrik4::capture({48, 0, 208, 82}, barriers, masses);
  } catch (const quenrik4::CaptureError& error) {
    std::printf("refused: %s\n", error.what());
  }
}
