#pragma once

#include <functional>
#include <optional>

// The barrier and the capture pocket of a potential known only by its
// values: both models' potentials go through this one search.
namespace barriers {

// The grid walked from `outer` inward to `inner` in steps of `step` (fm).
// `outer` lies beyond any barrier, where V falls outward; `step` is finer
// than the distance between a barrier and its pocket.
struct SearchRange {
  double inner = 0.0;
  double outer = 0.0;
  double step = 0.0;
};

struct Point {
  double R = 0.0;
  double V = 0.0;
};

struct Extrema {
  std::optional<Point> barrier;   // outermost interior local maximum
  std::optional<Point> pocket;    // the local minimum nearest inside the barrier
  std::optional<Point> shoulder;  // without a maximum: where V falls least steeply
};

// Walks the grid inward until V, having risen, falls (a maximum) and then
// rises again (a minimum); each is then located by Brent's method to
// `tolerance` (fm).
Extrema find_extrema(const std::function<double(double)>& V, const SearchRange& range, double tolerance = 1e-6);

// The minimum of f inside (a, b), given m with f(m) below f(a) and f(b), by
// Brent's method to `tolerance` in x; m itself when it is not below both.
Point brent_minimum(const std::function<double(double)>& f, Point a, Point m, Point b, double tolerance);

// V''(R) by the five-point stencil with spacing delta (fm).
double five_point_curvature(const std::function<double(double)>& V, double R, double delta);

}  // namespace barriers
