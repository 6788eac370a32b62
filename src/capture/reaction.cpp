/*
 * Parses a reaction written as "48Ca+208Pb", "48Ca 208Pb" or four whole numbers, and maps element
 * symbols to charge numbers. parse_reaction trims the text, tries the named form, falls back to
 * the numeric form, and finally applies reaction_refusal. element_number searches element_symbol's
 * table without regard to case.
 */
#include <cctype>
#include <charconv>
#include <string>
#include <vector>

#include "nucdata/elements.hpp"
#include "quenrik4/capture.hpp"

namespace quenrik4 {

namespace {

constexpr const char* kForms = "write it as 48Ca+208Pb or as four whole numbers A1 Z1 A2 Z2, e.g. 48 20 208 82";

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// A whole number of digits with an optional sign, nothing else.
bool whole_number(std::string_view s, double& value) {
  // A leading '+' is removed here because std::from_chars does not accept it; a '-' sign is left
  // to from_chars.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long n = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // A trailing character such as "48x" leaves end short of the field's end, so the field is
  // rejected.
  if (ec != std::errc{} || end != s.data() + s.size() || s.empty()) return false;
  value = static_cast<double>(n);
  return true;
}

// "48Ca": the mass number's digits, then a symbol of one or two letters.
bool nucleus(std::string_view s, double& A, double& Z, std::string& error) {
  s = trimmed(s);
  std::size_t digits = 0;
  while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[digits]))) ++digits;
  const std::string_view symbol = s.substr(digits);
  // The symbol must be one or two characters, starting and ending with a letter. "Ca" fails for
  // lack of digits, and "48Cal" fails for length.
  if (digits == 0 || symbol.empty() || symbol.size() > 2 || !std::isalpha(static_cast<unsigned char>(symbol.front())) ||
      !std::isalpha(static_cast<unsigned char>(symbol.back())) || !whole_number(s.substr(0, digits), A)) {
    return false;
  }
  // An unknown symbol still returns true, with error set, so the named form is chosen and its
  // element message is thrown instead of falling back to numbers.
  Z = element_number(symbol);
  if (Z == 0) error = '"' + std::string(symbol) + "\" is not an element symbol of the table (H to Ds, Z = 1 to 110)";
  return true;
}

std::vector<std::string_view> split(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while ((i = s.find_first_not_of(separators, i)) != std::string_view::npos) {
    const std::size_t end = std::min(s.find_first_of(separators, i), s.size());
    fields.push_back(s.substr(i, end - i));
    i = end;
  }
  return fields;
}

Reaction parse_either_form(std::string_view s) {
  if (s.empty()) throw CaptureError(std::string("no reaction: ") + kForms);
  Reaction r;
  std::string error;
  // Named nuclei: split at '+', else at the blanks after the first symbol.
  std::vector<std::string_view> nuclei;
  // plus > 0 keeps a leading '+' from splitting the text. "48 20 208 82" has no '+', splits into
  // four fields at blanks, fails as nuclei, and is read as numbers.
  if (const std::size_t plus = s.find('+'); plus != std::string_view::npos && plus > 0) {
    nuclei = {s.substr(0, plus), s.substr(plus + 1)};
  } else {
    nuclei = split(s, " \t");
  }
  if (nuclei.size() == 2 && nucleus(nuclei[0], r.A1, r.Z1, error) && nucleus(nuclei[1], r.A2, r.Z2, error)) {
    if (!error.empty()) throw CaptureError(error);
    return r;
  }
  // A failed named attempt can leave an element message behind; clearing it keeps that message
  // from appearing with the numeric form.
  error.clear();
  // Commas count as separators here, so "48,20,208,82" is also accepted.
  const std::vector<std::string_view> numbers = split(s, " \t,");
  double* const out[] = {&r.A1, &r.Z1, &r.A2, &r.Z2};
  if (numbers.size() != 4) throw CaptureError('"' + std::string(s) + "\" is not a reaction: " + kForms);
  for (std::size_t k = 0; k < 4; ++k) {
    if (!whole_number(numbers[k], *out[k])) {
      throw CaptureError('"' + std::string(numbers[k]) + "\" is not a whole number: " + kForms);
    }
  }
  return r;
}

}  // namespace

std::string_view element_symbol(int Z) noexcept {
  if (!nucdata::in_element_table(Z)) return {};
  const std::string_view symbol = nucdata::element_symbol(Z);
  // A one-letter symbol stored with a trailing blank is cut to its letter, so "H " compares as
  // "H".
  return symbol.back() == ' ' ? symbol.substr(0, 1) : symbol;
}

int element_number(std::string_view symbol) noexcept {
  if (symbol.empty() || symbol.size() > 2) return 0;
  // The first matching Z is returned; 0 means no element matched.
  for (int Z = nucdata::kFirstElement; Z <= nucdata::kLastElement; ++Z) {
    const std::string_view known = element_symbol(Z);
    if (known.size() != symbol.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < known.size(); ++i) {
      same = same &&
             std::tolower(static_cast<unsigned char>(known[i])) == std::tolower(static_cast<unsigned char>(symbol[i]));
    }
    if (same) return Z;
  }
  return 0;
}

Reaction parse_reaction(std::string_view text) {
  const Reaction r = parse_either_form(trimmed(text));
  if (const std::string error = reaction_refusal(r); !error.empty()) throw CaptureError(error);
  return r;
}

}  // namespace quenrik4
