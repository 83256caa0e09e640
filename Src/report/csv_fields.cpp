#include "csv_fields.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "base/codepage.h"

namespace mv {
namespace {

// Writes the UTF-8 form of `c` at `at` (room for four bytes) and answers the
// end.
char* Put(char* at, char32_t c) {
  if (c < 0x80) {
    *at++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *at++ = static_cast<char>(0xC0 | (c >> 6));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *at++ = static_cast<char>(0xE0 | (c >> 12));
    *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *at++ = static_cast<char>(0xF0 | (c >> 18));
    *at++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *at++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return at;
}

}  // namespace

namespace {

// Of each byte of an 8-bit text: 0 ASCII that a field holds as it is, 1 a
// mark a field is quoted for, 2 a byte of two or three UTF-8 bytes.
constexpr std::array<uint8_t, 256> kByteKinds = [] {
  std::array<uint8_t, 256> kinds{};
  for (size_t b = 0x80; b < 256; ++b) kinds[b] = 2;
  for (unsigned char mark : {';', '"', '\r', '\n'}) kinds[mark] = 1;
  return kinds;
}();

}  // namespace

bool AppendUtf8(std::string& out, const UniString& text) {
  bool marks = false;
  if (text.IsCodePageSlice()) {
    // Runs of ASCII bytes go over as they are; each other byte is its unit's
    // two or three bytes.
    const std::string_view bytes = text.SliceBytes();
    size_t run = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(bytes[i]);
      const uint8_t kind = kByteKinds[b];
      if (kind == 0) continue;
      if (kind == 1) {
        marks = true;
        continue;
      }
      out.append(bytes.data() + run, i - run);
      char units[4];
      out.append(units, static_cast<size_t>(Put(units, kCodePageUnits[b]) - units));
      run = i + 1;
    }
    out.append(bytes.data() + run, bytes.size() - run);
    return marks;
  }
  // A unit takes at most three bytes (a pair of surrogates four for two).
  const size_t start = out.size();
  out.resize(start + 3 * text.Length());
  char* const first = out.data() + start;
  char* at = first;
  {
    const std::u16string_view units = text.WideUnits();
    for (size_t i = 0; i < units.size(); ++i) {
      char32_t c = units[i];
      marks |= c == u';' || c == u'"' || c == u'\r' || c == u'\n';
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        ++i;
      }
      at = Put(at, c);  // a lone surrogate as ToUtf8 writes it
    }
  }
  out.resize(start + static_cast<size_t>(at - first));
  return marks;
}

void CsvFields::Number(double value, char16_t mark) {
  char digits[512];
  auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
  const std::string_view text(digits, result.ec == std::errc() ? static_cast<size_t>(result.ptr - digits) : 0);
  std::string& out = csv_.OpenField();
  const size_t point = text.find('.');
  if (mark == u'.' || point == std::string_view::npos) {
    out += text;
  } else {
    out += text.substr(0, point);
    char units[4];
    out.append(units, static_cast<size_t>(Put(units, mark) - units));
    out += text.substr(point + 1);
  }
  csv_.CloseField();
}

}  // namespace mv
