// Evaporation residues of superheavy compound nuclei: the capture cross
// section times the probability of fusion against quasi-fission (P_CN) times
// the survival of the neutron cascade against fission (W_x). Energies in MeV,
// cross sections in mb, spins in units of hbar. No files but the tables a
// caller asks to read, no kept state; calls may run concurrently.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quenrik4/capture.hpp"
#include "quenrik4/oriented.hpp"

namespace quenrik4 {

// One nucleus of the Warsaw macroscopic-microscopic tables (P. Jachimowicz,
// M. Kowal, J. Skalski, At. Data Nucl. Data Tables 138, 101393 (2021)).
struct WmmNucleus {
  int Z = 0, N = 0, A = 0;
  double Emic_gs = 0.0, b2_gs = 0.0;  // ground state: microscopic energy (MeV), beta2
  double Emic_sd = 0.0, b2_sd = 0.0;  // saddle: microscopic energy (MeV), beta2
  double Bf = 0.0;                    // static fission barrier, MeV
};

// The ground-state and saddle tables, joined by nucleus; copies share them.
class WmmTables {
 public:
  // The two files by their fixed formats (3i4,16f8.2) and (3i4,15f8.2);
  // CaptureError naming the file and line it cannot read, or a nucleus the
  // other file lacks.
  static WmmTables read(const std::string& ground_states, const std::string& saddles);
  // superheavy_gs_WMM.dat and superheavy_saddles_Bf_WMM.dat in the folder.
  static WmmTables read_folder(const std::string& folder);
  static WmmTables parse(std::string_view ground_states, std::string_view saddles, std::string name = "(text)");

  const WmmNucleus* find(int A, int Z) const;  // nullptr when absent
  std::span<const WmmNucleus> nuclei() const { return *nuclei_; }
  // "Z = 98-126" and, for the charge, "N = lo-hi" of the tables, for refusals.
  std::string range(int Z) const;

 private:
  std::shared_ptr<const std::vector<WmmNucleus>> nuclei_ = std::make_shared<const std::vector<WmmNucleus>>();
};

// The survival's parameters that a fit may free: the sheet's values.
struct SurvivalParameters {
  double saddle_level_density_ratio = 1.1;  // a_sd / a
  double damping_scale = 5.48;              // E_D = damping_scale A^1/3 / (1 + damping_shape A^-1/3), MeV
  double damping_shape = 1.3;
  double step = 0.05;  // energy grid of the cascade, MeV
};

// P_CN's parameters: Zagrebaev-Greiner form with the starting values quoted by
// W. Loveland, Phys. Rev. C 76, 014612 (2007).
struct FusionParameters {
  double c = 136.5;
  double xi = 0.79;
  double Delta = 4.0;  // MeV
};

// One term of the model per function, over doubles.
namespace residues {

inline constexpr double kHbarC = 197.327;                // hbar c, MeV fm
inline constexpr double kNeutronMass = 939.565;          // m_n c^2, MeV
inline constexpr double kAtomicMassUnit = 931.494;       // m_u c^2, MeV
inline constexpr double kNeutronMassExcess = 8.0713181;  // MeV, AME2020 (Chinese Phys. C 45, 030003)
inline constexpr double kFissionCurvature = 2.2;         // hbar omega_f, MeV (Xia et al., ChinaXiv 201708.00258)
inline constexpr double kRadius = 1.2;                   // r0 of R = r0 A^1/3, fm
inline constexpr double kLowestU = 1.0;  // where the level density's prefactor and sigma^2 stop following U, MeV

double pairing_shift(int A, int Z);                                 // delta: +12/sqrt A even-even, -12/sqrt A odd-odd
double level_density_parameter(double A);                           // a = A/12, 1/MeV
double spin_cutoff_squared(double U, double a, double A);           // sigma^2 at max(U, 1 MeV)
double level_density(double U, double J, double a, double A);       // rho(U, J), 1/MeV; 0 for U <= 0
double damping_energy(double A, const SurvivalParameters& p = {});  // E_D, MeV
double moment_of_inertia(double A, double beta2);                   // I / hbar^2, 1/MeV
double fission_barrier(const WmmNucleus& n, double E, double J, const SurvivalParameters& p = {});  // B_f, MeV
double fission_transmission(double epsilon);                                                        // T_f

// The widths of a nucleus (A, Z) at excitation E and spin J, MeV, by direct
// quadrature (step h, MeV): the neutron's to the daughter (A-1, Z) above S_n,
// fission's over its saddle B_f.
double neutron_width(int A, int Z, double E, double J, double Sn, double h = 0.01);
double fission_width(int A, int Z, double E, double J, double Bf, const SurvivalParameters& p = {}, double h = 0.01);

// x_eff of the compound nucleus of (A1, Z1) + (A2, Z2), and P0, P_CN.
double effective_fissility(double A1, double Z1, double A2, double Z2);
double fusion_plateau(double x_eff, const FusionParameters& p = {});
double fusion_probability(double Estar, double Estar_Bass, double x_eff, const FusionParameters& p = {});

// S_n = M(A-1, Z) + m_n - M(A, Z) from the mass table; CaptureError naming a missing nucleus.
double neutron_separation(const MassTable& masses, int A, int Z);

}  // namespace residues

// The channels of a compound nucleus at one (E*, J): x = 0..6 neutrons
// evaporated and a residue left, more than six, and fission. They add up to 1.
struct SurvivalChannels {
  std::array<double, 7> W{};
  double W_gt6 = 0.0;
  double W_fis = 0.0;
};

// The cascade's table S_0^x(E, J) of one compound nucleus for 0 <= E <= Emax
// on the grid of step p.step, J = 0..Jmax, computed once. CaptureError when
// the compound nucleus or a nucleus of its chain of seven neutrons is outside
// the tables or lacks a mass.
class SurvivalTable {
 public:
  SurvivalTable(int A, int Z, double Emax, int Jmax, const WmmTables& tables, const MassTable& masses,
                const SurvivalParameters& p = {});

