// The calculation in the order a run writes its records, so that the run
// driver can read a table between two steps; capture() takes the same steps.
#pragma once

#include <string>

#include "quenrik4/capture.hpp"
#include "xsection/kernel.hpp"

namespace quenrik4::stages {

// The program's message (without its name) when the reaction is outside the
// built-in tables, else empty. Checked in the order A1, Z1, A2, Z2.
std::string reaction_error(const Reaction& reaction);

// Everything that needs no mass excess: Rm, the reference system, the widths,
// the Bass barrier, and the width factor without a reference system.
CaptureResult begin(const Reaction& reaction, const BarrierParameters& barrier);
void set_Q(CaptureResult& r, double Q);
void set_Q0(CaptureResult& r, double Q0);
// The energy range of the excitation function.
struct Range {
  double Emin, Emax;
};
Range energy_range(const CaptureResult& r);
// The split factor of the barrier distribution.
double split_factor();

// What every sigma_at answers before any fold: CaptureError for an energy
// that is not a finite number; false for E <= 0, where the answer is 0 mb.
bool positive_energy(double E);
// The fold at E > 0: its own value, saturated where that overflows.
double fold_sigma(const xsection::Fold& fold, double E);
// sigma itself when finite, else CaptureError naming E.
double finite_sigma(double sigma, double E);

// capture() without its grids (energies, sigma, B and D empty): the fold for
// sigma_at and the average barrier height alone.
CaptureResult capture_without_grids(const Reaction& reaction, const BarrierParameters& barrier,
                                    const MassTable& masses);

}  // namespace quenrik4::stages
