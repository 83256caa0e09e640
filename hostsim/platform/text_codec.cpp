/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, one character at a time and without shared
 * mutable state. The two Unicode directions meet at a char32_t code point: DecodeUtf8 feeds
 * AppendUtf16, and NextCodePoint feeds AppendUtf8. Both Windows-1252 directions use the same
 * table, searched one way and indexed the other. The whole-text converters do not fail; they put a
 * replacement where input is invalid or has no counterpart. The two readers move their position
 * differently: DecodeUtf8 steps past the sequence, while NextCodePoint stops on its last unit and
 * leaves the final step to the caller's loop.
 */
#include "text_codec.h"

#include <algorithm>
#include <limits>

namespace merivo::platform {
namespace {

// Windows-1252 bytes 0x80-0x9F and the characters they stand for; 0 marks
// the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

char ToCp1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(static_cast<unsigned char>(c));
  // U+20AC sits at index 0 and so becomes byte 0x80. U+0081 is in neither the direct ranges nor
  // the table and ends as '?'.
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] != 0 && kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The code point starting at text[i], a surrogate pair taken as one; moves i
// to its last unit.
char32_t NextCodePoint(std::u16string_view text, std::size_t& i) {
  char32_t u = text[i];
  if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
    ++i;
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000 + ((u - 0xD800) << 10) + (text[i] - 0xDC00);
  }
  return u;
}

}  // namespace

// The caller must pass pos < text.size(), as the lead byte is read without a check.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos, LoneSurrogates surrogates) {
  auto b0 = static_cast<unsigned char>(text[pos]);
  int extra;
  char32_t c;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    c = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  // A sequence needs extra + 1 bytes. With E2 82 at the end of the text, 2 <= 2 holds and it is
  // refused before the loop could read past the end.
  if (text.size() - pos <= static_cast<std::size_t>(extra)) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    auto b = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr char32_t kMinForLength[4] = {0, 0x80, 0x800, 0x10000};
  // Overlong forms are caught by value: C0 AF decodes to 0x2F, below the 0x80 that two bytes must
  // reach. Leads F5 to F7 pass the mask above and fail here on the upper limit.
  if (c < kMinForLength[extra] || c > 0x10FFFF) return std::nullopt;
  if (IsSurrogate(c) && surrogates != LoneSurrogates::Keep) return std::nullopt;
  pos += static_cast<std::size_t>(extra) + 1;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

std::u16string Utf8ToUtf16(std::string_view text, LoneSurrogates surrogates) {
  std::u16string out;
  // No UTF-8 sequence yields more units than it has bytes, so this reservation is enough.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (auto c = DecodeUtf8(text, pos, surrogates)) {
      AppendUtf16(out, *c);
    } else {
      out.push_back(u'\uFFFD');
      // DecodeUtf8 leaves pos alone on failure, so without this step the loop would not end. E2 82
      // followed by "A" gives two U+FFFD and then "A".
      ++pos;
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text, LoneSurrogates surrogates) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = NextCodePoint(text, i);
    if (IsSurrogate(c) && surrogates != LoneSurrogates::Keep) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = NextCodePoint(text, i);
    // The range test must precede the narrowing cast, or U+10041 would come out as 'A'.
    out.push_back(c > 0xFFFF || IsSurrogate(c) ? '?' : ToCp1252(static_cast<char16_t>(c)));
  }
  return out;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    char16_t c = b;
    if (b >= 0x80 && b <= 0x9F) c = kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : u'\uFFFD';
    out.push_back(c);
  }
  return out;
}

int32_t CopyUtf16Out(std::u16string_view text, MvChar16* out, int32_t capacity) {
  if (out != nullptr && capacity > 0) {
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
    // For "A" plus a surrogate pair and capacity 3, n starts at 2 and drops to 1. A text that fits
    // whole keeps even a lone high surrogate at its end.
    if (n > 0 && n < text.size() && IsHighSurrogate(text[n - 1])) --n;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<MvChar16>(text[i]);
    out[n] = 0;
  }
  constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());
  return text.size() > kMax ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(text.size());
}

}  // namespace merivo::platform
