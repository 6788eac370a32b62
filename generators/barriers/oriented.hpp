#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deformation.hpp"
#include "frozen_density.hpp"
#include "model.hpp"

// Barriers of deformed nuclei at each orientation of their axes, on top of
// the spherical frozen-density potential:
//   V(R; c1, c2) = V_N(R - dR1(c1) - dR2(c2)) + V_C(R) + dV_C,1(R; c1) + dV_C,2(R; c2)
// V_N is the nuclear part of the spherical potential, shifted along the line
// of centres by each surface's displacement; V_C the exact Coulomb term of
// the spherical proton densities; dV_C,i the multipoles of nucleus i's
// deformed charge acting on the other's charge.
namespace barriers {

// One orientation: the cosines of both axes to the line of centres and the
// weight of the node in int_0^1 dc1 int_0^1 dc2.
struct OrientationNode {
  double c1 = 1.0;
  double c2 = 1.0;
  double weight = 1.0;
};

// n Gauss-Legendre nodes on [0, 1] for each deformed nucleus, the single
// node c = 1 (weight 1) for a spherical one; c1 varies slowest.
std::vector<OrientationNode> orientation_nodes(const Deformation& d1, const Deformation& d2, int n);

class OutsideTable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// f at lo, lo + step, ..., hi, interpolated by a natural cubic spline.
class Tabulated {
 public:
  Tabulated(const std::function<double(double)>& f, double lo, double hi, double step);
  ~Tabulated();
  Tabulated(const Tabulated&) = delete;
  Tabulated& operator=(const Tabulated&) = delete;
  // Throws OutsideTable beyond [lo, hi].
  double operator()(double x) const;

 private:
  std::vector<double> x_, y_;
  struct Spline;
  std::unique_ptr<Spline> spline_;
};

// A nucleus as the orientation average sees it.
struct OrientedNucleus {
  double Z = 0.0;
  double R = 0.0;  // equivalent sharp radius of its matter, sqrt(5/3 <r^2>) (fm)
  Deformation shape;
  ChargeMultipoles charge;  // of its charge spread over R_C = sqrt(5/3 <r^2>_p)
};

class OrientedPotential : public ReactionPotential {
 public:
  // `spherical` is the search range of the spherical potential; each
  // orientation searches it shifted by dR1 + dR2.
  OrientedPotential(std::function<double(double)> nuclear, std::function<double(double)> coulomb,
                    const OrientedNucleus& n1, const OrientedNucleus& n2, const SearchRange& spherical,
                    const OrientationNode& node);
  double operator()(double R) const override;
  SearchRange search_range() const override;
  std::string describe() const override;

 private:
  std::function<double(double)> nuclear_, coulomb_;
  OrientedNucleus n1_, n2_;
  SearchRange spherical_;
  OrientationNode node_;
  double shift_;  // dR1(c1) + dR2(c2) (fm)
};

// The barrier of one orientation; the fields of what it lacks are NaN.
struct OrientedParameters {
  OrientationNode node;
  double R0, B0, hw0, R_pocket, V_pocket;
  std::string problem;  // empty when both the barrier and the pocket exist
  bool complete() const { return problem.empty(); }
};

OrientedParameters oriented_barrier(const ReactionPotential& V, const Reaction& reaction, const OrientationNode& node);

// "A1 Z1 A2 Z2 c1 c2 weight R0 B0 hw0 R_pocket V_pocket": integers as %4d,
// c1, c2 and the weight as %12.10f, the rest as %10.4f, hw0 positive, "nan"
// for what an orientation lacks; blank-separated, without line end.
std::string format_oriented_record(const Reaction& reaction, const OrientedParameters& p);

namespace skyrme {

// Every orientation of the reaction; V_N is tabulated once on a grid of
// `table_step` (fm) and interpolated, unless both nuclei are spherical (one
// orientation, the spherical potential itself).  Exchanging the nuclei
// exchanges c1 and c2 and nothing else.
std::vector<OrientedParameters> oriented_barriers(const GroundState& g1, const GroundState& g2, const Deformation& d1,
                                                  const Deformation& d2, int nodes, const TwoCentreGrid& grid = {},
                                                  double table_step = 0.05);

OrientedNucleus oriented_nucleus(const GroundState& g, const Deformation& d);

}  // namespace skyrme

}  // namespace barriers
