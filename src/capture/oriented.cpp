#include "quenrik4/oriented.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <utility>

#include "capture/corrected.hpp"
#include "capture/derived.hpp"
#include "capture/stages.hpp"
#include "textio/charconv.hpp"
#include "xsection/kernel.hpp"

namespace quenrik4 {

namespace {

// Fields separated by blanks; "nan" reads as NaN.
bool parse_fields(std::string_view line, std::span<double> out) {
  std::size_t i = 0;
  for (double& value : out) {
    i = line.find_first_not_of(" \t\r", i);
    if (i == std::string_view::npos) return false;
    const std::size_t end = std::min(line.find_first_of(" \t\r", i), line.size());
    const auto [stop, ec] = textio::from_chars_double(line.data() + i, line.data() + end, value);
    if (ec != std::errc{} || stop != line.data() + end) return false;
    i = end;
  }
  return line.find_first_not_of(" \t\r", i) == std::string_view::npos;
}

// Wong's formula, mb: hw0 R0^2/(2E) ln(1 + exp(2 pi (E - B0)/hw0)), R0 in fm.
double wong(const Orientation& o, double E) {
  if (!(E > 0.0)) return 0.0;
  const double x = 2.0 * std::numbers::pi * (E - o.B0) / o.hw0;
  const double penetration = x > 30.0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x));
  return 10.0 * o.hw0 * o.R0 * o.R0 / (2.0 * E) * penetration;
}

}  // namespace

namespace detail {

// Two normalised Gaussians of standard deviations s1, s2 about Bc1, Bc2,
// joined and folded with Wong's formula as the program joins and folds its own.
struct ReducedFold {
  ReducedFold(double Bs, double Bc1, double s1, double Bc2, double s2, double hw0, double Rm)
      : k(xsection::kTwoPi / hw0), c(Rm * Rm * hw0 * 0.5) {
    const double lo = std::min(Bc1 - 6.0 * s1, Bc2 - 6.0 * s2), hi = std::max(Bc1 + 6.0 * s1, Bc2 + 6.0 * s2);
    double moment = 0.0, weight = 0.0;
    for (double B = lo; B <= hi; B += xsection::kStep) {
      const double D1 = gaussian(B, Bc1, s1), D2 = gaussian(B, Bc2, s2);
      points.push_back({B, D1, D2});
      const double D = D1 <= D2 && B < Bs ? D1 : (D1 + D2) * 0.5;
      moment += B * D;
      weight += D;
    }
    mean = moment / weight;
  }

  static double gaussian(double B, double Bc, double s) {
    return std::exp(-(B - Bc) * (B - Bc) / (2.0 * s * s)) / (s * std::sqrt(2.0 * std::numbers::pi));
  }

  double sigma(double E) const {
    double sigma1 = 0.0, sigma2 = 0.0;
    for (const auto& p : points) {
      // Far above a barrier exp overflows where the log would give x itself.
      const double x = (E - p.B) * k;
      const double sigmaW = (x > 700.0 ? x : std::log(std::exp(x) + 1.0)) * c / E * 10.0 * xsection::kStep;
      sigma1 += p.D1 * sigmaW;
      sigma2 += p.D2 * sigmaW;
    }
    const double m = (sigma2 + sigma1) * 0.5;
    return m > sigma1 ? sigma1 : m;
  }

  struct Point {
    double B, D1, D2;
  };
  std::vector<Point> points;
  double k, c;  // 2p/hw0 and Rm^2 hw0/2, as the program's fold
  double mean;  // centroid of the joined distribution (MeV)
};

}  // namespace detail

namespace {

std::shared_ptr<const detail::ReducedFold> reduced_fold(const CaptureResult& r, double variance,
                                                        const Calibration& correction) {
  const xsection::Widths widths = xsection::widths(r.barrier.B0, stages::split_factor(), r.barrier.hw0);
  const xsection::Distribution base = xsection::barrier_distribution(widths, r.d);
  const double floor = r.barrier.hw0 / (2.0 * std::numbers::pi);
  const auto narrowed = [&](double s) {
    return std::max(correction.width_factor * std::sqrt(std::max(s * s - variance, 0.0)), std::min(s, floor));
  };
  // Standard deviations of the program's Gaussians: sqrt(2) W1/sqrt(d) and sqrt(2) W2.
  const double s1 = std::sqrt(2.0) * base.W1 / std::sqrt(base.d), s2 = std::sqrt(2.0) * base.W2;
  const double shift = correction.shift;
  return std::make_shared<const detail::ReducedFold>(base.Bs + shift, base.Bc1 + shift, narrowed(s1), base.Bc2 + shift,
                                                     narrowed(s2), r.barrier.hw0, r.Rm);
}

bool enters(const Orientation& o, Distribution distribution) {
  return o.has_barrier() && (distribution == Distribution::single || o.has_pocket());
}

}  // namespace

