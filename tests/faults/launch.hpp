// The real executable started with a fault arranged around it: what stands on
// standard input and output, a working directory that is gone, a limit on open
// files, or file permissions that hold for root too.
#pragma once

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/scratch.hpp"

namespace faults {

// Exit status of a child that could not arrange its fault; the program never
// ends with it.
inline constexpr int kSetupFailed = 125;

struct Launch {
  std::filesystem::path dir;         // working directory
  std::filesystem::path input;       // opened as standard input: a file, a directory, a device
  std::filesystem::path output;      // standard output: a file made afresh, or a device
  std::filesystem::path error;       // standard error: a file made afresh
  bool remove_dir = false;           // the working directory is removed once the program stands in it
  std::optional<rlim_t> open_files;  // limit on open descriptors, 0 to 2 included
  bool honour_permissions = false;   // root loses the capabilities that override file permissions
};

namespace detail {

// Root keeps its user id but can no longer read, write or search past the
// permission bits, after exec too: the bounding set is what exec hands on.
inline bool shed_permission_overrides() {
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    if (::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
  }
  return true;
}

[[noreturn]] inline void start(const Launch& launch, const char* exe) {
  const int in = ::open(launch.input.c_str(), O_RDONLY);
  const int out = ::open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(launch.error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) ::_exit(kSetupFailed);
  if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(kSetupFailed);
  // Nothing of the test's own may take up descriptors the program counts on.
  if (::close_range(3, ~0U, 0) != 0) ::_exit(kSetupFailed);
  if (::chdir(launch.dir.c_str()) != 0) ::_exit(kSetupFailed);
  if (launch.remove_dir && ::rmdir(launch.dir.c_str()) != 0) ::_exit(kSetupFailed);
  if (launch.honour_permissions && ::geteuid() == 0 && !shed_permission_overrides()) ::_exit(kSetupFailed);
  if (launch.open_files) {
    const rlimit limit{*launch.open_files, *launch.open_files};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(kSetupFailed);
  }
  ::execl(exe, exe, static_cast<char*>(nullptr));
  ::_exit(kSetupFailed);
}

}  // namespace detail

// Runs the program as the launch says and collects its status and what it
// wrote on standard output (when that is a file) and standard error.
inline testing_support::Outcome run(const Launch& launch, const char* exe = QUENRIK4_EXE) {
  const pid_t pid = ::fork();
  if (pid == 0) detail::start(launch, exe);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  testing_support::Outcome outcome;
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (std::filesystem::is_regular_file(launch.output)) outcome.out = testing_support::read_file(launch.output);
  outcome.err = testing_support::read_file(launch.error);
  return outcome;
}

}  // namespace faults
