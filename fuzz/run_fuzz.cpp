// A whole run in process over arbitrary bytes. The input holds the console
// input, then optionally the barrier table and the mass table, split by lines
// "%%": a part that is absent leaves its file missing. Every run must end
// normally or with one of the program's exit statuses, with the matching line
// first on standard error.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "driver/run.hpp"
#include "textio/list_input.hpp"

namespace {

namespace fs = std::filesystem;
using textio::RecordReader;

constexpr std::string_view kSplit = "\n%%\n";
constexpr std::array<std::string_view, 5> kFiles = {"ETF2_SkM.txt", "Mexcess.WS4", "fusion.dat", "D.dat", "output.dat"};
constexpr std::array<int, 12> kStatuses = {0, 2, 9, 24, 29, 30, 38, 39, 42, 43, 47, 59};

// The energy grid and the barrier grid both grow with B0: about 17 B0^2
// points in all, so 250 MeV keeps a run near a million.
constexpr double kHighestBarrier = 250.0;

struct Parts {
  std::string_view console;
  std::optional<std::string_view> barriers;
  std::optional<std::string_view> masses;
};

Parts split(std::string_view bytes) {
  Parts parts;
  std::array<std::optional<std::string_view>*, 2> rest = {&parts.barriers, &parts.masses};
  std::size_t cut = bytes.find(kSplit);
  parts.console = bytes.substr(0, cut);
  for (auto* part : rest) {
    if (cut == std::string_view::npos) break;
    bytes.remove_prefix(cut + kSplit.size());
    cut = bytes.find(kSplit);
    *part = bytes.substr(0, cut);
  }
  return parts;
}

bool too_high(double B0) { return std::isfinite(B0) && std::fabs(B0) > kHighestBarrier; }

// Reads the parts as the run would and tells whether a barrier height that
// the run could use is beyond the cap. Records past the match are looked at
// too, which only rejects more.
bool barrier_beyond_cap(const Parts& parts) {
  if (parts.barriers) {
    RecordReader table(*parts.barriers);
    std::array<double, 9> T{};
    while (!table.met_end() && table.position() < parts.barriers->size()) {
      if (table.read_list(T) != RecordReader::Status::ok) break;
      if (too_high(T[5])) return true;
    }
  }
  RecordReader console(parts.console);
  std::array<double, 4> reply{};
  if (console.read_list(reply) != RecordReader::Status::ok) return false;
  // The two prompts put B0 first and second.
  for (int prompt = 0; prompt < 2; ++prompt) {
    if (console.read_list(reply) != RecordReader::Status::ok) return false;
    if (too_high(reply[0]) || too_high(reply[1])) return true;
  }
  return false;
}

void write_file(std::string_view name, std::string_view bytes) {
  std::FILE* file = std::fopen(std::string(name).c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

int memory_file(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

void refill(int fd, std::string_view bytes) {
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  ::lseek(fd, 0, SEEK_SET);
}

std::string contents(int fd) {
  std::string text(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
  if (::pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) std::abort();
  return text;
}

[[noreturn]] void wrong(const char* what, int status, std::string_view error) {
  std::fprintf(stderr, "run_fuzz: %s (status %d), standard error:\n%.*s\n", what, status,
               static_cast<int>(error.size()), error.data());
  std::abort();
}

// The first line of standard error must say why the run ended.
void check_ending(int status, const std::string& error) {
  if (std::find(kStatuses.begin(), kStatuses.end(), status) == kStatuses.end()) wrong("unknown status", status, error);
  const std::string_view first(error.data(), std::min(error.size(), error.find("\r\n")));
  if (status == 0) {
    // Only warnings about nuclei missing from the mass table.
    std::size_t at = 0;
    while (at < error.size()) {
      if (error.compare(at, 9, "warning: ") != 0) wrong("unexpected text after a normal run", status, error);
      const std::size_t end = error.find("\r\n", at);
      if (end == std::string::npos) wrong("unterminated line", status, error);
      at = end + 2;
    }
  } else if (status == 2) {
    if (!first.starts_with("quenrik4: ")) wrong("missing reaction message", status, error);
  } else {
    const std::string expected = "forrtl: severe (" + std::to_string(status) + "): ";
    if (!first.starts_with(expected)) wrong("missing failure message", status, error);
  }
}

// The run's working directory and console. libFuzzer keeps its own working
// directory (corpus and findings are named relative to it): the run is
// entered and left around each input.
std::string file_contents(const char* name) {
  std::string text;
  if (std::FILE* file = std::fopen(name, "rb")) {
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) text.append(block, got);
    std::fclose(file);
  }
  return text;
}

// A normal run leaves the header first in fusion.dat and output.dat and the
// excitation energy last in output.dat: nothing may be lost on the way.
void check_results(int status, const std::string& error) {
  if (status != 0) return;
  const std::string fusion = file_contents("fusion.dat");
  const std::string summary = file_contents("output.dat");
  const std::string header = summary.substr(0, summary.find("\r\n") + 2);
  if (header.size() < 3 || !fusion.starts_with(header)) wrong("header record missing", status, error);
  const std::size_t last = summary.rfind("\r\n", summary.size() - 3);
  if (!summary.ends_with("\r\n") || last == std::string::npos ||
      summary.compare(last + 2, 31, " Excitation energy at E=VBass :") != 0) {
    wrong("summary incomplete", status, error);
  }
}

struct Workplace {
  fs::path dir;
  int input = memory_file("console-input");
  int output = memory_file("console-output");
  int error = memory_file("console-error");

  Workplace() {
    std::string pattern = (fs::temp_directory_path() / "quenrik4-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
  }
};

class Inside {
 public:
  explicit Inside(const fs::path& dir) : home_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (home_ < 0 || ::chdir(dir.c_str()) != 0) std::abort();
  }
  ~Inside() {
    if (::fchdir(home_) != 0) std::abort();
    ::close(home_);
  }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  int home_;
};

Workplace* workplace = nullptr;

void remove_workplace() {
  std::error_code ignored;
  fs::remove_all(workplace->dir, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  workplace = new Workplace;
  std::atexit(remove_workplace);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Parts parts = split(std::string_view(reinterpret_cast<const char*>(data), size));
  if (barrier_beyond_cap(parts)) return -1;  // not worth the time; keep it out of the corpus

  const Inside inside(workplace->dir);
  for (std::string_view name : kFiles) ::unlink(std::string(name).c_str());
  if (parts.barriers) write_file(kFiles[0], *parts.barriers);
  if (parts.masses) write_file(kFiles[1], *parts.masses);
  refill(workplace->input, parts.console);
  refill(workplace->output, {});
  refill(workplace->error, {});

  int status = -1;
  {
    textio::Io io(textio::Console{workplace->input, workplace->output, workplace->error});
    try {
      driver::run(io);
    } catch (const textio::RunEnd& end) {
      status = end.status;
    }
  }
  const std::string error = contents(workplace->error);
  check_ending(status, error);
  check_results(status, error);
  return 0;
}
