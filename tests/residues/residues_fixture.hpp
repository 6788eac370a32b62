// The shipped tables, read once for every test of the residues.
#pragma once

#include <algorithm>
#include <cstdio>
#include <quenrik4/residues.hpp>
#include <string>
#include <utility>

namespace residues_test {

inline const quenrik4::WmmTables& tables() {
  static const quenrik4::WmmTables t = quenrik4::WmmTables::read_folder(QUENRIK4_DATA_DIR "/wmm");
  return t;
}

inline const quenrik4::MassTable& masses() {
  static const quenrik4::MassTable m = quenrik4::MassTable::read(QUENRIK4_DATA_DIR "/Mexcess.WS4");
  return m;
}

// The shipped tables with every static barrier raised to 999.99 MeV.
inline quenrik4::WmmTables without_fission() {
  std::string gs, sd;
  for (const auto& [name, text] : {std::pair{"gs", &gs}, std::pair{"saddles_Bf", &sd}}) {
    std::FILE* f = std::fopen((std::string(QUENRIK4_DATA_DIR "/wmm/superheavy_") + name + "_WMM.dat").c_str(), "rb");
    char buffer[4096];
    for (std::size_t n; f != nullptr && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text->append(buffer, n);
    if (f != nullptr) std::fclose(f);
  }
  std::string raised;
  for (std::size_t start = 0; start < sd.size();) {
    const std::size_t end = std::min(sd.find('\n', start), sd.size());
    std::string line = sd.substr(start, end - start);
    if (line.size() >= 132 && line[0] != '#') line.replace(124, 8, "  999.99");
    raised += line + '\n';
    start = end + 1;
  }
  return quenrik4::WmmTables::parse(gs, raised);
}

}  // namespace residues_test
