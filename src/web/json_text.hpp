// JSON text for the modules' answers to the page: numbers, strings and the
// fields of one flat object, appended to a string.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace web::json {

// Seventeen significant digits read back as the same double in JavaScript.
inline void number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.17g", value);
  out += digits;
}

inline void string(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

inline void key(std::string& out, const char* name) {
  if (out.back() != '{') out += ',';
  out += '"';
  out += name;
  out += "\":";
}

inline void field(std::string& out, const char* name, double value) {
  key(out, name);
  number(out, value);
}

inline void array(std::string& out, const char* name, const std::vector<double>& values) {
  key(out, name);
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    number(out, values[i]);
  }
  out += ']';
}

// {"error": message} in out ("" for none), as every entry point answers; the
// text stays valid until out changes.
inline const char* error_answer(std::string& out, const std::string& message) {
  out = "{";
  key(out, "error");
  string(out, message);
  out += '}';
  return out.c_str();
}

}  // namespace web::json
