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
  if (small_width(w)) io.write_formatted(textio::kConsoleOutput, kSmallWidthRecord, {w.W1, w.W2, w.FWHM});
  const Fold fold(barrier_distribution(w, d), Rm, hw0);
  kept.W1 = fold.distribution().W1;
  kept.W2 = fold.distribution().W2;

  // The sum starts from the kept average, not from 0.0: a second call in one
  // run would start from the first one's result, and the program did so.
  kept.average_barrier_height = fold_grids(
      fold, Emin, Emax, kept.average_barrier_height,
      [&](double B, double D) {
        io.write_formatted(kDistributionUnit, kDistributionRecord, {B, D});
      },
      [&](double E, double sigma) {
        io.write_formatted(kFusionUnit, kCrossSectionRecord, {E, sigma});
      });

  io.write_list(textio::kConsoleOutput, {""});
  io.write_formatted(textio::kConsoleOutput, kAverageBarrierRecord, {kept.average_barrier_height});
  io.write_formatted(kSummaryUnit, kAverageBarrierRecord, {kept.average_barrier_height});
}

}  // namespace xsection
