/*
 * Averages capture cross sections over the orientations of deformed nuclei. A table is parsed or
 * read into shared records keyed by A1 Z1 A2 Z2, and find returns the orientations of a reaction
 * in either order of the nuclei. average keeps only the orientations that enter: a barrier, plus a
 * pocket unless the distribution is single. For each of those it runs capture or its grid-free
 * variant, then forms the weighted mean barrier and the variance of B0. For the reduced
 * distribution it optionally builds narrowed and shifted folds. The sigma_at methods later walk
 * the entering orientations in the same order, indexing empirical and reduced with a counter k, so
 * those vectors must be filled under the same filter and order.
 */
#include "quenrik4/oriented.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "capture/corrected.hpp"
#include "capture/derived.hpp"
#include "capture/reduced_fold.hpp"
#include "capture/stages.hpp"
#include "textio/charconv.hpp"
#include "xsection/kernel.hpp"

namespace quenrik4 {

namespace {

// Fields separated by blanks; "nan" reads as NaN.
bool parse_fields(std::string_view line, std::span<double> out) {
  // Each value must fill a whole blank-separated field; fewer fields than out holds, or a partly
  // numeric field, makes the line fail.
  std::size_t i = 0;
  for (double& value : out) {
    i = line.find_first_not_of(" \t\r", i);
    if (i == std::string_view::npos) return false;
    // find_first_of returns npos on the last field; min clamps the end to the line's size.
    const std::size_t end = std::min(line.find_first_of(" \t\r", i), line.size());
    const auto [stop, ec] = textio::from_chars_double(line.data() + i, line.data() + end, value);
    if (ec != std::errc{} || stop != line.data() + end) return false;
    i = end;
  }
  // Any non-blank text left after the last value means too many fields, which is also a failure.
  return line.find_first_not_of(" \t\r", i) == std::string_view::npos;
}

}  // namespace

namespace {

// Both Gaussians narrowed by the orientations' variance of B0, to no less
// than the spread of one barrier's own penetration, hw0 / 2p; a calibration
// then scales what is left of the widths, and the whole distribution moves by
// shift.
std::shared_ptr<const detail::ReducedFold> reduced_fold(const CaptureResult& r, double variance,
                                                        const Calibration& correction, double shift) {
  // Narrowing comes before the shift, so the shift moves the centroid and leaves the widths as
  // narrowed.
  const xsection::Widths widths = xsection::widths(r.barrier.B0, stages::split_factor(), r.barrier.hw0);
  const xsection::Distribution base = xsection::barrier_distribution(widths, r.d);
  const double floor = r.barrier.hw0 / xsection::kTwoPi;
  xsection::Distribution dist = xsection::narrowed(base, variance, floor, correction.width_factor);
  // All three centres, Bs, Bc1 and Bc2, move together, so the shape of the distribution is
  // unchanged.
  dist.Bs = dist.Bs + shift;
  dist.Bc1 = dist.Bc1 + shift;
  dist.Bc2 = dist.Bc2 + shift;
  return std::make_shared<const detail::ReducedFold>(dist, r.Rm, r.barrier.hw0);
}

// Every loop that indexes empirical or reduced by k must skip orientations with this same test, or
// the indices fall out of step.
bool enters(const Orientation& o, Distribution distribution) {
  return o.has_barrier() && (distribution == Distribution::single || o.has_pocket());
}

}  // namespace

OrientedBarrierTable OrientedBarrierTable::parse(std::string_view text, std::string name) {
  std::vector<Record> records;
  std::size_t number = 0;
  while (!text.empty()) {
    // A last line without '\n' gets npos, clamped to the text's size; remove_prefix is clamped the
    // same way so it never overruns.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Blank and comment lines are counted too, so an error names the line's real position in the
    // file.
    ++number;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    double v[12];
    if (!parse_fields(line, v)) {
      throw CaptureError(name + ": line " + std::to_string(number) +
                         ": expected A1 Z1 A2 Z2 c1 c2 weight R0 B0 hw0 R_pocket V_pocket");
    }
    // The first four values are the key; the remaining eight fill the orientation in the order the
    // error message lists them.
    records.push_back({{v[0], v[1], v[2], v[3]}, {v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]}});
  }
  OrientedBarrierTable table;
  // Held through a shared pointer, so copies of a table share one record vector.
  table.records_ = std::make_shared<const std::vector<Record>>(std::move(records));
  return table;
}

