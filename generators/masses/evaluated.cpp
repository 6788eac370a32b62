#include "evaluated.hpp"

#include <charconv>
#include <cmath>
#include <map>
#include <utility>

namespace masses {
namespace {

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

template <typename T>
bool parse_whole(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size();
}

[[noreturn]] void reject(long line, const std::string& why, std::string_view text) {
  throw InputError("line " + std::to_string(line) + ": " + why + ": " + std::string(text));
}

}  // namespace

std::vector<Evaluated> parse_evaluated(std::string_view text) {
  std::vector<Evaluated> records;
  std::map<std::pair<int, int>, long> seen;  // (Z, A) -> line
  long number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto f = fields(line);
    if (f.empty() || f[0].front() == '#') continue;

    Evaluated e;
    if (f.size() != 4 || !parse_whole(f[0], e.A) || !parse_whole(f[1], e.Z) || !parse_whole(f[2], e.excess) ||
        !std::isfinite(e.excess) || !parse_whole(f[3], e.decimals) || e.decimals < 0) {
      reject(number, "expected A Z Delta decimals (integers, Delta in MeV)", line);
    }
    if (e.Z < 1 || e.Z > kMaxZ) reject(number, "Z outside 1 to " + std::to_string(kMaxZ), line);
    if (e.N() < 0 || e.N() > kMaxN) reject(number, "N = A - Z outside 0 to " + std::to_string(kMaxN), line);
    const auto [where, fresh] = seen.emplace(std::pair{e.Z, e.A}, number);
    if (!fresh) reject(number, "nuclide already given on line " + std::to_string(where->second), line);
    records.push_back(e);
  }
  return records;
}

}  // namespace masses
