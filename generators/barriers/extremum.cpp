#include "extremum.hpp"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_min.h>

#include <cmath>
#include <vector>

#include "owned.hpp"

namespace barriers {

Extrema find_extrema(const std::function<double(double)>& V, const SearchRange& range, double tolerance) {
  const auto n = static_cast<long>(std::ceil((range.outer - range.inner) / range.step));
  std::vector<Point> walk;
  const auto at = [&](long k) -> const Point& {
    while (static_cast<long>(walk.size()) <= k) {
      const long i = static_cast<long>(walk.size());
      const double R = i == n ? range.inner : range.outer - double(i) * range.step;
      walk.push_back({R, V(R)});
    }
    return walk[static_cast<std::size_t>(k)];
  };

  Extrema found;
  long k = 1;
  for (; k < n; ++k) {
    if (at(k).V > at(k - 1).V && at(k).V >= at(k + 1).V) break;
  }
  if (k >= n) {
    // Everything walked falls outward: the shoulder is where it falls least.
    double flattest = -HUGE_VAL;
    for (long i = 1; i < n; ++i) {
      const double slope = (at(i - 1).V - at(i + 1).V) / (at(i - 1).R - at(i + 1).R);
      if (slope > flattest) {
        flattest = slope;
        found.shoulder = at(i);
      }
    }
    return found;
  }
  const auto minus_V = [&V](double R) { return -V(R); };
  const auto flip = [](Point p) { return Point{p.R, -p.V}; };
  const Point top = brent_minimum(minus_V, flip(at(k + 1)), flip(at(k)), flip(at(k - 1)), tolerance);
  found.barrier = Point{top.R, -top.V};

  long j = k + 1;
  for (; j < n; ++j) {
    if (at(j).V < at(j - 1).V && at(j).V <= at(j + 1).V) break;
  }
  if (j < n) found.pocket = brent_minimum(V, at(j + 1), at(j), at(j - 1), tolerance);
  return found;
}

Point brent_minimum(const std::function<double(double)>& f, Point a, Point m, Point b, double tolerance) {
  const auto call = [](double x, void* data) { return (*static_cast<const std::function<double(double)>*>(data))(x); };
  gsl_function F{call, const_cast<std::function<double(double)>*>(&f)};
  // A flat top on the grid (f(m) equal to a neighbour) is left as found.
  if (!(m.V < a.V && m.V < b.V)) return m;
  const generators::Owned<gsl_min_fminimizer, gsl_min_fminimizer_free> brent(
      gsl_min_fminimizer_alloc(gsl_min_fminimizer_brent));
  gsl_min_fminimizer_set_with_values(brent.get(), &F, m.R, m.V, a.R, a.V, b.R, b.V);
  for (int i = 0; i < 200; ++i) {
    if (gsl_min_fminimizer_iterate(brent.get()) != GSL_SUCCESS) break;
    if (gsl_min_test_interval(gsl_min_fminimizer_x_lower(brent.get()), gsl_min_fminimizer_x_upper(brent.get()),
                              tolerance, 0.0) == GSL_SUCCESS) {
      break;
    }
  }
  return {gsl_min_fminimizer_x_minimum(brent.get()), gsl_min_fminimizer_f_minimum(brent.get())};
}

double five_point_curvature(const std::function<double(double)>& V, double R, double delta) {
  return (-V(R + 2.0 * delta) + 16.0 * V(R + delta) - 30.0 * V(R) + 16.0 * V(R - delta) - V(R - 2.0 * delta)) /
         (12.0 * delta * delta);
}

}  // namespace barriers
