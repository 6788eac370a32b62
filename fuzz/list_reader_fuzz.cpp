// Arbitrary bytes through list-directed reading. The first byte chooses the
// number of items per statement and a small buffer size; the rest is the
// stream. The same stream is read from memory, from a descriptor through that
// small buffer (so that values and records straddle buffer loads) and from a
// descriptor through the default buffer: all three must agree statement by
// statement, and a rewind must give the first statement again.

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "textio/list_input.hpp"

namespace {

using textio::RecordReader;

// What one statement left behind. A statement that fails ends the run, so
// after a failure only the kind of failure counts.
struct Statement {
  RecordReader::Status status;
  std::array<std::uint64_t, 16> bits{};  // the items as bit patterns: NaNs compare too
  std::uint64_t position;
  bool met_end;

  bool operator==(const Statement& other) const {
    if (status != RecordReader::Status::ok || other.status != RecordReader::Status::ok) return status == other.status;
    return bits == other.bits && position == other.position && met_end == other.met_end;
  }
};

[[noreturn]] void mismatch(const char* what, std::size_t statement) {
  std::fprintf(stderr, "list_reader_fuzz: %s differ at statement %zu\n", what, statement);
  std::abort();
}

class Memfd {
 public:
  explicit Memfd(std::string_view bytes) : fd_(::memfd_create("list_reader_fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) std::abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (put <= 0) std::abort();
      done += static_cast<std::size_t>(put);
    }
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~Memfd() { ::close(fd_); }
  Memfd(const Memfd&) = delete;
  Memfd& operator=(const Memfd&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

Statement read_statement(RecordReader& reader, std::size_t count) {
  std::array<double, 16> items;
  // Items a statement does not fill keep what they had: start from a pattern.
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = -0.5 - static_cast<double>(i);
  Statement s;
  s.status = reader.read_list(std::span<double>(items.data(), count));
  for (std::size_t i = 0; i < items.size(); ++i) std::memcpy(&s.bits[i], &items[i], sizeof(double));
  s.position = reader.position();
  s.met_end = reader.met_end();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = data[0] & 0x0f;             // 0 to 15 items
  const std::size_t small_buffer = 1 + (data[0] >> 4);  // 1 to 16 bytes
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Memfd file(stream);
  const Memfd same_file(stream);
  RecordReader in_memory(stream);
  RecordReader small(file.fd(), small_buffer);
  RecordReader large(same_file.fd());

  std::vector<Statement> seen;
  // Every successful statement consumes at least one byte or meets the end.
  for (std::size_t n = 0; n <= stream.size() + 1; ++n) {
    const Statement a = read_statement(in_memory, count);
    if (!(read_statement(small, count) == a)) mismatch("memory and small buffer", n);
    if (!(read_statement(large, count) == a)) mismatch("memory and default buffer", n);
    if (a.position > stream.size()) mismatch("position and size", n);
    if (!seen.empty() && a.position < seen.back().position) mismatch("successive positions", n);
    seen.push_back(a);
    if (a.status != RecordReader::Status::ok || a.met_end) break;
  }
  if (seen.back().status == RecordReader::Status::ok && !seen.back().met_end) mismatch("statement count", seen.size());

  for (RecordReader* reader : {&in_memory, &small, &large}) {
    reader->rewind();
    if (reader->position() != 0 || reader->met_end()) mismatch("rewound state", 0);
    if (!(read_statement(*reader, count) == seen.front())) mismatch("first statement after rewind", 0);
  }
  return 0;
}
