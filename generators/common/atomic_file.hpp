// Replacing a table as a whole: readers see the old file or the new one,
// never a part, and a failed run leaves the old one untouched.
#pragma once

#include <filesystem>
#include <string_view>

namespace generators {

// Writes `bytes` to a temporary file beside `path`, flushes it to the disk
// and renames it over `path`.  Throws std::runtime_error with a one-line
// message naming the file when any step fails; the temporary file is then
// removed and `path` is as it was.
void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace generators
