// A program outside the project that links the installed library.
#include <cstdio>
#include <quenrik4/capture.hpp>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  try {
    const auto masses = quenrik4::MassTable::read(argv[1]);
    const auto barriers = quenrik4::BarrierTable::read(argv[2]);
    const auto r = quenrik4::capture({48, 20, 208, 82}, barriers, masses);
    std::printf("Rm=%.3f Q=%.3f g=%.3f energies=%zu sigma(200 MeV)=%.3f mb\n", r.Rm, r.Q, r.g, r.energies.size(),
                r.sigma_at(200.0));
    quenrik4::capture({48, 0, 208, 82}, barriers, masses);
  } catch (const quenrik4::CaptureError& error) {
    std::printf("refused: %s\n", error.what());
  }
}
