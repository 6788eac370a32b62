#pragma once

#include <string>

namespace quenrik4_bench {

// The barrier table given with --table=, empty when none was.
std::string& table_path();

}  // namespace quenrik4_bench
