// The failure catalogue: every way the record layer can end a run.
#pragma once

#include <string_view>

namespace textio {

// The message number is also the exit status.
enum class Failure : int {
  permission_denied = 9,
  end_of_file = 24,
  file_not_found = 29,
  open_failure = 30,
  write_error = 38,
  read_error = 39,
  no_such_device = 42,
  file_name_error = 43,
  write_to_read_only = 47,
  syntax_error = 59,
};

std::string_view failure_text(Failure failure) noexcept;

// Thrown once the run is over (normal stop or failure) and every unit has been
// completed and closed; main turns it into the exit status.
struct RunEnd {
  int status;
};

}  // namespace textio
