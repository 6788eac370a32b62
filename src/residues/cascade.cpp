#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "quenrik4/residues.hpp"
#include "residues/internal.hpp"

namespace quenrik4 {

namespace {

using residues::LevelDensityTerms;

constexpr int kNeutrons = 7;          // nuclei k = 0..6 decay; the seventh neutron ends the chain
constexpr std::size_t kChannels = 9;  // x = 0..6, more than six, fission
constexpr std::size_t kMore = 7, kFission = 8;
// Beyond this energy 1 - T_f(eps) is below 1e-10, and the flux, at least half
// the level density's integral (T_f >= 1/2), misses less than 2e-10 of itself
// when the correction stops there.
constexpr double kTransmissionTail = 23.1 * residues::kFissionCurvature / (2.0 * std::numbers::pi);

std::string nucleus_text(int A, int Z) { return "A=" + std::to_string(A) + " Z=" + std::to_string(Z); }

// Four-point Gauss-Legendre on [-1, 1].
constexpr std::array<double, 4> kGaussNodes{-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                                            0.8611363115940526};
constexpr std::array<double, 4> kGaussWeights{0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                                              0.3478548451374538};

// A quadrature node of a level density's integral over a piece of the grid:
// the density's spin-free terms there, its weight times the hat function of
// each end of the grid's interval (S is linear between grid points), and U.
struct Node {
  LevelDensityTerms terms;
  double w0, w1, U;
};
using Piece = std::array<Node, 4>;

// Nodes of int rho(U) phi(U) dU over [left, left + width], phi the hats of
// [left, left + h]. The density starts at U = onset with a square root in
// its exponent, so that a rule in U converges slowly near it; in s, U =
// onset + s^2, the integrand is smooth.
Piece piece_nodes(double left, double width, double h, double onset, double a, double A) {
  Piece nodes{};
  const double lo = std::max(left, onset), hi = left + width;
  if (!(hi > lo)) {
    nodes.fill({{-INFINITY, 0.0}, 0.0, 0.0, left});
    return nodes;
  }
  const double s0 = std::sqrt(lo - onset), s1 = std::sqrt(hi - onset);
  for (std::size_t j = 0; j < nodes.size(); ++j) {
    const double s = 0.5 * (s0 + s1) + 0.5 * (s1 - s0) * kGaussNodes[j];
    const double U = onset + s * s;
    const double w = (s1 - s0) * kGaussWeights[j] * s;
    const double up = (U - left) / h;
    nodes[j] = {residues::level_density_terms(U - onset, a, A), w * (1.0 - up), w * up, U};
  }
  return nodes;
}

// int rho phi_0, int rho phi_1, int U rho phi_0, int U rho phi_1 over a piece, at one spin.
struct Moments {
  double r0 = 0.0, r1 = 0.0, u0 = 0.0, u1 = 0.0;
};

Moments moments(const Piece& nodes, double spin) {
  Moments m;
  for (const Node& n : nodes) {
    const double r = n.terms.at(spin);
    m.r0 += r * n.w0, m.r1 += r * n.w1, m.u0 += r * n.U * n.w0, m.u1 += r * n.U * n.w1;
  }
  return m;
}

// One nucleus of the chain with what does not depend on the spin.
struct Member {
  int A = 0, Z = 0;
  double Sn = 0.0;
  double delta = 0.0;  // pairing shift, MeV
  const WmmNucleus* wmm = nullptr;
  double rotation = 0.0;               // MeV
  std::vector<LevelDensityTerms> sd;   // the saddle's, at each grid energy
  std::vector<double> static_barrier;  // B_f(E, 0) at each grid energy
  // As a daughter: the nodes of each grid interval, and of each interval's
  // first partial_width, where its mother's T = E - S_n ends between points.
  std::vector<Piece> full, partial;
  double partial_width = 0.0;
  std::vector<Piece> saddle;  // as a mother: the saddle's nodes of each interval
};

// The value at T of a function sampled at i h, i = 0..; the grid's first
// point below T, and how far past it.
struct Position {
  std::size_t m;
  double theta;
};

Position position(double T, double h, std::size_t last) {
  const double x = T / h;
  auto m = static_cast<std::size_t>(x);
  if (m >= last) return {last - 1, 1.0};
  return {m, x - static_cast<double>(m)};
}

// The lowest energy above S_n at which the saddle has a level to pass over
// at spin J. Where it lies above S_n (a barrier above the neutron's binding),
// p_n falls from 1 to Gamma_n/Gamma_f within a few keV there: S steps.
double fission_onset(const Member& n, double J, const SurvivalParameters& p) {
  const auto over_saddle = [&](double E) {
    return E - residues::fission_barrier(*n.wmm, E, J, p) - std::max(n.delta, 0.0);
  };
  if (over_saddle(n.Sn) > 0.0) return n.Sn;
  double lo = n.Sn, hi = n.Sn + 1.0;
  while (!(over_saddle(hi) > 0.0)) {
    lo = hi, hi += 1.0;
    if (hi > n.Sn + 1000.0) return INFINITY;
  }
  for (int i = 0; i < 60; ++i) (over_saddle(0.5 * (lo + hi)) > 0.0 ? hi : lo) = 0.5 * (lo + hi);  // E - B_f(E) rises
  return hi;
}

}  // namespace

struct SurvivalTable::Chain {
  std::vector<Member> members;  // k = 0..7; the last one only as a daughter
};

SurvivalTable::SurvivalTable(int A, int Z, double Emax, int Jmax, const WmmTables& tables, const MassTable& masses,
                             const SurvivalParameters& p)
    : A_(A), Z_(Z), Jmax_(Jmax) {
  if (!(p.step > 0.0) || !(p.step <= 1.0)) throw CaptureError("the cascade's energy step must be in (0, 1] MeV");
  if (!(Emax >= 0.0) || !(Emax <= 1000.0)) throw CaptureError("the cascade's highest energy must be in [0, 1000] MeV");
  if (Jmax < 0 || Jmax > 2000) throw CaptureError("the cascade's highest spin must be in 0..2000");
  if (!(p.saddle_level_density_ratio > 0.0) || !(p.damping_scale > 0.0) || !(p.damping_shape > -1.0)) {
    throw CaptureError("the saddle's level density ratio and the damping energy must be positive");
  }
  const auto intervals = static_cast<std::size_t>(std::max(1.0, std::ceil(Emax / p.step - 1e-9)));
  h_ = Emax > 0.0 ? Emax / static_cast<double>(intervals) : p.step;
  points_ = intervals + 1;

  if (tables.find(A, Z) == nullptr) {
    throw CaptureError("the compound nucleus " + nucleus_text(A, Z) + " is outside the fission-barrier tables (" +
                       tables.range(Z) + ")");
  }
  Chain chain;
  chain.members.resize(kNeutrons + 1);
  for (int k = 0; k <= kNeutrons; ++k) {
    Member& n = chain.members[static_cast<std::size_t>(k)];
    n.A = A - k, n.Z = Z;
    if (k == kNeutrons) break;
    n.wmm = tables.find(n.A, Z);
    if (n.wmm == nullptr) {
      throw CaptureError("the neutron chain of " + nucleus_text(A, Z) + " reaches " + nucleus_text(n.A, Z) +
                         ", outside the fission-barrier tables (" + tables.range(Z) + ")");
    }
    n.rotation = residues::rotational_coefficient(*n.wmm);
  }
  // Masses only once the whole chain is known to be in the tables.
  for (int k = 0; k < kNeutrons; ++k) {
    Member& n = chain.members[static_cast<std::size_t>(k)];
    n.Sn = residues::neutron_separation(masses, n.A, Z);
    Sn_.push_back(n.Sn);
  }
  for (auto& n : chain.members) {
    const double delta = n.delta = residues::pairing_shift(n.A, n.Z);
    const double a = residues::level_density_parameter(n.A);
    if (&n != &chain.members.front()) {
      const Member& mother = *(&n - 1);
      const double x = -mother.Sn / h_;
      n.partial_width = (x - std::floor(x)) * h_;
      for (std::size_t m = 0; m + 1 < points_; ++m) {
        const double left = static_cast<double>(m) * h_;
        n.full.push_back(piece_nodes(left, h_, h_, delta, a, n.A));
        n.partial.push_back(piece_nodes(left, n.partial_width, h_, delta, a, n.A));
      }
    }
    if (n.wmm == nullptr) continue;
    for (std::size_t m = 0; m + 1 < points_; ++m) {
      n.saddle.push_back(
          piece_nodes(static_cast<double>(m) * h_, h_, h_, delta, p.saddle_level_density_ratio * a, n.A));
    }
    n.sd.resize(points_);
    n.static_barrier.resize(points_);
    for (std::size_t i = 0; i < points_; ++i) {
      const double E = static_cast<double>(i) * h_;
      n.sd[i] = residues::level_density_terms(E - delta, p.saddle_level_density_ratio * a, n.A);
      n.static_barrier[i] = residues::fission_barrier(*n.wmm, E, 0.0, p);
    }
  }

  // 1 - T_f on the grid, as far as it counts.
  std::vector<double> opaque;
  for (double eps = 0.0; eps <= kTransmissionTail + h_; eps += h_)
    opaque.push_back(1.0 - residues::fission_transmission(eps));
  opaque.front() = 0.5 * opaque.front();  // the trapezoid's end weight at eps = 0

  table_.assign(static_cast<std::size_t>(Jmax + 1) * points_ * kChannels, 0.0);
  const std::size_t N = points_;
  std::vector<double> S_daughter(N * kChannels), S(N * kChannels);
  std::vector<Moments> interval(N - 1);
  std::vector<double> F(N * kChannels), Fm(N * kChannels), Gm(N * kChannels), G(N * kChannels), F1(N), G1(N), rho_sd(N),
      saddle_flux(N);
  for (int J = 0; J <= Jmax; ++J) {
    const double spin = J;
    // Per nucleus at this spin: its saddle's onset, and the lowest energy at
    // which it decays, above its S_n once the daughter has a level to receive
    // the neutron or the saddle one to pass over. Below that it is a residue,
    // and its S steps there.
    std::array<double, kNeutrons> onset{}, threshold{};
    for (std::size_t k = 0; k < onset.size(); ++k) {
      const Member& n = chain.members[k];
      onset[k] = fission_onset(n, spin, p);
      threshold[k] = std::min(n.Sn + std::max(chain.members[k + 1].delta, 0.0), onset[k]);
    }
    // Past the last nucleus every population is "more than six".
    for (std::size_t i = 0; i < N; ++i) {
      std::fill_n(S_daughter.begin() + static_cast<std::ptrdiff_t>(i * kChannels), kChannels, 0.0);
      S_daughter[i * kChannels + kMore] = 1.0;
    }
    for (int k = kNeutrons - 1; k >= 0; --k) {
      const Member& n = chain.members[static_cast<std::size_t>(k)];
      const Member& d = chain.members[static_cast<std::size_t>(k + 1)];
      // Integrals over the daughter's energy U of rho and U rho, and of the
      // same times S, S linear between grid points and rho integrated by its
      // own nodes. Below its decay threshold the daughter is a residue, and
      // that part is integrated from rho alone; its S steps there and, where
      // its saddle opens only above that, at the saddle's onset. The integrals
      // run in pieces between the steps, each piece's S carried to its ends
      // from its own first and last grid points, so that none crosses a step.
      const double top = static_cast<double>(N - 1) * h_;
      const auto daughter = static_cast<std::size_t>(k + 1);
      const double daughter_threshold = daughter < threshold.size() ? threshold[daughter] : INFINITY;
      const double daughter_fission = daughter < onset.size() ? onset[daughter] : INFINITY;
      // The first grid point at or above E (N - 1 past the grid's end).
      const auto first_at = [&](double E) {
        return E <= top ? static_cast<std::size_t>(std::max(std::ceil(E / h_ - 1e-12), 0.0)) : N - 1;
      };
      const std::size_t first_middle = first_at(daughter_threshold), first_upper = first_at(daughter_fission);
      const std::size_t last_middle = std::max(first_upper > 0 ? first_upper - 1 : 0, first_middle);
      const auto middle = [&](std::size_t i) {
        return &S_daughter[std::min(std::max(i, first_middle), last_middle) * kChannels];
      };
      const auto upper = [&](std::size_t i) { return &S_daughter[std::max(i, first_upper) * kChannels]; };
      for (std::size_t m = 0; m + 1 < N; ++m) interval[m] = moments(d.full[m], spin);
      F1[0] = G1[0] = 0.0;
      std::fill_n(F.begin(), kChannels, 0.0);
      std::fill_n(G.begin(), kChannels, 0.0);
      std::fill_n(Fm.begin(), kChannels, 0.0);
      std::fill_n(Gm.begin(), kChannels, 0.0);
      for (std::size_t i = 1; i < N; ++i) {
        const Moments& q = interval[i - 1];
        F1[i] = F1[i - 1] + (q.r0 + q.r1);
        G1[i] = G1[i - 1] + (q.u0 + q.u1);
        const double *s0 = upper(i - 1), *s1 = upper(i), *m0 = middle(i - 1), *m1 = middle(i);
        for (std::size_t x = 0; x < kChannels; ++x) {
          const std::size_t at = i * kChannels + x, before = at - kChannels;
          F[at] = F[before] + (q.r0 * s0[x] + q.r1 * s1[x]);
          G[at] = G[before] + (q.u0 * s0[x] + q.u1 * s1[x]);
          Fm[at] = Fm[before] + (q.r0 * m0[x] + q.r1 * m1[x]);
          Gm[at] = Gm[before] + (q.u0 * m0[x] + q.u1 * m1[x]);
        }
      }
      // Up to u: the grid's point below u and the moments of the piece past it.
      struct Upto {
        std::size_t m;
        Moments piece;
      };
      const auto up_to = [&](double u) {
        const Position at = position(u, h_, N - 1);
        const double width = u - static_cast<double>(at.m) * h_;
        if (std::abs(width - d.partial_width) <= 1e-9 * h_) return Upto{at.m, moments(d.partial[at.m], spin)};
        if (width >= h_) return Upto{at.m, interval[at.m]};
        return Upto{at.m, moments(piece_nodes(static_cast<double>(at.m) * h_, width, h_, d.delta,
                                              residues::level_density_parameter(d.A), d.A),
                                  spin)};
      };
      const auto density = [&](const Upto& u) {
        return std::pair{F1[u.m] + (u.piece.r0 + u.piece.r1), G1[u.m] + (u.piece.u0 + u.piece.u1)};
      };
      // int_0^u rho S and int_0^u U rho S of one piece's S (its running sums and carried values).
      const auto channel = [&](const Upto& u, std::size_t x, const std::vector<double>& Fs,
                               const std::vector<double>& Gs, const auto& carried) {
        const double s0 = carried(u.m)[x], s1 = carried(u.m + 1)[x];
        return std::pair{Fs[u.m * kChannels + x] + (u.piece.r0 * s0 + u.piece.r1 * s1),
                         Gs[u.m * kChannels + x] + (u.piece.u0 * s0 + u.piece.u1 * s1)};
      };
      const Upto to_threshold = up_to(std::min(daughter_threshold, top));
      const Upto to_fission = up_to(std::min(daughter_fission, top));
      // The saddle's flux int_0^T rho_sd(T - eps) T_f(eps) d eps at T = i h.
      for (std::size_t i = 0; i < N; ++i) rho_sd[i] = n.sd[i].at(spin);
      double prefix = 0.0;
      for (std::size_t m = 0; m < N; ++m) {
        if (m > 0) {
          const Moments q = moments(n.saddle[m - 1], spin);
          prefix += q.r0 + q.r1;
        }
        if (m == 0) {
          saddle_flux[0] = 0.0;
          continue;
        }
        // sum_j rho_sd(T - eps_j) (1 - T_f(eps_j)), the trapezoid's half weight
        // at eps = T; four running sums so that the additions overlap.
        const std::size_t whole = std::min(m, opaque.size());
        double t[4] = {0.0, 0.0, 0.0, 0.0};
        std::size_t j = 0;
        for (; j + 4 <= whole; j += 4) {
          for (std::size_t q = 0; q < 4; ++q) t[q] += rho_sd[m - j - q] * opaque[j + q];
        }
        for (; j < whole; ++j) t[0] += rho_sd[m - j] * opaque[j];
        if (m < opaque.size()) t[0] += 0.5 * rho_sd[0] * opaque[m];
        saddle_flux[m] = std::max(prefix - h_ * ((t[0] + t[1]) + (t[2] + t[3])), 0.0);
      }
      const double prefactor = residues::neutron_prefactor(n.A);
      const double rotation = n.rotation * spin * (spin + 1.0);
      for (std::size_t i = 0; i < N; ++i) {
        double* out = &S[i * kChannels];
        std::fill_n(out, kChannels, 0.0);
        const double E = static_cast<double>(i) * h_;
        if (E < threshold[static_cast<std::size_t>(k)]) {
          out[static_cast<std::size_t>(k)] = 1.0;
          continue;
        }
        // Neutron: int_0^T (T - U) rho_d(U) S(U) dU.
        const double T = E - n.Sn;
        const Upto to_T = up_to(T);
        const auto [FT, GT] = density(to_T);
        const double norm = T * FT - GT;
        // Fission: the saddle's flux at E - B_f, log-linear between the grid's points.
        const double Tf = E - (n.static_barrier[i] - rotation);
        double fission = 0.0;
        if (Tf > 0.0) {
          const Position at = position(Tf, h_, N - 1);
          const double lo = saddle_flux[at.m], hi = saddle_flux[at.m + 1];
          fission = lo > 0.0 && hi > 0.0 ? std::exp((1.0 - at.theta) * std::log(lo) + at.theta * std::log(hi))
                                         : lo + at.theta * (hi - lo);
        }
        const double Gn = prefactor * norm, Gf = fission / (2.0 * std::numbers::pi);
        if (!(Gn + Gf > 0.0)) {
          out[static_cast<std::size_t>(k)] = 1.0;
          continue;
        }
        const double pn = Gn / (Gn + Gf);
        out[kFission] = 1.0 - pn;
        if (norm > 0.0) {
          const auto [Fb, Gb] = density(T < daughter_threshold ? to_T : to_threshold);
          out[static_cast<std::size_t>(k + 1)] += pn * (T * Fb - Gb) / norm;
          if (T > daughter_threshold && daughter_fission > daughter_threshold) {
            const Upto& end = T < daughter_fission ? to_T : to_fission;
            for (std::size_t x = 0; x < kChannels; ++x) {
              const auto [Fu, Gu] = channel(end, x, Fm, Gm, middle);
              const auto [Fl, Gl] = channel(to_threshold, x, Fm, Gm, middle);
              out[x] += pn * (T * (Fu - Fl) - (Gu - Gl)) / norm;
            }
          }
          if (T > daughter_fission) {
            for (std::size_t x = 0; x < kChannels; ++x) {
              const auto [Fu, Gu] = channel(to_T, x, F, G, upper);
              const auto [Fl, Gl] = channel(to_fission, x, F, G, upper);
              out[x] += pn * (T * (Fu - Fl) - (Gu - Gl)) / norm;
            }
          }
        }
      }
      std::swap(S, S_daughter);
    }
    std::copy(S_daughter.begin(), S_daughter.end(),
              table_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(J) * N * kChannels));
  }
}

