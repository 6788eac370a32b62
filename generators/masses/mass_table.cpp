#include "mass_table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <utility>

#include "duflo_zuker.hpp"
#include "nucdata/elements.hpp"

namespace masses {
namespace {

std::string printf_string(const char* format, auto... values) {
  char buffer[256];
  const int n = std::snprintf(buffer, sizeof buffer, format, values...);
  return std::string(buffer, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof buffer) - 1)));
}

struct Spread {
  int count = 0;
  double sum = 0.0, sum2 = 0.0;
  void add(double x) {
    ++count;
    sum += x;
    sum2 += x * x;
  }
  double mean() const { return count ? sum / count : 0.0; }
  double rms() const { return count ? std::sqrt(sum2 / count) : 0.0; }
};

// Misses on the held-out nuclides: all of them, A >= 16 and Z >= 100.
struct HeldOutSpread {
  Spread all, from_A16, from_Z100;
  void add(const Evaluated& e, double miss) {
    all.add(miss);
    if (e.A >= 16) from_A16.add(miss);
    if (e.Z >= 100) from_Z100.add(miss);
  }
  std::string rms_row(const std::string& label) const {
    return printf_string("  %-28s %8.3f %8.3f %8.3f\n", label.c_str(), all.rms(), from_A16.rms(), from_Z100.rms());
  }
};

// Each element's two most neutron-poor and two most neutron-rich evaluated
// isotopes, where it has at least six, so that some are left to learn from.
std::vector<bool> outermost_isotopes(const std::vector<Evaluated>& evaluated) {
  std::map<int, std::vector<std::pair<int, std::size_t>>> by_Z;
  for (std::size_t i = 0; i < evaluated.size(); ++i) by_Z[evaluated[i].Z].push_back({evaluated[i].N(), i});
  std::vector<bool> held_out(evaluated.size(), false);
  for (auto& [Z, isotopes] : by_Z) {
    if (isotopes.size() < 6) continue;
    std::sort(isotopes.begin(), isotopes.end());
    for (std::size_t k : {std::size_t{0}, std::size_t{1}, isotopes.size() - 2, isotopes.size() - 1}) {
      held_out[isotopes[k].second] = true;
    }
  }
  return held_out;
}

}  // namespace

std::vector<Residual> residuals(const std::vector<Evaluated>& evaluated) {
  std::vector<Residual> out;
  out.reserve(evaluated.size());
  for (const auto& e : evaluated) out.push_back({e.Z, e.N(), e.excess - mass_excess(e.Z, e.N())});
  return out;
}

BoundRange bound_range(int Z) {
  int valley = 1;
  double most = -std::numeric_limits<double>::infinity();
  for (int N = 1; N <= kMaxN; ++N) {
    const double per_nucleon = binding_energy(Z, N) / (Z + N);
    if (per_nucleon > most) most = per_nucleon, valley = N;
  }
  BoundRange range{0, kMaxN};
  for (int N = valley + 1; N <= kMaxN; ++N) {
    if (binding_energy(Z, N) - binding_energy(Z, N - 1) <= 0.0) {
      range.N_max = N - 1;
      break;
    }
  }
  for (int N = valley; N >= 0; --N) {
    if (binding_energy(Z, N) - binding_energy(Z - 1, N) <= 0.0) {
      range.N_min = N + 1;
      break;
    }
  }
  return range;
}

std::vector<Record> build_table(const std::vector<Evaluated>& evaluated, const CorrectionSettings& settings) {
  const Correction correction(residuals(evaluated), settings);
  std::map<std::pair<int, int>, Record> table;  // (Z, A)
  auto add = [&](int Z, int N) -> Record& {
    auto [it, fresh] = table.try_emplace({Z, Z + N});
    if (fresh) it->second = {Z + N, Z, mass_excess(Z, N) + correction.at(Z, N), std::nullopt};
    return it->second;
  };
  for (int Z = 1; Z <= kMaxZ; ++Z) {
    const BoundRange range = bound_range(Z);
    for (int N = range.N_min; N <= range.N_max; ++N) add(Z, N);
  }
  // The nuclei of every reference system the program can form for a reaction
  // with Z1 + Z2 <= kMaxZ: each element's reference mass number, and the
  // compound nucleus of every pair of them, whether or not the formula binds it.
  for (int Z1 = nucdata::kFirstElement; Z1 <= nucdata::kLastElement; ++Z1) {
    const int A1 = nucdata::reference_mass_number(Z1);
    add(Z1, A1 - Z1);
    for (int Z2 = Z1; Z2 <= nucdata::kLastElement && Z1 + Z2 <= kMaxZ; ++Z2) {
      add(Z1 + Z2, A1 + nucdata::reference_mass_number(Z2) - (Z1 + Z2));
    }
  }
  for (const auto& e : evaluated) add(e.Z, e.N()).evaluated = e.excess;

  std::vector<Record> records;
  records.reserve(table.size());
  for (auto& [key, record] : table) records.push_back(record);
  return records;
}

