#include "io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>

namespace textio {
namespace {

// Buffered records go to the system once this much has gathered.
constexpr std::size_t kFlushThreshold = std::size_t{1} << 16;

// The working directory's path name, also when the directory has been removed
// while the run stands in it: getcwd then fails, but the system still knows the
// name it had and shows it with " (deleted)" after it.
std::string working_directory() {
  std::string path(PATH_MAX, '\0');
  if (::getcwd(path.data(), path.size()) != nullptr) {
    path.resize(std::char_traits<char>::length(path.c_str()));
    return path;
  }
  const ssize_t length = ::readlink("/proc/self/cwd", path.data(), path.size());
  if (length <= 0 || path[0] != '/') return {};
  path.resize(static_cast<std::size_t>(length));
  constexpr std::string_view kRemoved = " (deleted)";
  if (path.ends_with(kRemoved)) path.resize(path.size() - kRemoved.size());
  return path;
}

std::string full_path_name(std::string_view name) {
  if (name.starts_with('/')) return std::string(name);
  std::string path = working_directory();
  if (path.empty()) return std::string(name);
  if (!path.ends_with('/')) path.push_back('/');
  path.append(name);
  return path;
}

Failure open_failure_for(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return Failure::permission_denied;
    case ENOENT:
    case ENOTDIR: return Failure::file_not_found;
    case ENAMETOOLONG:
    case EINVAL: return Failure::file_name_error;
    case ENXIO:
    case ENODEV: return Failure::no_such_device;
    default: return Failure::open_failure;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

Io::Io(Console console) : console_(console) {
  for (Unit* u : {&console_in_, &console_out_}) {
    u->connected = true;
    u->owns_fd = false;
  }
  console_in_.fd = console.input;
  console_in_.path = "CONIN$";
  console_in_.read_only = true;
  console_out_.fd = console.output;
  console_out_.path = "CONOUT$";
}

Io::~Io() { close_all_quietly(); }

Io::Unit& Io::unit_for(int unit) {
  if (unit == kConsoleInput) return console_in_;
  if (unit == kConsoleOutput) return console_out_;
  assert(unit >= 0 && unit < static_cast<int>(files_.size()));
  return files_[static_cast<std::size_t>(unit)];
}

void Io::open(int unit, std::string_view name) {
  Unit& u = unit_for(unit);
  assert(!u.connected);
  u = Unit{};
  u.path = full_path_name(name);
  const std::string file(name);
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(Failure::permission_denied, unit);
    u.read_only = true;
  }
  if (fd < 0) fail(open_failure_for(errno), unit);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    fail(Failure::open_failure, unit);
  }
  u.fd = fd;
  u.connected = true;
  u.cut_pending = true;
}

void Io::close(int unit) {
  Unit& u = unit_for(unit);
  flush_or_fail(unit, u);
  close_unit(u);
}

void Io::rewind(int unit) {
  Unit& u = unit_for(unit);
  flush_or_fail(unit, u);
  if (u.reader) {
    u.reader->rewind();
  } else {
    ::lseek(u.fd, 0, SEEK_SET);
  }
  u.cut_pending = true;
}

bool Io::at_end(int unit) {
  Unit& u = unit_for(unit);
  if (u.reader && u.reader->met_end()) return true;
  const std::uint64_t position = u.reader ? u.reader->position() : 0;
  // The size is asked of the system only when the position has caught up with
  // the size seen last: a table is read, never written, while it is scanned.
  if (position < u.known_size) return false;
  struct stat info {};
  if (::fstat(u.fd, &info) == 0) u.known_size = static_cast<std::uint64_t>(info.st_size);
  return position >= u.known_size;
}

void Io::read_list(int unit, std::span<double> items) {
  Unit& u = unit_for(unit);
  // The prompt must be on the screen before the program waits for the reply.
  if (unit == kConsoleInput) flush_or_fail(kConsoleOutput, console_out_);
  if (!u.reader) u.reader = std::make_unique<RecordReader>(u.fd);
  switch (u.reader->read_list(items)) {
    case RecordReader::Status::ok: return;
    case RecordReader::Status::end_of_file: fail(Failure::end_of_file, unit);
    case RecordReader::Status::syntax_error: fail(Failure::syntax_error, unit);
    case RecordReader::Status::read_error: fail(Failure::read_error, unit);
  }
}

Io::Unit& Io::writable(int unit) {
  Unit& u = unit_for(unit);
  if (u.read_only) fail(Failure::write_to_read_only, unit);
  if (u.cut_pending) {
    // The first record after open or rewind ends the file: whatever an earlier
    // run left behind it is gone.
    const auto at = static_cast<off_t>(u.reader ? u.reader->position() : 0);
    ::lseek(u.fd, at, SEEK_SET);
    if (::ftruncate(u.fd, at) != 0) {
      // Devices and pipes cannot be cut; they take the records as they come.
    }
    u.cut_pending = false;
  }
  return u;
}

void Io::after_write(int unit, Unit& u) {
  if (u.pending.size() >= kFlushThreshold) flush_or_fail(unit, u);
}

void Io::write_list(int unit, std::initializer_list<ListItem> items) {
  Unit& u = writable(unit);
  render_list(u.pending, items);
  after_write(unit, u);
}

void Io::write_formatted(int unit, Format format, std::initializer_list<Value> items) {
  Unit& u = writable(unit);
  render_formatted(u.pending, format, items);
  after_write(unit, u);
}

bool Io::flush(Unit& u) {
  if (u.pending.empty()) return true;
  const bool ok = write_all(u.fd, u.pending);
  u.pending.clear();
  return ok;
}

void Io::flush_or_fail(int unit, Unit& u) {
  if (!flush(u)) fail(Failure::write_error, unit);
}

void Io::close_unit(Unit& u) {
  if (u.connected && u.owns_fd && u.fd >= 0) ::close(u.fd);
  u = Unit{};
}

void Io::close_all_quietly() {
  flush(console_out_);
  for (Unit& u : files_) {
    if (!u.connected) continue;
    flush(u);
    close_unit(u);
  }
}

void Io::write_error_stream(std::string_view text) {
  flush(console_out_);
  write_all(console_.error, text);
}

void Io::diagnostic(std::string_view line) {
  std::string text(line);
  text.append(kRecordEnd);
  write_error_stream(text);
}

void Io::stop() {
  flush_or_fail(kConsoleOutput, console_out_);
  for (int unit = 0; unit < static_cast<int>(files_.size()); ++unit) {
    Unit& u = files_[static_cast<std::size_t>(unit)];
    if (u.connected) close(unit);
  }
  throw RunEnd{0};
}

void Io::abort_run(int status, std::string_view line) {
  ending_ = true;
  diagnostic(line);
  close_all_quietly();
  throw RunEnd{status};
}

void Io::fail(Failure failure, int unit) {
  const int number = static_cast<int>(failure);
  if (ending_) throw RunEnd{number};
  ending_ = true;
  Unit& u = unit_for(unit);
  u.pending.clear();  // what the system refused is not offered again

  std::string text = "forrtl: severe (";
  std::array<char, 16> digits;
  text.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr);
  text.append("): ");
  text.append(failure_text(failure));
  text.append(", unit ");
  text.append(digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), unit).ptr);
  text.append(", file ");
  text.append(u.path);
  text.append(kRecordEnd);
  text.append("Image              Routine");
  text.append(kRecordEnd);
  for (auto level = trace_.rbegin(); level != trace_.rend(); ++level) {
    text.append("quenrik4           ");
    text.append(*level);
    text.append(kRecordEnd);
  }
  write_error_stream(text);
  close_all_quietly();
  throw RunEnd{number};
}

}  // namespace textio
