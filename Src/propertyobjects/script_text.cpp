#include "script_text.h"

#include <charconv>
#include <cmath>

namespace mv {
namespace {

template <typename Char>
bool IsControl(Char c) {
  return c < 0x20 || c == 0x7F;
}

template <typename Char>
Char Safe(Char c) {
  if (c == Char('"')) return Char('\'');
  if (IsControl(c)) return Char(' ');
  return c;
}

}  // namespace

UniString ScriptSafe(const UniString& text) {
  std::u16string u = text.Units();
  for (char16_t& c : u) c = Safe(c);
  return UniString(std::move(u));
}

std::string ScriptSafe(const std::string& text) {
  std::string s = text;
  // Where char is signed, a byte such as 0xE4 would be negative, pass the below-0x20 test and turn
  // blank without the unsigned cast.
  for (char& c : s) c = static_cast<char>(Safe(static_cast<unsigned char>(c)));
  return s;
}

bool FitsScriptString(const std::string& text) {
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u == '"' || IsControl(u)) return false;
  }
  return true;
}

namespace {

// The number of a factor text's characters (8-bit bytes or UTF-16 units:
// only ASCII counts, and a byte from 0x80 is no ASCII unit either).
template <typename Char>
bool NumberOf(std::basic_string_view<Char> text, std::string& number) {
  while (!text.empty() && (text.front() == Char(' ') || text.front() == Char('\t'))) text.remove_prefix(1);
  while (!text.empty() && (text.back() == Char(' ') || text.back() == Char('\t'))) text.remove_suffix(1);
  number.clear();  // ASCII: sign, digits, point
  if (!text.empty() && (text.front() == Char('+') || text.front() == Char('-'))) {
    if (text.front() == Char('-')) number += '-';
    text.remove_prefix(1);
  }
  std::string whole, fraction;
  bool marked = false;
  for (Char c : text) {
    if (c >= Char('0') && c <= Char('9')) {
      (marked ? fraction : whole) += static_cast<char>(c);
    } else if ((c == Char(',') || c == Char('.')) && !marked) {
      marked = true;
    } else {
      return false;
    }
  }
  if (whole.empty() && fraction.empty()) return false;
  number += whole.empty() ? "0" : whole;
  if (!fraction.empty()) number += "." + fraction;
  // The host reads the factor as a double: a number past its range (or so
  // small that it is lost) would not be the number of the file.
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
  return ec == std::errc() && end == number.data() + number.size() && std::isfinite(value);
}

}  // namespace

bool ScriptNumberText(const UniString& factorText, std::string& number) {
  // An 8-bit slice is read as its bytes, without widening it.
  if (factorText.IsCodePageSlice()) return NumberOf(factorText.SliceBytes(), number);
  return NumberOf(factorText.View(), number);
}

std::optional<UniString> ScriptNumber(const UniString& factorText) {
  std::string number;
  if (!ScriptNumberText(factorText, number)) return std::nullopt;
  return UniString::FromCodePage(number);
}

}  // namespace mv
