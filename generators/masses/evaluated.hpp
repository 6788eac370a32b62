// The evaluated mass excesses the table starts from (data/evaluated-masses.txt):
// '#' lines, then one record "A Z Delta(MeV) decimals" per nuclide.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace masses {

// The chart the table covers: every element up to kMaxZ, and no neutron
// number beyond kMaxN, far past the neutron drip line of any of them.
inline constexpr int kMaxZ = 140;
inline constexpr int kMaxN = 400;

struct Evaluated {
  int A = 0;
  int Z = 0;
  double excess = 0.0;  // MeV
  int decimals = 0;     // decimals of the source's atomic mass in u
  int N() const { return A - Z; }
};

// A record that cannot be used; what() names the line.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The records in the order given.  Throws InputError at the first malformed
// record, nuclide outside 1 <= Z <= kMaxZ, 0 <= N <= kMaxN, or repeated
// nuclide.
std::vector<Evaluated> parse_evaluated(std::string_view text);

}  // namespace masses
