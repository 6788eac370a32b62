// A scratch folder per test, and the real executable, or a piece of the
// program with its own Io, run inside it. Either way the test gets the same
// Outcome: status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "textio/io.hpp"

namespace testing_support {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Joins lines into records ending in CR LF.
inline std::string records(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (auto line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

struct Outcome {
  int status = -1;  // -1: a piece of the program returned without ending the run
  std::string out;
  std::string err;
  std::string first_error_line() const { return err.substr(0, err.find('\n') + 1); }
};

// A fault arranged around the executable: what stands on standard input and
// output, a working directory that is gone, a limit on open files, or file
// permissions that hold for root too. The defaults are an ordinary run.
struct Faults {
  std::filesystem::path input;       // opened as standard input instead of the reply: a directory, a device
  std::filesystem::path output;      // standard output instead of a file: a device
  std::filesystem::path dir;         // working directory instead of the scratch folder
  bool remove_dir = false;           // the working directory is removed once the program stands in it
  std::optional<rlim_t> open_files;  // limit on open descriptors, 0 to 2 included
  bool honour_permissions = false;   // root loses the capabilities that override file permissions
};

// Exit status of a child that could not arrange its fault; the program never
// ends with it.
inline constexpr int kSetupFailed = 125;

namespace detail {

// Root keeps its user id but can no longer read, write or search past the
// permission bits, after exec too: the bounding set is what exec hands on.
inline bool shed_permission_overrides() {
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
  }
  return true;
}

// In the child between fork and exec: system calls only.
[[noreturn]] inline void start(const char* exe, const char* dir, const char* input, const char* output,
                               const char* error, const Faults& faults) {
  const int in = ::open(input, O_RDONLY);
  const int out = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(error, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) ::_exit(kSetupFailed);
  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(kSetupFailed);
  // Nothing of the test's own may take up descriptors the program counts on.
  if (::close_range(3, ~0U, 0) != 0) ::_exit(kSetupFailed);
  if (::chdir(dir) != 0) ::_exit(kSetupFailed);
  if (faults.remove_dir && ::rmdir(dir) != 0) ::_exit(kSetupFailed);
  if (faults.honour_permissions && ::geteuid() == 0 && !shed_permission_overrides()) ::_exit(kSetupFailed);
  if (faults.open_files) {
    const rlimit limit{*faults.open_files, *faults.open_files};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(kSetupFailed);
  }
  ::execl(exe, exe, static_cast<char*>(nullptr));
  ::_exit(kSetupFailed);
}

// Works inside a folder for its lifetime, as the program does in its own.
class WorkingIn {
 public:
  explicit WorkingIn(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingIn() { std::filesystem::current_path(previous_); }
  WorkingIn(const WorkingIn&) = delete;
  WorkingIn& operator=(const WorkingIn&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace detail

// The console files live beside the folder, not in it, so that a test may
// take the folder's permissions away or remove it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenrik4-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    dir_ = root_ / "work";
    console_ = root_ / "console";
    std::filesystem::create_directory(dir_);
    std::filesystem::create_directory(console_);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }
  void write(std::string_view name, std::string_view bytes) const { write_file(dir_ / name, bytes); }
  std::string read(std::string_view name) const { return read_file(dir_ / name); }

  // What a file holds; one that is not a regular file (a device, a directory)
  // counts as holding nothing.
  std::string contents(std::string_view name) const {
    std::error_code not_a_file;
    return std::filesystem::is_regular_file(dir_ / name, not_a_file) ? read(name) : std::string();
  }

  // The full path name the program gives in its messages.
  std::string path_of(std::string_view name) const { return (std::filesystem::canonical(dir_) / name).string(); }

  // Runs the program in this folder with `input` on standard input.
  Outcome run(std::string_view input, const Faults& faults = {}, const char* exe = QUENRIK4_EXE) const {
    const auto reply = console_ / "stdin", error = console_ / "stderr";
    const auto output = faults.output.empty() ? console_ / "stdout" : faults.output;
    const auto stdin_path = faults.input.empty() ? reply : faults.input;
    const auto dir = faults.dir.empty() ? dir_ : faults.dir;
    write_file(reply, input);
    const pid_t pid = ::fork();
    if (pid == 0) detail::start(exe, dir.c_str(), stdin_path.c_str(), output.c_str(), error.c_str(), faults);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    Outcome outcome;
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (std::filesystem::is_regular_file(output)) outcome.out = read_file(output);
    outcome.err = read_file(error);
    return outcome;
  }

  // Runs body(io) with a fresh Io working in this folder, `input` on its
  // console; the status is the one the run ended with, if it ended.
  template <class Body>
  Outcome call(Body&& body, std::string_view input = {}) const {
    const auto reply = console_ / "stdin", output = console_ / "stdout", error = console_ / "stderr";
    write_file(reply, input);
    const detail::WorkingIn working_in(dir_);
    const int in = ::open(reply.c_str(), O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome outcome;
    {
      textio::Io io(textio::Console{in, out, err});
      try {
        body(io);
      } catch (const textio::RunEnd& end) {
        outcome.status = end.status;
      }
    }
    ::close(in);
    ::close(out);
    ::close(err);
    outcome.out = read_file(output);
    outcome.err = read_file(error);
    return outcome;
  }

 private:
  std::filesystem::path root_, dir_, console_;
};

}  // namespace testing_support
