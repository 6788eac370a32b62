// The capture cross section of a reaction with statically deformed nuclei:
// the cross sections of every orientation of their axes, each from that
// orientation's barrier, averaged with the orientations' weights. The table
// of orientations is made by quenrik4-barriers --orientations; the program
// itself does not use any of this.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quenrik4/capture.hpp"

namespace quenrik4 {

// One orientation: c_i the cosine of nucleus i's axis to the line of
// centres, its weight in int_0^1 dc1 int_0^1 dc2, and its barrier; the
// fields it lacks (no barrier, no pocket) are NaN.
struct Orientation {
  double c1 = 1.0, c2 = 1.0, weight = 1.0;
  double R0 = 0.0, B0 = 0.0, hw0 = 0.0;   // fm, MeV, MeV (hw0 positive)
  double R_pocket = 0.0, V_pocket = 0.0;  // fm, MeV
  bool has_barrier() const { return R0 == R0 && B0 == B0 && hw0 == hw0; }
  bool has_pocket() const { return R_pocket == R_pocket && V_pocket == V_pocket; }
};

// Records "A1 Z1 A2 Z2 c1 c2 weight R0 B0 hw0 R_pocket V_pocket", '#' lines
// skipped, "nan" for what an orientation lacks. Copies share the records.
class OrientedBarrierTable {
 public:
  // Throws CaptureError naming the file and line it cannot read.
  static OrientedBarrierTable read(const std::string& path);
  static OrientedBarrierTable parse(std::string_view text, std::string name = "(text)");

  // The orientations of the reaction in either order of the nuclei, c1
  // belonging to (A1, Z1) as asked; empty when the table lacks the reaction.
  std::vector<Orientation> find(const Reaction& reaction) const;

  struct Record {
    Reaction reaction;
    Orientation orientation;
  };

 private:
  std::shared_ptr<const std::vector<Record>> records_ = std::make_shared<const std::vector<Record>>();
};

// How one orientation captures:
//  - single: Wong's formula with that orientation's R0, B0 and hw0 alone, the
//    orientations being the barrier distribution;
//  - empirical: the program's calculation (barrier distribution, pocket,
//    reference system, g factor) with that orientation's R0, B0, hw0 and
//    Bcap = B0 - V_pocket;
//  - reduced: the empirical calculation with both Gaussians of its barrier
//    distribution kept at their centres and narrowed in quadrature by the
//    spread of the orientations' B0, s' = sqrt(s^2 - var B0), at least
//    hw0/2p (p the fold's pi): the orientations take over the part of the empirical spread
//    that static deformation causes.  For two spherical nuclei it is the
//    empirical calculation.
enum class Distribution { single, empirical, reduced };

// Whether capture_oriented fills energies and sigma on the 0.1 MeV grid
// (full), or leaves them and each orientation's grids empty (none): sigma_at
// gives the same numbers either way, and none costs a fraction of full when
// only a few energies are wanted.
enum class Grid { full, none };

namespace detail {
struct ReducedFold;
}

struct OrientedCaptureResult {
  Reaction reaction;
  Distribution distribution = Distribution::reduced;
  std::vector<Orientation> orientations;  // every orientation of the table, used or not
  double weight_used = 0.0;      // of the orientations that enter (those with a barrier; for empirical also a pocket)
  std::vector<double> energies;  // centre-of-mass energies on the 0.1 MeV grid, MeV (Grid::full)
  std::vector<double> sigma;     // the orientation average there, mb (Grid::full)
  double mean_barrier = 0.0;     // of the orientation-averaged barrier distribution, MeV
  // empirical, reduced: the calculation of each orientation used (unreduced; Grid::none: without its grids)
  std::vector<CaptureResult> empirical;
  double barrier_variance = 0.0;  // weighted variance of the used orientations' B0, MeV^2
  std::vector<Nucleus> missing;   // look-ups that found no mass excess (0.0 used)

  // Finite at every energy, 0 at E <= 0, as CaptureResult::sigma_at.
  double sigma_at(double E) const;
  std::vector<double> sigma_at(std::span<const double> E) const;
  // (weight, that orientation's own sigma in mb) at E for each orientation used, in the table's order.
  std::vector<std::pair<double, double>> orientation_sigma_at(double E) const;

  std::vector<std::shared_ptr<const detail::ReducedFold>> reduced;  // reduced: the fold of each orientation used
};

// The orientations with the whole potential near the barrier moved by
// B0_shift (MeV): every B0 and, with it, every pocket V_pocket, so that each
// pocket's depth Bcap = B0 - V_pocket is held. CaptureError for a shift that
// is not a finite number.
std::vector<Orientation> shift_barriers(std::vector<Orientation> orientations, double B0_shift);

// The default, reduced, describes the measured deformed-target sets best
// (docs/validation.md).  Throws CaptureError when reaction_refusal refuses
// the reaction,
// when the table lacks it, or when no orientation has a barrier (and a
// pocket, for empirical).
OrientedCaptureResult capture_oriented(const Reaction& reaction, const OrientedBarrierTable& barriers,
                                       const MassTable& masses, Distribution distribution = Distribution::reduced,
                                       Grid grid = Grid::full);

// The same from the reaction's orientations given directly (c1 belonging to
// (A1, Z1)), e.g. those of a table with their barriers moved: throws
// CaptureError when there are none.
OrientedCaptureResult capture_oriented(const Reaction& reaction, std::vector<Orientation> orientations,
                                       const MassTable& masses, Distribution distribution = Distribution::reduced,
                                       Grid grid = Grid::full);

}  // namespace quenrik4