SurvivalChannels SurvivalTable::at(double E, int J) const {
  if (J < 0 || J > Jmax_)
    throw CaptureError("spin " + std::to_string(J) + " outside the survival table's 0.." + std::to_string(Jmax_));
  SurvivalChannels c;
  if (!(E > 0.0)) {
    c.W[0] = 1.0;
    return c;
  }
  const double last = static_cast<double>(points_ - 1) * h_;
  if (E > last * (1.0 + 1e-12))
    throw CaptureError("excitation energy beyond the survival table's " + std::to_string(last) + " MeV");
  const Position at = position(std::min(E, last), h_, points_ - 1);
  const double* lo = &table_[(static_cast<std::size_t>(J) * points_ + at.m) * kChannels];
  const double* hi = lo + kChannels;
  const auto value = [&](std::size_t x) { return lo[x] + at.theta * (hi[x] - lo[x]); };
  for (std::size_t x = 0; x < 7; ++x) c.W[x] = value(x);
  c.W_gt6 = value(kMore);
  c.W_fis = value(kFission);
  return c;
}

SurvivalResult survival(int A, int Z, double Estar, int J, const WmmTables& tables, const MassTable& masses,
                        const SurvivalParameters& p) {
  if (!std::isfinite(Estar)) throw CaptureError("the excitation energy must be a finite number of MeV");
  if (J < 0) throw CaptureError("the spin must not be negative");
  SurvivalResult r;
  r.A = A, r.Z = Z, r.Estar = Estar, r.J = J;
  // The table of this spin alone, its grid ending at E* so that no interpolation enters.
  const SurvivalTable table(A, Z, std::max(Estar, 0.0), J, tables, masses, p);
  r.channels = table.at(Estar, J);
  double E = Estar;
  for (int k = 0; k < kNeutrons; ++k) {
    DecayStep s;
    s.A = A - k, s.Z = Z, s.E = E, s.Sn = table.separation_energies()[static_cast<std::size_t>(k)];
    s.Bf = residues::fission_barrier(*tables.find(s.A, Z), E, J, p);
    if (E >= s.Sn) {
      s.Gamma_n = residues::neutron_width(s.A, Z, E, J, s.Sn);
      s.Gamma_f = residues::fission_width(s.A, Z, E, J, s.Bf, p);
      s.mean_neutron_energy = residues::mean_neutron_energy(s.A, Z, E, J, s.Sn);
    }
    r.steps.push_back(s);
    if (E < s.Sn) break;
    E -= s.Sn + s.mean_neutron_energy;
  }
  return r;
}

}  // namespace quenrik4
