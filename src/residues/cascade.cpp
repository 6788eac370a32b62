#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "quenrik4/residues.hpp"
#include "residues/internal.hpp"

namespace quenrik4 {

namespace {

using residues::LevelDensityTerms;

constexpr int kNeutrons = 7;         // nuclei k = 0..6 decay; the seventh neutron ends the chain
constexpr std::size_t kChannels = 9;  // x = 0..6, more than six, fission
constexpr std::size_t kMore = 7, kFission = 8;
// Beyond this energy 1 - T_f(eps) is below 1e-17: the fission integral is the
// level density's own integral there.
constexpr double kTransmissionTail = 39.2 * residues::kFissionCurvature / (2.0 * std::numbers::pi);

std::string nucleus_text(int A, int Z) { return "A=" + std::to_string(A) + " Z=" + std::to_string(Z); }

// One nucleus of the chain with what does not depend on the spin.
struct Member {
  int A = 0, Z = 0;
  double Sn = 0.0;
  const WmmNucleus* wmm = nullptr;
  double rotation = 0.0;                 // MeV
  std::vector<LevelDensityTerms> gs;     // at each grid energy
  std::vector<LevelDensityTerms> sd;     // the saddle's, at each grid energy
  std::vector<double> static_barrier;    // B_f(E, 0) at each grid energy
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
    const double delta = residues::pairing_shift(n.A, n.Z);
    const double a = residues::level_density_parameter(n.A);
    n.gs.resize(points_);
    for (std::size_t i = 0; i < points_; ++i) {
      n.gs[i] = residues::level_density_terms(static_cast<double>(i) * h_ - delta, a, n.A);
    }
    if (n.wmm == nullptr) continue;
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
  for (double eps = 0.0; eps <= kTransmissionTail + h_; eps += h_) opaque.push_back(1.0 - residues::fission_transmission(eps));
  opaque.front() = 0.5 * opaque.front();  // the trapezoid's end weight at eps = 0

  table_.assign(static_cast<std::size_t>(Jmax + 1) * points_ * kChannels, 0.0);
  const std::size_t N = points_;
  std::vector<double> S_daughter(N * kChannels), S(N * kChannels);
  std::vector<double> rho(N), f(N * kChannels), F(N * kChannels), G(N * kChannels), F1(N), G1(N), rho_sd(N), saddle_flux(N);
  for (int J = 0; J <= Jmax; ++J) {
    const double spin = J;
    // Past the last nucleus every population is "more than six".
    for (std::size_t i = 0; i < N; ++i) {
      std::fill_n(S_daughter.begin() + static_cast<std::ptrdiff_t>(i * kChannels), kChannels, 0.0);
      S_daughter[i * kChannels + kMore] = 1.0;
    }
    for (int k = kNeutrons - 1; k >= 0; --k) {
      const Member& n = chain.members[static_cast<std::size_t>(k)];
      const Member& d = chain.members[static_cast<std::size_t>(k + 1)];
      // Integrals over the daughter's energy U of rho and U rho, and of the
      // same times S. Below its S_n the daughter is a residue: that part is
      // integrated from rho alone, and S is carried down from the first
      // point above S_n, so that no integral crosses the step of S there.
      const double Sn_d = k + 1 < kNeutrons ? d.Sn : INFINITY;
      std::size_t first_above = N;
      for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<double>(i) * h_ >= Sn_d) {
          first_above = i;
          break;
        }
      }
      for (std::size_t i = 0; i < N; ++i) {
        rho[i] = d.gs[i].at(spin);
        const double* from = &S_daughter[std::max(i, first_above < N ? first_above : i) * kChannels];
        for (std::size_t x = 0; x < kChannels; ++x) f[i * kChannels + x] = rho[i] * from[x];
      }
      F1[0] = G1[0] = 0.0;
      std::fill_n(F.begin(), kChannels, 0.0);
      std::fill_n(G.begin(), kChannels, 0.0);
      for (std::size_t i = 1; i < N; ++i) {
        const double u0 = static_cast<double>(i - 1) * h_, u1 = static_cast<double>(i) * h_;
        F1[i] = F1[i - 1] + 0.5 * h_ * (rho[i - 1] + rho[i]);
        G1[i] = G1[i - 1] + 0.5 * h_ * (u0 * rho[i - 1] + u1 * rho[i]);
        for (std::size_t x = 0; x < kChannels; ++x) {
          const double f0 = f[(i - 1) * kChannels + x], f1 = f[i * kChannels + x];
          F[i * kChannels + x] = F[(i - 1) * kChannels + x] + 0.5 * h_ * (f0 + f1);
          G[i * kChannels + x] = G[(i - 1) * kChannels + x] + 0.5 * h_ * (u0 * f0 + u1 * f1);
        }
      }
      // int_0^u g and int_0^u U g of a sampled g (stride apart), linear in the last piece.
      const auto up_to = [&](const double* Fs, const double* Gs, const double* g, std::size_t stride, double u) {
        const Position at = position(u, h_, N - 1);
        const double um = static_cast<double>(at.m) * h_, du = u - um;
        const double g0 = g[at.m * stride], g1 = g[(at.m + 1) * stride];
        const double gu = g0 + at.theta * (g1 - g0);
        return std::pair{Fs[at.m * stride] + 0.5 * du * (g0 + gu), Gs[at.m * stride] + 0.5 * du * (um * g0 + u * gu)};
      };
      // The saddle's flux int_0^T rho_sd(T - eps) T_f(eps) d eps at T = i h.
      for (std::size_t i = 0; i < N; ++i) rho_sd[i] = n.sd[i].at(spin);
      double prefix = 0.0;
      for (std::size_t m = 0; m < N; ++m) {
        if (m > 0) prefix += 0.5 * h_ * (rho_sd[m - 1] + rho_sd[m]);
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
        if (E < n.Sn) {
          out[static_cast<std::size_t>(k)] = 1.0;
          continue;
        }
        // Neutron: int_0^T (T - U) rho_d(U) S(U) dU.
        const double T = E - n.Sn;
        const auto [FT, GT] = up_to(F1.data(), G1.data(), rho.data(), 1, T);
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
          const double below = std::min(T, Sn_d);
          const auto [Fb, Gb] = up_to(F1.data(), G1.data(), rho.data(), 1, below);
          out[static_cast<std::size_t>(k + 1)] += pn * (T * Fb - Gb) / norm;
          if (T > Sn_d) {
            for (std::size_t x = 0; x < kChannels; ++x) {
              const auto [Fu, Gu] = up_to(&F[x], &G[x], &f[x], kChannels, T);
              const auto [Fl, Gl] = up_to(&F[x], &G[x], &f[x], kChannels, Sn_d);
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
  if (J < 0 || J > Jmax_) throw CaptureError("spin " + std::to_string(J) + " outside the survival table's 0.." +
                                             std::to_string(Jmax_));
  SurvivalChannels c;
  if (!(E > 0.0)) {
    c.W[0] = 1.0;
    return c;
  }
  const double last = static_cast<double>(points_ - 1) * h_;
  if (E > last * (1.0 + 1e-12)) throw CaptureError("excitation energy beyond the survival table's " + std::to_string(last) + " MeV");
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
