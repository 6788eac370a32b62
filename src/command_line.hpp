// The program's few command-line words, answered before any file is touched.
#pragma once

#include <optional>
#include <span>

namespace command_line {

// The exit status when the arguments were answered without a run (help,
// version, usage error); nothing when there are none and the run goes ahead.
std::optional<int> answer(std::span<char* const> arguments);

}  // namespace command_line
