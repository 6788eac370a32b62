// Output editing: Fw.d and Iw fields, formats as lists of descriptors, and
// list-directed records of 16-bit integers and strings.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace textio {

struct Descriptor {
  enum class Kind : std::uint8_t { skip, literal, real, integer };
  Kind kind;
  int width = 0;   // nX: columns skipped; Fw.d, Iw: w
  int digits = 0;  // Fw.d: d
  int repeat = 1;  // rFw.d, rIw
  std::string_view text = {};
};

constexpr Descriptor X(int n) { return {Descriptor::Kind::skip, n}; }
constexpr Descriptor Lit(std::string_view text) { return {Descriptor::Kind::literal, 0, 0, 1, text}; }
constexpr Descriptor F(int w, int d, int repeat = 1) { return {Descriptor::Kind::real, w, d, repeat}; }
constexpr Descriptor I(int w, int repeat = 1) { return {Descriptor::Kind::integer, w, 0, repeat}; }

using Format = std::span<const Descriptor>;

// One item of a formatted record: a double for Fw.d, a 32-bit integer for Iw.
struct Value {
  constexpr Value(double d) : real(d), is_integer(false) {}
  constexpr Value(std::int32_t i) : integer(i), is_integer(true) {}
  double real = 0.0;
  std::int32_t integer = 0;
  bool is_integer;
};

// One item of a list-directed record.
struct ListItem {
  constexpr ListItem(std::int16_t i) : integer(i), is_integer(true) {}
  constexpr ListItem(std::string_view s) : text(s), is_integer(false) {}
  constexpr ListItem(const char* s) : text(s), is_integer(false) {}
  std::int16_t integer = 0;
  std::string_view text = {};
  bool is_integer;
};

// Appends an Fw.d field of `value` to `out`: exactly w characters.
void edit_real(std::string& out, double value, int w, int d);
// Appends the shortest text that reads back as `value`, for the program's
// own messages (no field, no rounding).
void edit_shortest(std::string& out, double value);
// Appends an Iw field of `value` to `out`: exactly w characters.
void edit_integer(std::string& out, std::int32_t value, int w);

inline constexpr std::string_view kRecordEnd = "\r\n";

// Appends the one record (CR LF included) that a format renders from the
// items; the items match the F and I descriptors in number and kind.
void render_formatted(std::string& out, Format format, std::initializer_list<Value> items);

// Appends the records (each with its CR LF) of one list-directed output statement.
void render_list(std::string& out, std::initializer_list<ListItem> items);

}  // namespace textio