OrientedBarrierTable OrientedBarrierTable::read(const std::string& path) {
  // Opened in binary mode, so a '\r' stays in the text and parse_fields treats it as a blank.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CaptureError("cannot read the orientation table " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), path);
}

std::vector<Orientation> OrientedBarrierTable::find(const Reaction& r) const {
  std::vector<Orientation> out;
  for (const auto& [key, o] : *records_) {
    // Keys are compared exactly as doubles. When both nuclei are the same, the first branch
    // matches, so no record is added twice.
    if (key.A1 == r.A1 && key.Z1 == r.Z1 && key.A2 == r.A2 && key.Z2 == r.Z2) {
      out.push_back(o);
    } else if (key.A1 == r.A2 && key.Z1 == r.Z2 && key.A2 == r.A1 && key.Z2 == r.Z1) {
      Orientation swapped = o;
      // A record stored with the nuclei reversed has c1 and c2 swapped, so each deformation
      // parameter stays with its own nucleus.
      std::swap(swapped.c1, swapped.c2);
      out.push_back(swapped);
    }
  }
  return out;
}

std::vector<Orientation> shift_barriers(std::vector<Orientation> orientations, double B0_shift) {
  if (!std::isfinite(B0_shift)) throw CaptureError("B0_shift must be a finite number of MeV");
  for (Orientation& o : orientations) {
    // The barrier top and the pocket bottom move by the same amount, so the pocket depth B0 −
    // V_pocket is unchanged.
    o.B0 += B0_shift;
    o.V_pocket += B0_shift;
  }
  return orientations;
}

OrientedCaptureResult capture_oriented(const Reaction& reaction, const OrientedBarrierTable& barriers,
                                       const MassTable& masses, Distribution distribution, Grid grid) {
  return capture_oriented(reaction, barriers.find(reaction), masses, distribution, grid);
}

namespace {

OrientedCaptureResult average(const Reaction& reaction, std::vector<Orientation> orientations, const MassTable& masses,
                              Distribution distribution, Grid grid, const Calibration& correction) {
  if (const std::string error = reaction_refusal(reaction); !error.empty()) throw CaptureError(error);
  OrientedCaptureResult r;
  r.reaction = reaction;
  r.distribution = distribution;
  r.orientations = std::move(orientations);
  if (r.orientations.empty()) throw CaptureError("The orientation table lacks this reaction");

  // These start as sentinels; because weight_used > 0 is checked below, at least one entering
  // orientation has replaced them before use.
  double Emin = HUGE_VAL, Emax = -HUGE_VAL, barrier_sum = 0.0, B0_sum = 0.0;
  for (const Orientation& o : r.orientations) {
    if (!enters(o, distribution)) continue;
    r.weight_used = r.weight_used + o.weight;
    B0_sum = B0_sum + o.weight * o.B0;
    const auto range = derived::energy_range(o.B0);
    Emin = std::min(Emin, range.Emin);
    Emax = std::max(Emax, range.Emax);
    if (distribution != Distribution::single) {
      // Bcap is the pocket depth, the distance from the barrier top down to the pocket's bottom.
      const BarrierParameters barrier{o.R0, o.B0, o.hw0, o.B0 - o.V_pocket};
      r.empirical.push_back(grid == Grid::full ? capture(reaction, barrier, masses)
                                               : stages::capture_without_grids(reaction, barrier, masses));
    }
    // With a single distribution the orientation's B0 is averaged directly; otherwise its fold's
    // average barrier is used.
    barrier_sum =
        barrier_sum + o.weight * (distribution == Distribution::single ? o.B0 : r.empirical.back().average_barrier);
  }
  // The negated test also refuses a total weight of zero, a negative total, or NaN.
  if (!(r.weight_used > 0.0)) {
    throw CaptureError(distribution == Distribution::single
                           ? "No orientation of this reaction has a barrier"
                           : "No orientation of this reaction has a barrier and a pocket");
  }
  r.mean_barrier = barrier_sum / r.weight_used;
  const double B0_mean = B0_sum / r.weight_used;
  for (const Orientation& o : r.orientations) {
    // This is the weighted population variance about the weighted mean B0. Weights 1 and 1 with B0
    // = 50 and 52 give a mean of 51 and a variance of (1 + 1) / 2 = 1.
    if (enters(o, distribution)) r.barrier_variance += o.weight * (o.B0 - B0_mean) * (o.B0 - B0_mean);
  }
  r.barrier_variance /= r.weight_used;
  // Without a spread to take out (two spherical nuclei) nor a correction,
  // reduced is the program's own fold, bit for bit.
  if (distribution == Distribution::reduced && (r.barrier_variance > 0.0 || correction.corrects())) {
    barrier_sum = 0.0;
    std::size_t k = 0;
    for (const Orientation& o : r.orientations) {
      if (!enters(o, distribution)) continue;
      // Compression pulls each barrier toward the mean. For B0 = 50 with a mean of 51, compression
      // 0.5 and shift 0, the distribution moves up by 0.5 MeV.
      const double shift = correction.compression == 0.0 ? correction.shift
                                                         : correction.shift + correction.compression * (B0_mean - o.B0);
      // k counts only entering orientations, matching the order in which empirical was filled
      // above.
      r.reduced.push_back(reduced_fold(r.empirical[k++], r.barrier_variance, correction, shift));
      barrier_sum = barrier_sum + o.weight * r.reduced.back()->mean;
    }
    r.mean_barrier = barrier_sum / r.weight_used;
  }
  // missing is taken from the first orientation's result.
  if (!r.empirical.empty()) r.missing = r.empirical.front().missing;
  if (grid == Grid::none) return r;

  // The grid of capture(): from Emin in steps of 0.1 MeV, each the sum of the last.
  const std::int32_t nE = xsection::energy_count(Emin, Emax);
  double E = Emin;
  for (std::int32_t i = 0; i < nE; ++i) {
    r.energies.push_back(E);
    E = E + xsection::kStep;
  }
  r.sigma = r.sigma_at(r.energies);
  return r;
}

}  // namespace

