/*
 * Turns a capture calculation into reaction cross sections for evaporation residues. A capture
 * result is first reduced to weighted barrier distributions (BarrierComponents::of). Each
 * distribution's Fermi-function sum G gives the partial-wave transmissions T_l, and these are
 * rescaled so that 10 π λ̄² Σ(2l+1)T_l reproduces the capture cross section. evaporation_residues
 * then validates the reaction, derives Q, the Bass excitation and fissility, tabulates G once up
 * to the highest energy, and computes T_l per energy. It builds one SurvivalTable up to the
 * largest l, and folds survival and P_CN into W and sigma per channel. Energies whose Ecm is not
 * positive keep zeros.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "capture/derived.hpp"
#include "capture/reduced_fold.hpp"
#include "capture/stages.hpp"
#include "quenrik4/residues.hpp"
#include "xsection/kernel.hpp"

namespace quenrik4 {

namespace {

// The partial-wave sum stops once a term falls below this fraction of the running sum;
// kMaxPartialWave bounds it otherwise.
constexpr double kPartialWaveTail = 1e-8;  // (2l+1) T_l against the running sum where the sum stops
constexpr int kMaxPartialWave = 5000;

// The program's barrier distribution of one calculation, point by point.
BarrierComponent component_of(const CaptureResult& r, double weight) {
  // Each point of the folded distribution becomes one barrier with its combined density, spaced by
  // xsection::kStep.
  const xsection::Widths widths = xsection::widths(r.barrier.B0, stages::split_factor(), r.barrier.hw0);
  const xsection::Fold fold(xsection::barrier_distribution(widths, r.d), r.Rm, r.barrier.hw0);
  BarrierComponent c;
  c.weight = weight, c.dB = xsection::kStep, c.R = r.Rm, c.hw0 = r.barrier.hw0;
  const xsection::Distribution& dist = fold.distribution();
  fold.for_each_point([&](const xsection::Fold::Point& p) {
    c.B.push_back(p.B);
    c.D.push_back(dist.combined(p.B, p.D1, p.D2));
  });
  return c;
}

// mu c^2 with mass numbers, as the barrier tables' curvatures take it, MeV.
double reduced_mass(const Reaction& r) { return r.A1 * r.A2 / (r.A1 + r.A2) * residues::kAtomicMassUnit; }

// pi lambdabar^2 in fm^2 for the pair at Ecm.
double wavelength_area(const Reaction& reaction, double Ecm) {
  const double mu = reduced_mass(reaction);
  // With mu in MeV and ħc in MeV·fm, the result is in fm²; the factor 10 applied by callers
  // converts it to mb.
  return std::numbers::pi * residues::kHbarC * residues::kHbarC / (2.0 * mu * Ecm);
}

}  // namespace

BarrierComponents BarrierComponents::of(const CaptureResult& r) {
  BarrierComponents out;
  out.components.push_back(component_of(r, 1.0));
  // r is captured by value, so sigma_cap stays valid after the argument is gone.
  out.sigma_cap = [r](double E) { return r.sigma_at(E); };
  return out;
}

BarrierComponents BarrierComponents::of(const OrientedCaptureResult& r) {
  BarrierComponents out;
  std::vector<const Orientation*> used;
  for (const auto& o : r.orientations) {
    // A single-barrier average needs only a barrier. The other kinds also need a pocket, since
    // their folds come from capture results of those orientations.
    if (o.has_barrier() && (r.distribution == Distribution::single || o.has_pocket())) used.push_back(&o);
  }
  // Two spherical nuclei leave no spread to take out: the reduced average is
  // then the program's own fold, the one empirical holds.
  const Distribution how =
      r.distribution == Distribution::reduced && r.reduced.empty() ? Distribution::empirical : r.distribution;
  const std::size_t expected = how == Distribution::single    ? used.size()
                               : how == Distribution::reduced ? r.reduced.size()
                                                              : r.empirical.size();
  // The kept orientations must pair one-to-one with the stored folds. A reduced average also reads
  // R and hw0 from empirical[i], so it needs empirical folds of the same count.
  if (used.empty() || expected != used.size() ||
      (how == Distribution::reduced && r.empirical.size() != used.size())) {
    throw CaptureError("the orientation-averaged capture holds no barrier for each orientation it uses");
  }
  for (std::size_t i = 0; i < used.size(); ++i) {
    const Orientation& o = *used[i];
    switch (how) {
      case Distribution::single:
        // A single barrier is one point with D = 1 and dB = 1, so its G is one Fermi function of
        // the barrier B0.
        out.components.push_back({o.weight, {o.B0}, {1.0}, 1.0, o.R0, o.hw0});
        break;
      case Distribution::empirical:
        out.components.push_back(component_of(r.empirical[i], o.weight));
        break;
      case Distribution::reduced: {
        const detail::ReducedFold& fold = *r.reduced[i];
        BarrierComponent c;
        c.weight = o.weight, c.dB = xsection::kStep, c.R = r.empirical[i].Rm, c.hw0 = r.empirical[i].barrier.hw0;
        double barrier_sum = 0.0, weight_sum = 0.0;
        // Only the per-point callback is used here; the two sums are left unused.
        xsection::sum_barriers(fold, barrier_sum, weight_sum, [&c](double B, double D) {
          c.B.push_back(B);
          c.D.push_back(D);
        });
        out.components.push_back(std::move(c));
        break;
      }
    }
  }
  out.sigma_cap = [r](double E) { return r.sigma_at(E); };
  return out;
}

namespace {

// Each component's G(x) = sum_i D_i dB / (1 + exp(k (B_i - x))), so that
// T_l(E) = G(E - hbar^2 l(l+1) / (2 mu R^2)): exactly at one energy, or
// tabulated once for many.
struct Component {
  // centrifugal is ħ²/(2 mu R²) in MeV, so a wave l sees x = Ecm - centrifugal·l(l+1). k = 2π/ħω0
  // is the Fermi slope.
  double weight, centrifugal, k;
  std::vector<double> D, e;  // D dB and exp(k (B - B_ref)) at each point
  double B_ref, B_low;

  Component(const BarrierComponent& c, double mu)
      : weight(c.weight),
        centrifugal(residues::kHbarC * residues::kHbarC / (2.0 * mu * c.R * c.R)),
        k(2.0 * std::numbers::pi / c.hw0),
        B_ref(c.B.empty() ? 0.0 : c.B.front()),
        B_low(c.B.empty() ? 0.0 : *std::min_element(c.B.begin(), c.B.end())) {
    for (std::size_t i = 0; i < c.B.size(); ++i) {
      D.push_back(c.D[i] * c.dB);
      // Storing exp(k(B - B_ref)) means G computes one exponential per x instead of one per point.
      e.push_back(std::exp(k * (c.B[i] - B_ref)));
    }
  }

  double G(double x) const {
    const double t = std::exp(k * (B_ref - x));
    // When x lies far below B_ref, t overflows and every term vanishes, so 0 is exact. For a
    // single point at x = B_ref, t = 1 and G = D/2.
    if (std::isinf(t)) return 0.0;
    double s = 0.0;
    for (std::size_t i = 0; i < D.size(); ++i) s += D[i] / (1.0 + e[i] * t);
    return s;
  }
};

// G on a grid of x from where every point is in its exponential tail (below
// that the tail continues it exactly) to the highest energy; log-linear
// between the grid's points, which moves T_l by 2e-4 of itself at most.
class TabulatedComponent {
 public:
  // The grid starts 25/k below the lowest barrier, where every term is in its exponential tail.
  // For ħω0 = 4 MeV, k ≈ 1.571 and the start is about 15.9 MeV below it. Two extra points make i+1
  // always valid up to Emax. c_ is a reference, so the Component must outlive this object.
  TabulatedComponent(const Component& c, double Emax) : c_(c), x0_(c.B_low - kTail / c.k) {
    const auto n = static_cast<std::size_t>(std::max(0.0, std::ceil((Emax - x0_) / kStep))) + 2;
    for (std::size_t i = 0; i < n; ++i) logG_.push_back(std::log(c.G(x0_ + static_cast<double>(i) * kStep)));
  }

  double G(double x) const {
    const double u = (x - x0_) / kStep;
    // Below the grid every term goes as e^{k(x-B)}, so G continues from the first point with slope
    // k in its logarithm.
    if (u <= 0.0) return std::exp(logG_.front() + c_.k * (x - x0_));
    // Beyond the last interval the index is clamped, so theta exceeds 1 and the logarithm is
    // extrapolated linearly.
    const auto i = std::min(static_cast<std::size_t>(u), logG_.size() - 2);
    const double theta = u - static_cast<double>(i);
    // A grid point returns the stored value exactly, with no interpolation.
    if (theta == 0.0) return std::exp(logG_[i]);
    return std::exp((1.0 - theta) * logG_[i] + theta * logG_[i + 1]);
  }

 private:
  static constexpr double kStep = 0.05;  // MeV
  static constexpr double kTail = 25.0;  // k (B - x) where 1/(1 + e^y) is e^-y to e^-25
  const Component& c_;
  double x0_;
  std::vector<double> logG_;
};

// T_l from l = 0 until the tail, G(x) of component i given by g(i, x).
template <class G>
std::vector<double> waves(const Reaction& reaction, const std::vector<Component>& components, double sigma_cap,
                          double Ecm, G&& g) {
  double total_weight = 0.0;
  for (const auto& c : components) total_weight += c.weight;
  std::vector<double> T;
  double sum = 0.0;
  for (int l = 0; l <= kMaxPartialWave; ++l) {
    const double ll = static_cast<double>(l) * (l + 1.0);
    double Tl = 0.0;
    for (std::size_t i = 0; i < components.size(); ++i) {
      Tl += components[i].weight * g(i, Ecm - components[i].centrifugal * ll);
    }
    // T_l is the weight-averaged G over components, evaluated at the energy left after the
    // centrifugal barrier of l.
    Tl /= total_weight;
    const double term = (2.0 * l + 1.0) * Tl;
    sum += term;
    T.push_back(Tl);
    // The stop is written as a negation, so a NaN term also ends the loop; T then holds at most
    // kMaxPartialWave + 1 values.
    if (!(term >= kPartialWaveTail * sum)) break;
  }
  const double model = 10.0 * wavelength_area(reaction, Ecm) * sum;
  // For example, if the model sum gives 200 mb and sigma_cap is 100 mb, every T_l is halved. If
  // either is non-positive, all T_l become 0.
  const double scale = model > 0.0 && sigma_cap > 0.0 ? sigma_cap / model : 0.0;
  for (double& Tl : T) Tl *= scale;
  return T;
}

std::vector<Component> components_of(const Reaction& reaction, const BarrierComponents& capture) {
  std::vector<Component> out;
  for (const auto& c : capture.components) out.emplace_back(c, reduced_mass(reaction));
  return out;
}

}  // namespace

std::vector<double> partial_waves(const Reaction& reaction, const BarrierComponents& capture, double Ecm) {
  // No positive Ecm or no components means no waves, so an empty vector is returned.
  if (!(Ecm > 0.0) || capture.components.empty()) return {};
  const std::vector<Component> components = components_of(reaction, capture);
  return waves(reaction, components, capture.sigma_cap(Ecm), Ecm,
               [&](std::size_t i, double x) { return components[i].G(x); });
}

std::vector<double> excitation_grid(double first, double last, double step) {
  if (!std::isfinite(first) || !std::isfinite(last) || !(step > 0.0) || last < first ||
      (last - first) / step > 1e6) {
    throw CaptureError("an excitation grid needs first <= last and a positive step, at most 1e6 points");
  }
  std::vector<double> grid;
  for (long i = 0;; ++i) {
    const double E = first + static_cast<double>(i) * step;
    // The 1e-3 step tolerance keeps the end point despite rounding. For 30 to 31 in steps of 0.1,
    // 31 is included, giving 11 points.
    if (E > last + step * 1e-3) break;
    grid.push_back(E);
  }
  return grid;
}

ResidueResult evaporation_residues(const Reaction& reaction, const BarrierComponents& capture,
                                   const MassTable& masses, const WmmTables& tables, std::span<const double> Estar,
                                   const FusionParameters& fusion, const SurvivalParameters& p) {
  const auto& [A1, Z1, A2, Z2] = reaction;
  const double A = A1 + A2, Z = Z1 + Z2;
  // A and Z must be whole because they index the mass and barrier tables as integers; the 1000 cap
  // bounds the conversion to int.
  if (A != std::trunc(A) || Z != std::trunc(Z) || !(A > 0.0) || !(Z > 0.0) || A > 1000.0) {
    throw CaptureError("the compound nucleus needs whole mass and charge numbers");
  }
  if (!capture.sigma_cap) throw CaptureError("the capture model gives no cross section");
  if (!(fusion.Delta > 0.0) || !std::isfinite(fusion.c) || !std::isfinite(fusion.xi)) {
    throw CaptureError("P_CN needs finite c and xi and a positive Delta");
  }
  const int Acn = static_cast<int>(A), Zcn = static_cast<int>(Z);
  ResidueResult r;
  r.reaction = reaction;
  const auto excess = [&](double a, double z) {
    const auto M = masses.mass_excess(a, z);
    if (!M) {
      throw CaptureError("no mass excess for A=" + std::to_string(static_cast<long>(a)) +
                         " Z=" + std::to_string(static_cast<long>(z)) + " in the mass table: the reaction's Q needs it");
    }
    return *M;
  };
  // Q = M1 + M2 - M_CN from mass excesses, so the centre-of-mass energy is Ecm = E* - Q.
  r.Q = excess(A1, Z1) + excess(A2, Z2) - excess(A, Z);
  // Adding the Bass barrier to Q gives the excitation energy reached at the Bass barrier, which
  // P_CN compares E* against.
  r.Ex_VBass = r.Q + derived::bass_barrier(A1, Z1, A2, Z2);
  r.x_eff = residues::effective_fissility(A1, Z1, A2, Z2);
  r.P0 = residues::fusion_plateau(r.x_eff, fusion);

  // Emax starts at 0, so the survival table and G grids never end below zero excitation.
  double Emax = 0.0;
  for (const double E : Estar) {
    if (!std::isfinite(E)) throw CaptureError("excitation energies must be finite numbers of MeV");
    Emax = std::max(Emax, E);
  }
  const std::vector<Component> components = components_of(reaction, capture);
  std::vector<TabulatedComponent> tabulated;
  // The grids reach the largest Ecm, Emax - Q. tabulated keeps references into components, which
  // is not changed afterwards.
  for (const auto& c : components) tabulated.emplace_back(c, Emax - r.Q);
  std::vector<std::vector<double>> T_l;
  std::vector<double> sigma_cap;
  std::size_t Jmax = 0;
  for (const double E : Estar) {
    const double Ecm = E - r.Q;
    sigma_cap.push_back(Ecm > 0.0 ? capture.sigma_cap(Ecm) : 0.0);
    T_l.push_back(!(Ecm > 0.0) || components.empty()
                      ? std::vector<double>{}
                      : waves(reaction, components, sigma_cap.back(), Ecm,
                              [&](std::size_t i, double x) { return tabulated[i].G(x); }));
    // The wave index l doubles as the spin J, so the longest T_l fixes the survival table's
    // largest spin.
    if (!T_l.back().empty()) Jmax = std::max(Jmax, T_l.back().size() - 1);
  }
  const SurvivalTable table(Acn, Zcn, Emax, static_cast<int>(Jmax), tables, masses, p);
  const std::size_t n = Estar.size();
  for (auto* v : {&r.Estar, &r.Ecm, &r.Elab, &r.sigma_cap, &r.P_CN}) v->assign(n, 0.0);
  for (std::size_t x = 0; x < 7; ++x) r.W[x].assign(n, 0.0), r.sigma[x].assign(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double E = Estar[i], Ecm = E - r.Q;
    r.Estar[i] = E;
    if (!(Ecm > 0.0)) continue;
    r.Ecm[i] = Ecm;
    // Lab energy of projectile A1 on target A2: Ecm (A1+A2)/A2.
    r.Elab[i] = Ecm * (A1 + A2) / A2;
    r.sigma_cap[i] = sigma_cap[i];
    r.P_CN[i] = residues::fusion_probability(E, r.Ex_VBass, r.x_eff, fusion);
    const auto& T = T_l[i];
    std::array<double, 7> weighted{};
    double total = 0.0;
    for (std::size_t l = 0; l < T.size(); ++l) {
      const double w = (2.0 * static_cast<double>(l) + 1.0) * T[l];
      const SurvivalChannels c = table.at(E, static_cast<int>(l));
      for (std::size_t x = 0; x < 7; ++x) weighted[x] += w * c.W[x];
      total += w;
    }
    const double area = 10.0 * wavelength_area(reaction, Ecm);
    for (std::size_t x = 0; x < 7; ++x) {
      // W is the survival of each channel averaged over waves weighted by (2l+1)T_l.
      r.W[x][i] = total > 0.0 ? weighted[x] / total : 0.0;
      // Because T_l is scaled to sigma_cap, area·total equals sigma_cap, so sigma[x] = sigma_cap ·
      // P_CN · W[x].
      r.sigma[x][i] = area * weighted[x] * r.P_CN[i];
    }
  }
  return r;
}

}  // namespace quenrik4