std::string format_table(const std::vector<Record>& records) {
  std::string text;
  text.reserve(records.size() * 34);
  for (const auto& r : records) {
    double formula = r.evaluated == 0.0 ? 0.0 : r.formula;
    if (std::abs(formula) < 0.0005) formula = 0.0;  // no "-0.000"
    text += printf_string("%4d %4d %10.3f", r.A, r.Z, formula);
    text += r.evaluated ? printf_string(" %12.6f\n", *r.evaluated == 0.0 ? 0.0 : *r.evaluated) : "          0.0\n";
  }
  return text;
}

std::string held_out_report(const std::vector<Evaluated>& evaluated) {
  const auto residual = residuals(evaluated);
  std::string out = "Formula minus evaluated mass excess, A >= 16, N < 156 (MeV):\n";
  Spread all, precise, parity[2][2];
  for (std::size_t i = 0; i < evaluated.size(); ++i) {
    const auto& e = evaluated[i];
    if (e.A < 16 || e.N() >= 156) continue;
    all.add(residual[i].value);
    if (e.decimals >= 6) precise.add(residual[i].value);
    parity[e.Z % 2][e.N() % 2].add(residual[i].value);
  }
  out += printf_string("  all evaluated:                %5d nuclides  rms %.3f  mean %+.3f\n", all.count, all.rms(),
                       all.mean());
  out += printf_string("  mass given to >= 1e-6 u:      %5d nuclides  rms %.3f  mean %+.3f\n", precise.count,
                       precise.rms(), precise.mean());
  for (int z = 0; z < 2; ++z) {
    for (int n = 0; n < 2; ++n) {
      out += printf_string("  Z %s, N %s:                %5d nuclides  rms %.3f  mean %+.3f\n", z ? "odd " : "even",
                           n ? "odd " : "even", parity[z][n].count, parity[z][n].rms(), parity[z][n].mean());
    }
  }

  const auto held_out = outermost_isotopes(evaluated);
  std::vector<Residual> training;
  for (std::size_t i = 0; i < evaluated.size(); ++i) {
    if (!held_out[i]) training.push_back(residual[i]);
  }
  HeldOutSpread bare;
  for (std::size_t i = 0; i < evaluated.size(); ++i) {
    if (held_out[i]) bare.add(evaluated[i], residual[i].value);
  }
  out += printf_string(
      "\nHeld out: the two most neutron-poor and two most neutron-rich evaluated isotopes of each element with at "
      "least six,\npredicted from the other %zu; rms of evaluated minus predicted (MeV):\n",
      training.size());
  out += printf_string("  %-28s %8s %8s %8s\n", "", "all", "A >= 16", "Z >= 100");
  out += printf_string("  %-28s %8d %8d %8d\n", "nuclides", bare.all.count, bare.from_A16.count, bare.from_Z100.count);
  out += bare.rms_row("bare formula");

  std::vector<CorrectionSettings> candidates;
  for (double length : {1.0, 1.5, 2.0, 3.0}) {
    for (double w0 : {0.1, 0.5}) candidates.push_back({Method::kernel, length, w0});
  }
  for (double length : {2.0, 3.0, 4.0, 5.0}) {
    for (double lambda : {0.003, 0.01, 0.05}) candidates.push_back({Method::rbf, length, lambda});
  }
  for (const auto& settings : candidates) {
    const Correction correction(training, settings);
    HeldOutSpread corrected;
    for (std::size_t i = 0; i < evaluated.size(); ++i) {
      if (held_out[i]) corrected.add(evaluated[i], residual[i].value - correction.at(evaluated[i].Z, evaluated[i].N()));
    }
    const bool chosen = settings.method == kTableCorrection.method && settings.length == kTableCorrection.length &&
                        settings.smoothing == kTableCorrection.smoothing;
    const std::string label =
        printf_string("%s l=%.1f %s=%.3f%s", std::string(method_name(settings.method)).c_str(), settings.length,
                      settings.method == Method::kernel ? "w0" : "lambda", settings.smoothing, chosen ? " *" : "");
    out += corrected.rms_row(label);
  }
  out += "  (* the settings the table is made with)\n";
  return out;
}

}  // namespace masses
