#include "failure.hpp"

namespace textio {

std::string_view failure_text(Failure failure) noexcept {
  switch (failure) {
    case Failure::permission_denied: return "permission to access file denied";
    case Failure::end_of_file: return "end-of-file during read";
    case Failure::file_not_found: return "file not found";
    case Failure::open_failure: return "open failure";
    case Failure::write_error: return "error during write";
    case Failure::read_error: return "error during read";
    case Failure::no_such_device: return "no such device";
    case Failure::file_name_error: return "file name specification error";
    case Failure::write_to_read_only: return "write to READONLY file";
    case Failure::syntax_error: return "list-directed I/O syntax error";
  }
  return "unknown failure";
}

}  // namespace textio
