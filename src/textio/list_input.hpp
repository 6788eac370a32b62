// List-directed input: splits records into numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace textio {

// Converts the text of one list-directed value (sign, digits with at most one
// point, exponent letter E, D or Q, or a word for infinity or not-a-number)
// to the nearest double. False when the text is not such a number.
bool parse_number(std::string_view text, double& value) noexcept;

// Reads list-directed statements from a file descriptor through a fixed
// buffer, or from bytes held in memory.
class RecordReader {
 public:
  enum class Status { ok, end_of_file, syntax_error, read_error };

  explicit RecordReader(int fd, std::size_t capacity = std::size_t{1} << 16);
  explicit RecordReader(std::string_view bytes);

  // Fills items from the next record onwards; a null value or a slash leaves
  // items unchanged. On success the rest of the last record is skipped.
  Status read_list(std::span<double> items);

  // Bytes of the stream consumed by the statements so far.
  std::uint64_t position() const noexcept { return base_ + pos_; }
  // A statement has met the end of the stream.
  bool met_end() const noexcept { return met_end_; }
  // Back to the first byte (the caller has repositioned the descriptor).
  void rewind() noexcept;

 private:
  static constexpr int kEnd = -1;
  static constexpr int kError = -2;
  static constexpr std::size_t kMaxToken = 4096;

  int peek() {
    if (pos_ < len_) return static_cast<unsigned char>(data_[pos_]);
    return refill();
  }
  int refill();
  Status scan_token(std::string_view& token);
  Status skip_rest_of_record();

  int fd_ = -1;
  std::unique_ptr<char[]> storage_;
  const char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  std::uint64_t base_ = 0;  // stream offset of data_[0]
  // A separator other than a blank space, at most one byte past the loaded
  // bytes: scans of plain numbers and blanks that start before it stop there.
  const char* stop_ = nullptr;
  bool met_end_ = false;
  std::string token_;  // a value that straddles two buffer loads
};

}  // namespace textio