OrientedBarrierTable OrientedBarrierTable::parse(std::string_view text, std::string name) {
  std::vector<Record> records;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    double v[12];
    if (!parse_fields(line, v)) {
      throw CaptureError(name + ": line " + std::to_string(number) +
                         ": expected A1 Z1 A2 Z2 c1 c2 weight R0 B0 hw0 R_pocket V_pocket");
    }
    records.push_back({{v[0], v[1], v[2], v[3]}, {v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]}});
  }
  OrientedBarrierTable table;
  table.records_ = std::make_shared<const std::vector<Record>>(std::move(records));
  return table;
}

OrientedBarrierTable OrientedBarrierTable::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CaptureError("cannot read the orientation table " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return parse(text.str(), path);
}

std::vector<Orientation> OrientedBarrierTable::find(const Reaction& r) const {
  std::vector<Orientation> out;
  for (const auto& [key, o] : *records_) {
    if (key.A1 == r.A1 && key.Z1 == r.Z1 && key.A2 == r.A2 && key.Z2 == r.Z2) {
      out.push_back(o);
    } else if (key.A1 == r.A2 && key.Z1 == r.Z2 && key.A2 == r.A1 && key.Z2 == r.Z1) {
      Orientation swapped = o;
      std::swap(swapped.c1, swapped.c2);
      out.push_back(swapped);
    }
  }
  return out;
}

OrientedCaptureResult capture_oriented(const Reaction& reaction, const OrientedBarrierTable& barriers,
                                       const MassTable& masses, Distribution distribution, Grid grid) {
  return capture_oriented(reaction, barriers.find(reaction), masses, distribution, grid);
}

namespace {

OrientedCaptureResult average(const Reaction& reaction, std::vector<Orientation> orientations, const MassTable& masses,
                              Distribution distribution, Grid grid, const Calibration& correction) {
  if (const std::string error = stages::reaction_error(reaction); !error.empty()) throw CaptureError(error);
  OrientedCaptureResult r;
  r.reaction = reaction;
  r.distribution = distribution;
  r.orientations = std::move(orientations);
  if (r.orientations.empty()) throw CaptureError("The orientation table lacks this reaction");

  double Emin = HUGE_VAL, Emax = -HUGE_VAL, barrier_sum = 0.0, B0_sum = 0.0;
  for (const Orientation& o : r.orientations) {
    if (!enters(o, distribution)) continue;
    r.weight_used = r.weight_used + o.weight;
    B0_sum = B0_sum + o.weight * o.B0;
    const auto range = derived::energy_range(o.B0);
    Emin = std::min(Emin, range.Emin);
    Emax = std::max(Emax, range.Emax);
    if (distribution != Distribution::single) {
      const BarrierParameters barrier{o.R0, o.B0, o.hw0, o.B0 - o.V_pocket};
      r.empirical.push_back(grid == Grid::full ? capture(reaction, barrier, masses)
                                               : stages::capture_without_grids(reaction, barrier, masses));
    }
    barrier_sum =
        barrier_sum + o.weight * (distribution == Distribution::single ? o.B0 : r.empirical.back().average_barrier);
  }
  if (!(r.weight_used > 0.0)) {
    throw CaptureError(distribution == Distribution::single
                           ? "No orientation of this reaction has a barrier"
                           : "No orientation of this reaction has a barrier and a pocket");
  }
  r.mean_barrier = barrier_sum / r.weight_used;
  const double B0_mean = B0_sum / r.weight_used;
  for (const Orientation& o : r.orientations) {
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
      r.reduced.push_back(reduced_fold(r.empirical[k++], r.barrier_variance, correction));
      barrier_sum = barrier_sum + o.weight * r.reduced.back()->mean;
    }
    r.mean_barrier = barrier_sum / r.weight_used;
  }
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
  return average(reaction, std::move(orientations), masses, Distribution::reduced, grid, correction);
}

double OrientedCaptureResult::sigma_at(double E) const {
  double sum = 0.0;
  std::size_t k = 0;
  for (const Orientation& o : orientations) {
    if (!enters(o, distribution)) continue;
    const double sigma = distribution == Distribution::single ? wong(o, E)
                         : reduced.empty()                    ? empirical[k++].sigma_at(E)
                                                              : reduced[k++]->sigma(E);
    sum = sum + o.weight * sigma;
  }
  return sum / weight_used;
}

std::vector<double> OrientedCaptureResult::sigma_at(std::span<const double> E) const {
  std::vector<double> sigma;
  sigma.reserve(E.size());
  for (const double e : E) sigma.push_back(sigma_at(e));
  return sigma;
}

}  // namespace quenrik4
