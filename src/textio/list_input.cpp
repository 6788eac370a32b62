#include "list_input.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "charconv.hpp"

namespace textio {
namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_word(std::string_view text, std::string_view word) {
  return text.size() == word.size() &&
         std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) { return lower(a) == b; });
}

bool is_special_word(std::string_view body) {
  if (equals_word(body, "inf") || equals_word(body, "infinity") || equals_word(body, "nan")) return true;
  // nan(payload), as the C library writes it
  return body.size() >= 5 && equals_word(body.substr(0, 4), "nan(") && body.back() == ')' &&
         std::all_of(body.begin() + 4, body.end() - 1,
                     [](char c) { return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_'; });
}

// What a byte is to the list-directed lexer.
enum Kind : unsigned char { kValue, kBlank, kComma, kSlash };

constexpr std::array<Kind, 256> kKinds = [] {
  std::array<Kind, 256> kinds{};
  for (const unsigned char c : {' ', '\t', '\r', '\n'}) kinds[c] = kBlank;
  kinds[','] = kComma;
  kinds['/'] = kSlash;
  return kinds;
}();

constexpr Kind kind(char c) { return kKinds[static_cast<unsigned char>(c)]; }
constexpr bool is_separator(char c) { return kind(c) != kValue; }

// The end of the value that starts at first: the first separator, or last.
const char* value_end(const char* first, const char* last) {
  while (first != last && !is_separator(*first)) ++first;
  return first;
}

// Powers of ten that a double holds exactly.
constexpr std::array<double, 23> kExactPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Reads digits with at most one point and an optional exponent (E, D or Q, a
// sign, at most three digits) from p on, and returns where they stop.
// Digits m and a power of ten e with m <= 2^53 and |e| <= 22 are both exact
// doubles, so one multiplication or division, rounded to nearest-even, gives
// the double nearest to m x 10^e: the same as from_chars. Other text (too many
// digits, a far exponent, no digits) gives nullptr and leaves value unchanged,
// for the general conversion to decide. Without kBounded the text is known to
// be followed, at end at the latest, by a separator other than a blank, where
// every scan stops on its own.
template <bool kBounded>
const char* exact_decimal(const char* p, const char* const end, double& value) noexcept {
  constexpr std::uint64_t kMaxExact = std::uint64_t{1} << 53;
  constexpr std::ptrdiff_t kMaxDigits = 19;  // 10^19 - 1 < 2^64
  const auto digit_at = [end](const char* q) { return (!kBounded || q != end) && is_digit(*q); };
  std::uint64_t m = 0;
  const char* const first = p;
  for (; digit_at(p); ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
  std::ptrdiff_t digits = p - first;
  std::ptrdiff_t fraction = 0;
  if ((!kBounded || p != end) && *p == '.') {
    const char* const point = p;
    for (++p; digit_at(p); ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
    fraction = p - point - 1;
    digits += fraction;
  }
  if (digits == 0 || digits > kMaxDigits || m > kMaxExact) return nullptr;
  std::ptrdiff_t exponent = 0;
  if ((!kBounded || p != end) && (lower(*p) == 'e' || lower(*p) == 'd' || lower(*p) == 'q')) {
    bool negative = false;
    if (++p, (!kBounded || p != end) && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* const first_digit = p;
    for (; digit_at(p) && p - first_digit < 3; ++p) exponent = exponent * 10 + (*p - '0');
    if (p == first_digit || digit_at(p)) return nullptr;
    if (negative) exponent = -exponent;
  }
  exponent -= fraction;
  if (exponent < -22 || exponent > 22) return nullptr;
  const double digits_value = static_cast<double>(m);
  value = exponent < 0 ? digits_value / kExactPowers[static_cast<std::size_t>(-exponent)]
                       : digits_value * kExactPowers[static_cast<std::size_t>(exponent)];
  return p;
}

// The last byte of text that is a separator other than a blank space, or the
// start of the text when there is none.
const char* last_stop(std::string_view text) {
  for (std::size_t k = text.size(); k > 0; --k) {
    if (is_separator(text[k - 1]) && text[k - 1] != ' ') return text.data() + (k - 1);
  }
  return text.data();
}

// The general conversion of an unsigned value that is not a word.
bool general_decimal(std::string_view body, double& magnitude) noexcept {
  std::size_t k = 0;
  std::size_t digits = 0;
  bool point = false;
  for (; k < body.size(); ++k) {
    if (is_digit(body[k])) {
      ++digits;
    } else if (body[k] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  std::size_t exponent_letter = std::string_view::npos;
  if (k < body.size()) {
    const char e = lower(body[k]);
    if (e != 'e' && e != 'd' && e != 'q') return false;
    exponent_letter = k++;
    if (k < body.size() && (body[k] == '+' || body[k] == '-')) ++k;
    if (k == body.size()) return false;
    for (; k < body.size(); ++k) {
      if (!is_digit(body[k])) return false;
    }
  }
  std::array<char, 4100> copy;
  if (body.size() >= copy.size()) return false;
  const char* first = body.data();
  // from_chars knows only E; a D or Q exponent is rewritten in a copy, and so
  // is a value beyond the range of a double, for strtod.
  const auto in_copy = [&] {
    std::memcpy(copy.data(), body.data(), body.size());
    if (exponent_letter != std::string_view::npos) copy[exponent_letter] = 'e';
    copy[body.size()] = '\0';
    return copy.data();
  };
  if (exponent_letter != std::string_view::npos && lower(body[exponent_letter]) != 'e') first = in_copy();
  const auto [ptr, ec] = from_chars_double(first, first + body.size(), magnitude);
  if (ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: the C library gives infinity or zero.
    magnitude = std::strtod(first == body.data() ? in_copy() : first, nullptr);
  } else if (ec != std::errc{} || ptr != first + body.size()) {
    return false;
  }
  return true;
}

}  // namespace

bool parse_number(std::string_view text, double& value) noexcept {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return false;

  double magnitude = 0.0;
  const char first = lower(body[0]);
  if (first == 'i' || first == 'n') {
    if (!is_special_word(body)) return false;
    from_chars_double(body.data(), body.data() + body.size(), magnitude);
  } else if (exact_decimal<true>(body.data(), body.data() + body.size(), magnitude) != body.data() + body.size() &&
             !general_decimal(body, magnitude)) {
    return false;
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

// One byte more than a load: the stop byte after the loaded bytes.
RecordReader::RecordReader(int fd, std::size_t capacity)
    : fd_(fd), storage_(new char[capacity + 1]), data_(storage_.get()), capacity_(capacity), stop_(data_) {
  storage_[0] = '\n';
}

RecordReader::RecordReader(std::string_view bytes) : data_(bytes.data()), len_(bytes.size()), stop_(last_stop(bytes)) {}

void RecordReader::rewind() noexcept {
  met_end_ = false;
  pos_ = 0;
  // A buffer that still holds the start of the file is reused as it is: the
  // descriptor then stands right after it, where the next load continues.
  if (base_ != 0 && fd_ >= 0) {
    ::lseek(fd_, 0, SEEK_SET);
    base_ = 0;
    len_ = 0;
    stop_ = data_;
  }
}

int RecordReader::refill() {
  if (fd_ < 0) return kEnd;
  for (;;) {
    const ssize_t got = ::read(fd_, storage_.get(), capacity_);
    if (got > 0) {
      base_ += len_;
      pos_ = 0;
      len_ = static_cast<std::size_t>(got);
      storage_[len_] = '\n';
      stop_ = data_ + len_;
      return static_cast<unsigned char>(data_[0]);
    }
    if (got == 0) return kEnd;
    if (errno != EINTR) return kError;
  }
}

RecordReader::Status RecordReader::scan_token(std::string_view& token) {
  const char* start = data_ + pos_;
  const char* stop = value_end(start, data_ + len_);
  // One limit wherever the value stands, within one buffer load or across two.
  if (static_cast<std::size_t>(stop - start) > kMaxToken) return Status::syntax_error;
  if (stop != data_ + len_) {
    pos_ = static_cast<std::size_t>(stop - data_);
    token = std::string_view(start, static_cast<std::size_t>(stop - start));
    return Status::ok;
  }
  token_.assign(start, stop);
  pos_ = len_;
  for (;;) {
    const int c = peek();
    if (c == kError) return Status::read_error;
    if (c == kEnd || is_separator(static_cast<char>(c))) break;
    const char* more = data_ + pos_;
    const char* end = value_end(more, data_ + len_);
    if (token_.size() + static_cast<std::size_t>(end - more) > kMaxToken) return Status::syntax_error;
    token_.append(more, end);
    pos_ = static_cast<std::size_t>(end - data_);
  }
  token = token_;
  return Status::ok;
}

RecordReader::Status RecordReader::skip_rest_of_record() {
  // Most statements end with their record's last value.
  if (pos_ < len_ && data_[pos_] == '\n') {
    ++pos_;
    return Status::ok;
  }
  for (;;) {
    const char* start = data_ + pos_;
    const void* lf = std::memchr(start, '\n', len_ - pos_);
    if (lf != nullptr) {
      pos_ = static_cast<std::size_t>(static_cast<const char*>(lf) - data_) + 1;
      return Status::ok;
    }
    pos_ = len_;
    const int c = refill();
    if (c == kError) return Status::read_error;
    if (c == kEnd) {
      met_end_ = true;
      return Status::ok;
    }
  }
}

RecordReader::Status RecordReader::read_list(std::span<double> items) {
  std::size_t filled = 0;
  bool value_since_comma = false;  // the start of a statement counts as a comma
  while (filled < items.size()) {
    const char* p = data_ + pos_;
    const char* const end = data_ + len_;
    if (p < stop_) {
      // The common value, a plain number with the stop byte beyond it, is
      // converted in place in one pass, without a test for the end at each
      // byte; the rest, and values that may go on in the next load, go
      // through the token.
      while (*p == ' ') ++p;
      if (p < stop_ && kind(*p) == kValue) {
        const bool negative = *p == '-';
        double magnitude;
        const char* after = exact_decimal<false>(p + (negative || *p == '+'), stop_, magnitude);
        if (after != nullptr && after != end && is_separator(*after)) {
          pos_ = static_cast<std::size_t>(after - data_);
          value_since_comma = true;
          items[filled++] = negative ? -magnitude : magnitude;
          continue;
        }
      }
    }
    while (p != end && kind(*p) == kBlank) ++p;
    pos_ = static_cast<std::size_t>(p - data_);
    if (p == end) {
      const int c = refill();
      if (c == kError) return Status::read_error;
      if (c == kEnd) {
        met_end_ = true;
        return Status::end_of_file;
      }
      continue;
    }
    if (*p == ',') {
      ++pos_;
      if (!value_since_comma) ++filled;  // null value
      value_since_comma = false;
      continue;
    }
    if (*p == '/') {
      ++pos_;
      return skip_rest_of_record();
    }
    value_since_comma = true;
    std::string_view token;
    if (const Status s = scan_token(token); s != Status::ok) return s;

    std::uint64_t repeat = 1;
    if (const auto star = token.find('*'); star != std::string_view::npos) {
      const std::string_view count = token.substr(0, star);
      if (count.empty() || !std::all_of(count.begin(), count.end(), is_digit)) return Status::syntax_error;
      const auto [ptr, ec] = std::from_chars(count.data(), count.data() + count.size(), repeat);
      if (ec == std::errc::result_out_of_range) repeat = UINT64_MAX;
      if (repeat == 0) return Status::syntax_error;
      token.remove_prefix(star + 1);
      if (token.empty()) {  // r* : r null values
        filled += static_cast<std::size_t>(std::min<std::uint64_t>(repeat, items.size() - filled));
        continue;
      }
    }
    double value;
    if (!parse_number(token, value)) return Status::syntax_error;
    for (; repeat > 0 && filled < items.size(); --repeat) items[filled++] = value;
  }
  return skip_rest_of_record();
}

}  // namespace textio
