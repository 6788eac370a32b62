#include "excitation_function.hpp"

#include "kernel.hpp"

namespace xsection {
namespace {

using textio::F;
using textio::Lit;
using textio::X;

constexpr std::string_view kRule = "==========================================";
constexpr textio::Descriptor kSmallWidthRecord[] = {X(1), Lit("W1, W2, FWHM="), F(9, 3, 3)};
constexpr textio::Descriptor kDistributionRecord[] = {X(1), F(12, 6, 2)};
constexpr textio::Descriptor kCrossSectionRecord[] = {X(1), F(12, 3), F(18, 9)};
constexpr textio::Descriptor kAverageBarrierRecord[] = {X(1), Lit("Average Barrier height:"), F(12, 3)};

}  // namespace

void excitation_function(textio::Io& io, KeptValues& kept, const double& Rm, const double& B0, const double& hw0,
                         const double& Emin, const double& Emax, const double& f, const double& d) {
  textio::Io::Routine routine(io, "excitation_function");
  io.write_list(kFusionUnit, {kRule});
  io.write_list(kFusionUnit, {"      Ecm (MeV)", "    Sigma (mb) "});
  io.write_list(kFusionUnit, {kRule});

  const Widths w = widths(B0, f, hw0);
  kept.W1 = w.W1;
  kept.W2 = w.W2;
  if (small_width(w)) {
    io.write_formatted(textio::kConsoleOutput, kSmallWidthRecord, {w.W1, w.W2, w.FWHM});
    kept.W1 = w.FWHM;
    kept.W2 = w.FWHM;
  }
  const Distribution dist(w.Bs, kept.W1, kept.W2, d);

  double barrier_sum = kept.average_barrier_height;
  double weight_sum = 0.0;
  const std::int32_t nE = energy_count(Emin, Emax);
  if (nE > 0) {
    const Fold fold(dist, Rm, hw0);
    double E = Emin;
    for (std::int32_t i = 0; i < nE; ++i) {
      if (E == Emin) {
        fold.for_each_point([&](const Fold::Point& p) {
          const double D = dist.combined(p.B, p.D1, p.D2);
          io.write_formatted(kDistributionUnit, kDistributionRecord, {p.B, D});
          barrier_sum = barrier_sum + p.B * D * kStep;
          weight_sum = weight_sum + D * kStep;
        });
      }
      io.write_formatted(kFusionUnit, kCrossSectionRecord, {E, fold.sigma(E)});
      E = E + kStep;
    }
  }
  kept.average_barrier_height = barrier_sum / weight_sum;

  io.write_list(textio::kConsoleOutput, {""});
  io.write_formatted(textio::kConsoleOutput, kAverageBarrierRecord, {kept.average_barrier_height});
  io.write_formatted(kSummaryUnit, kAverageBarrierRecord, {kept.average_barrier_height});
}

}  // namespace xsection
