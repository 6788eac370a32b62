/*
 * Reads the two fixed-column tables of ground states and saddles and joins them on (Z, N) into one
 * immutable vector. A std::map sorts the records by Z and then N. find binary-searches that order,
 * and range summarises it for error messages. Both tables must list the same nuclei: a saddle
 * without a ground state, or a ground state without a saddle, throws, and for duplicates the first
 * record wins. Copies of a WmmTables share the vector.
 */
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "quenrik4/residues.hpp"
#include "textio/charconv.hpp"

namespace quenrik4 {

namespace {

std::string slurp(const std::string& path) {
  // Binary mode keeps '\r' bytes, which read_records strips itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CaptureError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A record of Fortran (3i4, nf8.2): the integers and the n reals by column.
bool parse_record(std::string_view line, std::span<int, 3> integers, std::span<double> reals) {
  // Three 4-wide integers then n 8-wide reals: 16 reals need at least 140 characters. Longer lines
  // are accepted, but the extra text is ignored.
  if (line.size() < 12 + 8 * reals.size()) return false;
  const auto field = [&](std::size_t first, std::size_t width) {
    // Only leading blanks are removed, so a number must be right-aligned in its field; trailing
    // blanks or other text fail the end check.
    std::string_view f = line.substr(first, width);
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    return f;
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string_view f = field(4 * i, 4);
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), integers[i]);
    if (f.empty() || ec != std::errc{} || end != f.data() + f.size()) return false;
  }
  for (std::size_t i = 0; i < reals.size(); ++i) {
    const std::string_view f = field(12 + 8 * i, 8);
    const auto [end, ec] = textio::from_chars_double(f.data(), f.data() + f.size(), reals[i]);
    if (f.empty() || ec != std::errc{} || end != f.data() + f.size()) return false;
  }
  return true;
}

// Calls take(line number, Z, N, A, reals) for every record; '#' lines skipped.
template <class Take>
void read_records(std::string_view text, const std::string& name, std::size_t reals, const char* format,
                  Take&& take) {
  std::size_t number = 0;
  std::vector<double> values(reals);
  while (!text.empty()) {
    // A last line without '\n' is still read, because find returns npos and min clamps it to the
    // text's end.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // Every line is counted, comments and blanks included, so error messages give the true line
    // number in the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(' ') == std::string_view::npos || line.front() == '#') continue;
    std::array<int, 3> ZNA{};
    // A record whose Z + N differs from A is rejected as malformed.
    if (!parse_record(line, ZNA, values) || ZNA[0] + ZNA[1] != ZNA[2]) {
      throw CaptureError(name + ": line " + std::to_string(number) + ": not a record of format " + format);
    }
    take(ZNA[0], ZNA[1], ZNA[2], std::span<const double>(values));
  }
}

std::string nucleus_text(int A, int Z) { return "A=" + std::to_string(A) + " Z=" + std::to_string(Z); }

}  // namespace

WmmTables WmmTables::parse(std::string_view ground_states, std::string_view saddles, std::string name) {
  // Columns: M Etot Emac Emic b2 ... ; the saddle's Bf is its fifteenth real.
  std::map<std::pair<int, int>, WmmNucleus> joined;
  read_records(ground_states, name + " (ground states)", 16, "(3i4,16f8.2)",
               [&](int Z, int N, int A, std::span<const double> v) {
                 WmmNucleus n;
                 n.Z = Z, n.N = N, n.A = A, n.Emic_gs = v[3], n.b2_gs = v[4];
                 // try_emplace keeps the first ground state of a repeated (Z, N).
                 joined.try_emplace({Z, N}, n);
               });
  std::map<std::pair<int, int>, bool> saddle_seen;
  read_records(saddles, name + " (saddles)", 15, "(3i4,15f8.2)", [&](int Z, int N, int A, std::span<const double> v) {
    const auto found = joined.find({Z, N});
    if (found == joined.end()) {
      throw CaptureError(name + ": the saddle of " + nucleus_text(A, Z) + " has no ground state");
    }
    // Only the first saddle of a repeated (Z, N) is kept; v[14] is its fifteenth real, Bf.
    if (saddle_seen.try_emplace({Z, N}, true).second) {
      found->second.Emic_sd = v[3];
      found->second.b2_sd = v[4];
      found->second.Bf = v[14];
    }
  });
  std::vector<WmmNucleus> nuclei;
  // The map's order puts nuclei sorted by (Z, N), which find's binary search requires.
  for (const auto& [key, n] : joined) {
    if (!saddle_seen.contains(key)) {
      throw CaptureError(name + ": the ground state of " + nucleus_text(n.A, n.Z) + " has no saddle");
    }
    nuclei.push_back(n);
  }
  WmmTables tables;
  // Shared const ownership lets copies of the tables use one vector.
  tables.nuclei_ = std::make_shared<const std::vector<WmmNucleus>>(std::move(nuclei));
  return tables;
}

WmmTables WmmTables::read(const std::string& ground_states, const std::string& saddles) {
  return parse(slurp(ground_states), slurp(saddles), ground_states + " and " + saddles);
}

WmmTables WmmTables::read_folder(const std::string& folder) {
  return read(folder + "/superheavy_gs_WMM.dat", folder + "/superheavy_saddles_Bf_WMM.dat");
}

const WmmNucleus* WmmTables::find(int A, int Z) const {
  const auto& v = *nuclei_;
  const int N = A - Z;
  // Binary search on (Z, N); it returns nullptr when no record matches both.
  const auto it = std::lower_bound(v.begin(), v.end(), std::pair{Z, N},
                                   [](const WmmNucleus& n, const std::pair<int, int>& key) {
                                     return std::pair{n.Z, n.N} < key;
                                   });
  return it != v.end() && it->Z == Z && it->N == N ? &*it : nullptr;
}

std::string WmmTables::range(int Z) const {
  const auto& v = *nuclei_;
  if (v.empty()) return "the fission-barrier tables are empty";
  std::string text = "the fission-barrier tables hold Z = " + std::to_string(v.front().Z) + "-" +
                     std::to_string(v.back().Z);
  int lo = -1, hi = -1;
  for (const auto& n : v) {
    if (n.Z != Z) continue;
    // Because the vector is sorted, the first and last matches give the smallest and largest N for
    // Z; gaps between them are not reported.
    if (lo < 0) lo = n.N;
    hi = n.N;
  }
  if (lo >= 0) text += ", for Z = " + std::to_string(Z) + " N = " + std::to_string(lo) + "-" + std::to_string(hi);
  return text;
}

}  // namespace quenrik4
