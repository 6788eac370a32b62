#include "edit_output.hpp"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>

#include "charconv.hpp"

namespace textio {
namespace {

void right_justify(std::string& out, std::string_view text, int w) {
  if (static_cast<int>(text.size()) > w) {
    out.append(static_cast<std::size_t>(w), '*');
    return;
  }
  out.append(static_cast<std::size_t>(w) - text.size(), ' ');
  out.append(text);
}

constexpr int kListRecordColumns = 80;
constexpr int kListIntegerColumns = 7;

}  // namespace

void edit_real(std::string& out, double value, int w, int d) {
  if (std::isnan(value)) {
    right_justify(out, "NaN", w);
    return;
  }
  if (std::isinf(value)) {
    const bool negative = value < 0;
    std::string_view text = negative ? "-Infinity" : "Infinity";
    if (static_cast<int>(text.size()) > w) text = negative ? "-Inf" : "Inf";
    right_justify(out, text, w);
    return;
  }
  // Wide enough for the largest double written with the widest d in use.
  std::array<char, 400> digits;
  auto [end, ec] = to_chars_fixed(digits.data(), digits.data() + digits.size() - 1, value, d);
  if (ec != std::errc{}) {
    out.append(static_cast<std::size_t>(w), '*');
    return;
  }
  if (d == 0) *end++ = '.';
  std::string_view text(digits.data(), static_cast<std::size_t>(end - digits.data()));
  // The zero before the point is optional: it goes when the field has no room.
  if (static_cast<int>(text.size()) > w) {
    if (text.starts_with("0.")) {
      text.remove_prefix(1);
    } else if (text.starts_with("-0.")) {
      digits[1] = '-';
      text.remove_prefix(1);
    }
  }
  right_justify(out, text, w);
}

void edit_shortest(std::string& out, double value) {
  std::array<char, 32> digits;
  out.append(digits.data(), to_chars_shortest(digits.data(), digits.data() + digits.size(), value).ptr);
}

void edit_integer(std::string& out, std::int32_t value, int w) {
  std::array<char, 16> digits;
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  right_justify(out, std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())), w);
}

void render_formatted(std::string& out, Format format, std::initializer_list<Value> items) {
  const Value* item = items.begin();
  for (const Descriptor& descriptor : format) {
    switch (descriptor.kind) {
      case Descriptor::Kind::skip: out.append(static_cast<std::size_t>(descriptor.width), ' '); break;
      case Descriptor::Kind::literal: out.append(descriptor.text); break;
      case Descriptor::Kind::real:
        for (int r = 0; r < descriptor.repeat; ++r, ++item) {
          assert(item != items.end() && !item->is_integer);
          edit_real(out, item->real, descriptor.width, descriptor.digits);
        }
        break;
      case Descriptor::Kind::integer:
        for (int r = 0; r < descriptor.repeat; ++r, ++item) {
          assert(item != items.end() && item->is_integer);
          edit_integer(out, item->integer, descriptor.width);
        }
        break;
    }
  }
  assert(item == items.end());
  out.append(kRecordEnd);
}

void render_list(std::string& out, std::initializer_list<ListItem> items) {
  int column = 0;
  bool first_item = true;
  bool after_integer = false;
  auto new_record = [&] {
    out.append(kRecordEnd);
    column = 0;
    first_item = true;
    after_integer = false;
  };
  for (const ListItem& item : items) {
    if (item.is_integer) {
      if (kListRecordColumns - column < kListIntegerColumns) new_record();
      edit_integer(out, item.integer, kListIntegerColumns);
      column += kListIntegerColumns;
      after_integer = true;
    } else {
      std::string_view rest = item.text;
      for (;;) {
        if (first_item || after_integer) {
          if (column == kListRecordColumns) new_record();
          out.push_back(' ');
          ++column;
        }
        first_item = false;
        after_integer = false;
        const auto room = static_cast<std::size_t>(kListRecordColumns - column);
        if (rest.size() <= room) break;
        out.append(rest.substr(0, room));
        rest.remove_prefix(room);
        new_record();
      }
      out.append(rest);
      column += static_cast<int>(rest.size());
    }
    first_item = false;
  }
  out.append(kRecordEnd);
}

}  // namespace textio
