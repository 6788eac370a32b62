// Corrections to the mass formula from the residuals (evaluated minus
// formula) of evaluated nuclides near on the chart, weighted by their
// distance d in (Z, N) and fading to no correction far from any of them.
#pragma once

#include <string_view>
#include <vector>

namespace masses {

struct Residual {
  int Z = 0;
  int N = 0;
  double value = 0.0;  // MeV
};

enum class Method {
  // Kernel smoothing: sum w_i r_i / (w0 + sum w_i), w_i = exp(-d^2 / 2l^2);
  // w0, the weight of the bare formula, makes the correction fade.
  kernel,
  // Radial-basis-function interpolation with Gaussian basis functions
  // exp(-d^2 / 2l^2) centred on every evaluated nuclide and a smoothing term
  // lambda on the diagonal of the system for their coefficients (the
  // prediction of a Gaussian process of zero mean): the residuals are fitted
  // and the correction falls to zero away from them.
  rbf,
};

struct CorrectionSettings {
  Method method = Method::rbf;
  double length = 1.0;     // l, in units of one step in Z or N
  double smoothing = 0.1;  // w0 for the kernel, lambda for the basis functions
};

std::string_view method_name(Method method);

class Correction {
 public:
  Correction(const std::vector<Residual>& residuals, const CorrectionSettings& settings);

  // The correction (MeV) to add to the formula's mass excess at (Z, N).
  double at(int Z, int N) const;

  // Only residuals within kReach l of (Z, N) count: the others weigh less
  // than 1e-8 of the nearest.
  static constexpr double kReach = 6.1;

 private:
  // A residual, or for the basis functions its coefficient.
  struct Node {
    int Z, N;
    double value;
  };
  std::vector<Node> near(int Z, int N) const;

  CorrectionSettings settings_;
  int reach_;
  std::vector<std::vector<Node>> by_Z_;  // index Z, each sorted by N
};

}  // namespace masses
