#include "utf8.h"

#include <cstdint>
#include <cstring>

namespace mv {
namespace {

// The length of the well-formed sequence at p (n bytes left, p[0] >= 0x80)
// and its code point; 0 when it is not well-formed.
size_t SequenceAt(const unsigned char* p, size_t n, char32_t& cp) {
  const unsigned char c = p[0];
  size_t length = 0;
  char32_t least = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, least = 0x80, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, least = 0x800, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, least = 0x10000, cp = c & 0x07;
  } else {
    return 0;
  }
  if (length > n) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// The bytes from `i` on up to the first one beyond ASCII (n when none).
size_t SkipAscii(const unsigned char* p, size_t i, size_t n) {
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

}  // namespace

bool IsNonAsciiUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  bool beyondAscii = false;
  for (size_t i = SkipAscii(p, 0, n); i < n; i = SkipAscii(p, i, n)) {
    char32_t cp = 0;
    const size_t length = SequenceAt(p + i, n - i, cp);
    if (length == 0) return false;
    beyondAscii = true;
    i += length;
  }
  return beyondAscii;
}

size_t Utf8ToUnits(std::string_view text, char16_t* units) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t out = 0;
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      units[out++] = p[i++];
      continue;
    }
    char32_t cp = 0;
    const size_t length = SequenceAt(p + i, n - i, cp);
    if (length == 0) {
      units[out++] = 0xFFFD;
      ++i;
    } else if (cp >= 0x10000) {
      // Four bytes give two units: never more units than bytes.
      units[out++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      units[out++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      i += length;
    } else {
      units[out++] = static_cast<char16_t>(cp);
      i += length;
    }
  }
  return out;
}

}  // namespace mv
