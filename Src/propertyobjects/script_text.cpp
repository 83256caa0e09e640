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

std::optional<UniString> ScriptNumber(const UniString& factorText) {
  std::u16string_view text = factorText.View();
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  std::string number;  // ASCII: sign, digits, point
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    if (text.front() == u'-') number += '-';
    text.remove_prefix(1);
  }
  std::string whole, fraction;
  bool marked = false;
  for (char16_t c : text) {
    if (c >= u'0' && c <= u'9') {
      (marked ? fraction : whole) += static_cast<char>(c);
    } else if ((c == u',' || c == u'.') && !marked) {
      marked = true;
    } else {
      return std::nullopt;
    }
  }
  if (whole.empty() && fraction.empty()) return std::nullopt;
  number += whole.empty() ? "0" : whole;
  if (!fraction.empty()) number += "." + fraction;
  // The host reads the factor as a double: a number past its range (or so
  // small that it is lost) would not be the number of the file.
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  return UniString::FromCodePage(number);
}

}  // namespace mv
