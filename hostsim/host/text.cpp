#include "text.h"

#include <merivo/result_codes.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "text_codec.h"

namespace merivo::host {
namespace {

struct ResultName {
  int32_t code;
  const char* name;
};
// ResultText and ParseResult search this one table, so a name that is printed can be typed back in
// a script.
constexpr ResultName kResultNames[] = {
    {MV_ERR_MISSING_FUNCTION, "ErrMissingFunction"}, {MV_ERR_LIBPART_NOT_FOUND, "ErrLibPartNotFound"},
    {MV_ERR_NO_HOST_TABLE, "ErrNoHostTable"},         {MV_ERR_GENERAL, "ErrGeneral"},
    {MV_RESULT_CANCELLED, "ResultCancelled"},         {MV_RESULT_REFUSED, "ResultRefused"},
};

}  // namespace

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Files and transcripts keep lone surrogates, so that names round-trip.
std::u16string Utf8ToUtf16(std::string_view text) {
  return platform::Utf8ToUtf16(text, platform::LoneSurrogates::Keep);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text, platform::LoneSurrogates::Keep);
}

std::string Utf16ToCp1252(std::u16string_view text) { return platform::Utf16ToCp1252(text); }

std::string Cp1252ToUtf8(std::string_view text) { return platform::Utf16ToUtf8(platform::Cp1252ToUtf16(text)); }

std::u16string ReadU16(const MvChar16* text, std::size_t maxUnits) {
  std::u16string out;
  if (text == nullptr) return out;
  // The count is tested before the unit is read, so a text without a terminator is not read past
  // maxUnits.
  for (std::size_t i = 0; i < maxUnits && text[i] != 0; ++i) out.push_back(static_cast<char16_t>(text[i]));
  return out;
}

std::string ReadField8(const char* field, std::size_t capacity) {
  if (field == nullptr) return {};
  const void* zero = std::memchr(field, 0, capacity);
  std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : capacity;
  return std::string(field, n);
}

void WriteField8(char* field, std::size_t capacity, std::string_view text) {
  if (field == nullptr || capacity == 0) return;
  std::size_t n = std::min(text.size(), capacity - 1);
  // Zeroing the whole field first supplies both terminator and tail: with capacity 8, a 10-byte
  // text is cut to 7 bytes and the eighth stays 0.
  std::memset(field, 0, capacity);
  std::memcpy(field, text.data(), n);
}

void WriteFieldU16(MvChar16* field, std::size_t capacity, std::u16string_view text) {
  if (field == nullptr) return;
  std::size_t n = std::min(text.size(), capacity);
  for (std::size_t i = 0; i < capacity; ++i) field[i] = i < n ? static_cast<MvChar16>(text[i]) : 0;
}

std::string GuidToText(const MvGuid& g) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
  return buf;
}

std::optional<MvGuid> ParseGuid(std::string_view text) {
  text = Trim(text);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  std::string hex;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Rejects a missing dash as well as a dash where a digit belongs; 32 digits remain of the 36
    // characters.
    if (dash != (text[i] == '-')) return std::nullopt;
    if (!dash) {
      if (HexValue(text[i]) < 0) return std::nullopt;
      hex.push_back(text[i]);
    }
  }
  auto field = [&](std::size_t from, std::size_t digits) {
    uint32_t v = 0;
    for (std::size_t i = 0; i < digits; ++i) v = (v << 4) | static_cast<uint32_t>(HexValue(hex[from + i]));
    return v;
  };
  MvGuid g{};
  g.data1 = field(0, 8);
  g.data2 = static_cast<uint16_t>(field(8, 4));
  g.data3 = static_cast<uint16_t>(field(12, 4));
  // Digits 16 to 31 fill these bytes in text order: i = 0 takes digits 16 and 17, i = 7 takes 30
  // and 31.
  for (std::size_t i = 0; i < 8; ++i) g.data4[i] = static_cast<uint8_t>(field(16 + 2 * i, 2));
  return g;
}

std::string ResultText(int32_t result) {
  for (const auto& r : kResultNames) {
    if (r.code != result) continue;
    char buf[64];
    // Large negative codes print in hexadecimal, the others in decimal: -2130313215 shows as
    // 0x81060001, -7004 as itself.
    if (result < -0xFFFF) {
      std::snprintf(buf, sizeof buf, "%s (0x%08X)", r.name, static_cast<uint32_t>(result));
    } else {
      std::snprintf(buf, sizeof buf, "%s (%d)", r.name, result);
    }
    return buf;
  }
  return std::to_string(result);
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // The sign is already gone, so "-0x10" gives -16. A bare "0x" is too short to count as a prefix
  // and fails at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 16) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    int d = HexValue(c);
    // HexValue accepts a to f in either base; the test against base is what rejects "1a" as a
    // decimal.
    if (d < 0 || d >= base) return std::nullopt;
    v = v * base + d;
  }
  return negative ? -v : v;
}

std::optional<int32_t> ParseResult(std::string_view text) {
  text = Trim(text);
  for (const auto& r : kResultNames) {
    if (text == r.name) return r.code;
  }
  if (text == "NoError") return MV_NO_ERROR;
  auto v = ParseInteger(text);
  if (!v) return std::nullopt;
  if (*v >= INT32_MIN && *v <= INT32_MAX) return static_cast<int32_t>(*v);
  // A code written as 32 unsigned bits wraps to its signed form: 0x81060001 parses as 2164654081
  // and becomes -2130313215.
  if (*v > INT32_MAX && *v <= static_cast<int64_t>(UINT32_MAX)) return static_cast<int32_t>(static_cast<uint32_t>(*v));
  return std::nullopt;
}

// Answers a view into the caller's text, which must outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string Quote(std::string_view utf8) { return "'" + std::string(utf8) + "'"; }

std::string Line::RestFrom(std::size_t i) const {
  if (i >= tokens.size()) return {};
  // Only a quoted last word loses its quotes and escapes: for say "a b", RestFrom(1) is a b, but
  // for say "a" b it is the raw "a" b.
  if (i + 1 == tokens.size() && tokens[i].quoted) return tokens[i].value;
  return std::string(Trim(std::string_view(raw).substr(tokens[i].begin)));
}

std::optional<Line> Tokenize(std::string_view text, std::string* error) {
  Line line;
  line.raw = std::string(text);
  std::size_t i = 0;
  auto blank = [&](std::size_t k) { return text[k] == ' ' || text[k] == '\t' || text[k] == '\r'; };
  while (true) {
    while (i < text.size() && blank(i)) ++i;
    if (i >= text.size()) break;
    Token t;
    t.begin = i;
    if (text[i] == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < text.size()) {
        char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // A backslash escapes only a quote or another backslash; before any other character it is
        // kept, so "C:\temp" needs no doubling.
        if (c == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\')) c = text[i++];
        t.value.push_back(c);
      }
      if (!closed) {
        if (error) *error = "unterminated quoted text";
        return std::nullopt;
      }
    } else {
      while (i < text.size() && !blank(i)) t.value.push_back(text[i++]);
    }
    t.end = i;
    line.tokens.push_back(std::move(t));
  }
  return line;
}

}  // namespace merivo::host