  // Linear in E between the grid's points; E above Emax or J above Jmax: CaptureError.
  SurvivalChannels at(double E, int J) const;

  int A() const { return A_; }
  int Z() const { return Z_; }
  double step() const { return h_; }
  const std::vector<double>& separation_energies() const { return Sn_; }  // S_n of the CN and each daughter, MeV

  struct Chain;

 private:
  int A_, Z_, Jmax_;
  double h_;
  std::size_t points_;
  std::vector<double> Sn_;
  std::vector<double> table_;  // [J][point][channel]
};

// One nucleus of the cascade along its mean path: the population that
// emitted k neutrons, taken at the mean excitation it is left with.
struct DecayStep {
  int A = 0, Z = 0;
  double E = 0.0;                       // excitation, MeV
  double Sn = 0.0, Bf = 0.0;            // MeV
  double Gamma_n = 0.0, Gamma_f = 0.0;  // MeV; both 0 below S_n
  double mean_neutron_energy = 0.0;     // of the next neutron, MeV; 0 below S_n
};

struct SurvivalResult {
  int A = 0, Z = 0;
  double Estar = 0.0;
  int J = 0;
  SurvivalChannels channels;
  std::vector<DecayStep> steps;  // from the compound nucleus until the mean path falls below S_n
};

SurvivalResult survival(int A, int Z, double Estar, int J, const WmmTables& tables, const MassTable& masses,
                        const SurvivalParameters& p = {});

// The capture model as the residues need it: a weighted list of barrier
// distributions, each with the radius and curvature of Wong's formula, and
// the capture cross section itself. Any capture model that gives these plugs in.
struct BarrierComponent {
  double weight = 1.0;
  std::vector<double> B;  // barrier heights, MeV
  std::vector<double> D;  // distribution at B, 1/MeV; integrated as sum D dB
  double dB = 1.0;        // MeV (a single barrier: B = {B0}, D = {1}, dB = 1)
  double R = 0.0;         // fm
  double hw0 = 0.0;       // MeV
};

struct BarrierComponents {
  std::vector<BarrierComponent> components;
  std::function<double(double)> sigma_cap;  // mb at Ecm (MeV)

  static BarrierComponents of(const CaptureResult& r);
  static BarrierComponents of(const OrientedCaptureResult& r);
};

// Partial-wave penetrabilities T_l(Ecm), l = 0.., summed until (2l+1) T_l is
// below 1e-8 of the running sum and scaled so that pi lambdabar^2 sum (2l+1)
// T_l equals sigma_cap(Ecm) exactly; mu = A1 A2 / (A1 + A2) m_u.
std::vector<double> partial_waves(const Reaction& reaction, const BarrierComponents& capture, double Ecm);

struct ResidueResult {
  Reaction reaction;
  double Q = 0.0;         // MeV, from the mass table
  double Ex_VBass = 0.0;  // E* at the Bass barrier, MeV
  double x_eff = 0.0, P0 = 0.0;
  std::vector<double> Estar, Ecm, Elab;  // MeV
  std::vector<double> sigma_cap;         // mb
  std::vector<double> P_CN;
  std::array<std::vector<double>, 7> W;      // x = 0..6: averaged over the partial waves of capture
  std::array<std::vector<double>, 7> sigma;  // x = 0..6, mb (x = 0: the compound nucleus itself)
};

// sigma_x at each E* (MeV); below Ecm = 0 every figure but E* is 0.
ResidueResult evaporation_residues(const Reaction& reaction, const BarrierComponents& capture, const MassTable& masses,
                                   const WmmTables& tables, std::span<const double> Estar,
                                   const FusionParameters& fusion = {}, const SurvivalParameters& p = {});

// first, first + step, ... up to last (within step/1000).
std::vector<double> excitation_grid(double first, double last, double step);

}  // namespace quenrik4
