#include "correction.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "owned.hpp"

namespace masses {
namespace {

double weight(double dZ, double dN, double length) { return std::exp(-(dZ * dZ + dN * dN) / (2.0 * length * length)); }

// The coefficients c of the basis functions: (K + lambda I) c = r.
std::vector<double> basis_coefficients(const std::vector<Residual>& residuals, const CorrectionSettings& s) {
  const std::size_t n = residuals.size();
  if (n == 0) return {};
  const generators::Owned<gsl_matrix, gsl_matrix_free> K(gsl_matrix_alloc(n, n));
  const generators::Owned<gsl_vector, gsl_vector_free> c(gsl_vector_alloc(n));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      const auto& a = residuals[i];
      const auto& b = residuals[j];
      const double k = weight(a.Z - b.Z, a.N - b.N, s.length) + (i == j ? s.smoothing : 0.0);
      gsl_matrix_set(K.get(), i, j, k);
      gsl_matrix_set(K.get(), j, i, k);
    }
    gsl_vector_set(c.get(), i, residuals[i].value);
  }
  // With lambda > 0 the matrix is positive definite unless two residuals
  // share a nuclide; GSL's default handler would abort on that.
  gsl_error_handler_t* const handler = gsl_set_error_handler_off();
  const bool solved =
      gsl_linalg_cholesky_decomp1(K.get()) == GSL_SUCCESS && gsl_linalg_cholesky_svx(K.get(), c.get()) == GSL_SUCCESS;
  gsl_set_error_handler(handler);
  if (!solved) throw std::runtime_error("residual correction: the system of the basis functions is singular");
  return std::vector<double>(c->data, c->data + n);
}

}  // namespace

std::string_view method_name(Method method) { return method == Method::kernel ? "kernel" : "rbf"; }

Correction::Correction(const std::vector<Residual>& residuals, const CorrectionSettings& settings)
    : settings_(settings), reach_(static_cast<int>(std::floor(kReach * settings.length))) {
  if (!(settings.length > 0.0) || !(settings.smoothing > 0.0)) {
    throw std::invalid_argument("residual correction: the length and the smoothing must be positive");
  }
  std::vector<double> values;
  if (settings.method == Method::rbf) values = basis_coefficients(residuals, settings);
  for (std::size_t i = 0; i < residuals.size(); ++i) {
    const auto& r = residuals[i];
    if (r.Z < 0) continue;
    if (by_Z_.size() <= static_cast<std::size_t>(r.Z)) by_Z_.resize(r.Z + 1);
    by_Z_[r.Z].push_back({r.Z, r.N, values.empty() ? r.value : values[i]});
  }
  for (auto& row : by_Z_) std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.N < b.N; });
}

std::vector<Correction::Node> Correction::near(int Z, int N) const {
  std::vector<Node> out;
  const double reach2 = kReach * settings_.length * kReach * settings_.length;
  for (int z = std::max(0, Z - reach_); z <= Z + reach_ && z < static_cast<int>(by_Z_.size()); ++z) {
    const auto& row = by_Z_[z];
    auto it = std::lower_bound(row.begin(), row.end(), N - reach_, [](const auto& r, int n) { return r.N < n; });
    for (; it != row.end() && it->N <= N + reach_; ++it) {
      const double dZ = z - Z, dN = it->N - N;
      if (dZ * dZ + dN * dN <= reach2) out.push_back(*it);
    }
  }
  return out;
}

double Correction::at(int Z, int N) const {
  double weights = 0.0, sum = 0.0;
  for (const auto& node : near(Z, N)) {
    const double w = weight(node.Z - Z, node.N - N, settings_.length);
    weights += w;
    sum += w * node.value;
  }
  return settings_.method == Method::kernel ? sum / (settings_.smoothing + weights) : sum;
}

}  // namespace masses