OrientedCaptureResult capture_oriented(const Reaction& reaction, std::vector<Orientation> orientations,
                                       const MassTable& masses, Distribution distribution, Grid grid) {
  return average(reaction, std::move(orientations), masses, distribution, grid, {});
}

OrientedCaptureResult detail::capture_corrected(const Reaction& reaction, std::vector<Orientation> orientations,
                                                const MassTable& masses, const Calibration& correction, Grid grid) {
  // The calibrated path always uses the reduced distribution.
  return average(reaction, std::move(orientations), masses, Distribution::reduced, grid, correction);
}

namespace {

double orientation_sigma(const OrientedCaptureResult& r, const Orientation& o, std::size_t k, double E) {
  // When reduced is empty (a single or empirical distribution, or reduced with no spread and no
  // correction), each orientation's own result answers.
  return r.distribution == Distribution::single ? xsection::wong(E, o.R0, o.B0, o.hw0)
         : r.reduced.empty()                    ? r.empirical[k].sigma_at(E)
                                                : stages::fold_sigma(*r.reduced[k], E);
}

}  // namespace

double OrientedCaptureResult::sigma_at(double E) const {
  // positive_energy throws for a non-finite E and returns false for E <= 0, giving 0 mb without
  // any fold.
  if (!stages::positive_energy(E)) return 0.0;
  double sum = 0.0;
  std::size_t k = 0;
  for (const Orientation& o : orientations) {
    if (!enters(o, distribution)) continue;
    sum = sum + o.weight * orientation_sigma(*this, o, k++, E);
  }
  // A weighted sum that overflows to a non-finite value throws a CaptureError naming E.
  return stages::finite_sigma(sum / weight_used, E);
}

std::vector<std::pair<double, double>> OrientedCaptureResult::orientation_sigma_at(double E) const {
  std::vector<std::pair<double, double>> out;
  std::size_t k = 0;
  for (const Orientation& o : orientations) {
    if (!enters(o, distribution)) continue;
    // Each entering orientation yields one (weight, sigma) pair. k advances even when E <= 0, so
    // the pairs stay aligned with the orientations.
    const double sigma = stages::positive_energy(E) ? orientation_sigma(*this, o, k, E) : 0.0;
    out.emplace_back(o.weight, stages::finite_sigma(sigma, E));
    ++k;
  }
  return out;
}

std::vector<double> OrientedCaptureResult::sigma_at(std::span<const double> E) const {
  std::vector<double> sigma;
  sigma.reserve(E.size());
  for (const double e : E) sigma.push_back(sigma_at(e));
  return sigma;
}

}  // namespace quenrik4
