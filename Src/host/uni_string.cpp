/*
 * Converts strings between UTF-16, UTF-8 and the code page, and formats, searches and compares
 * them on their UTF-16 units. Input that is not valid UTF-8 does not stop a conversion but yields
 * replacement characters. Positions and lengths count units, so a character beyond U+FFFF counts
 * as two.
 */
#include "uni_string.h"

#include <charconv>
#include <cstdio>

#include "codepage.h"

namespace mv {
namespace {

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  // The accented Latin-1 capitals also lie 32 below their small letters, as 0xC4 and 0xE4 do. 0xD7
  // is the multiplication sign and has no small form; letters outside these ranges are compared as
  // they are.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits go into the lead byte, then 6 bits into each byte
    // that follows.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

UniString UniString::FromCodePage(std::string_view bytes) { return UniString(CodePageToUtf16(bytes)); }

std::string UniString::ToCodePage() const { return Utf16ToCodePage(units_); }

UniString UniString::FromUtf8(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Stays U+FFFD for a byte that cannot start a sequence; with a length of 1, decoding goes on
    // at the next byte.
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6) {
      len = 2;
    } else if ((c >> 4) == 0xE) {
      len = 3;
    } else if ((c >> 3) == 0x1E) {
      len = 4;
    }
    if (len > 1) {
      if (i + len > s.size()) {
        // A sequence cut off by the end of the input gives U+FFFD for its lead byte alone, and the
        // bytes left are then looked at one by one.
        len = 1;
      } else {
        // Keeps the payload bits of the lead byte: for a length of 3 the mask is 0xFF >> 4 = 0x0F.
        cp = c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k) {
          unsigned char cc = static_cast<unsigned char>(s[i + k]);
          // Only the lead byte is consumed, so C3 41 gives U+FFFD followed by "A" and the letter
          // is not lost.
          if ((cc >> 6) != 0x2) { cp = 0xFFFD; len = 1; break; }
          cp = (cp << 6) | (cc & 0x3F);
        }
      }
    }
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and so into the units D83D DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp);
    }
    i += len;
  }
  return UniString(std::move(out));
}

std::string UniString::ToUtf8() const {
  std::string out;
  for (size_t i = 0; i < units_.size(); ++i) {
    char32_t c = units_[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units_.size() && units_[i + 1] >= 0xDC00 &&
        units_[i + 1] < 0xE000) {
      // Joins a surrogate pair into one code point; the extra step of `i` keeps the low half from
      // being written again.
      c = 0x10000 + ((c - 0xD800) << 10) + (units_[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);
  }
  return out;
}

UniString UniString::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  UniString result = VPrintf(format, args);
  va_end(args);
  return result;
}

// Knows %%, %T (a pointer to a UniString), %s, %ld, %d and %.2f. Arguments are not checked, so
// their types and order must match the format exactly. Null for %T or %s adds nothing.
UniString UniString::VPrintf(const char* format, va_list args) {
  std::u16string out;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out += CodePageToUnit(static_cast<unsigned char>(*p));
      continue;
    }
    ++p;
    if (*p == '%') {
      out += u'%';
    } else if (*p == 'T') {
      const UniString* s = va_arg(args, const UniString*);
      if (s) out += s->units_;
    } else if (*p == 's') {
      const char* s = va_arg(args, const char*);
      if (s) out += CodePageToUtf16(s);
    } else if (p[0] == 'l' && p[1] == 'd') {
      ++p;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%ld", va_arg(args, long));
      out += CodePageToUtf16(buf);
    } else if (*p == 'd') {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%d", va_arg(args, int));
      out += CodePageToUtf16(buf);
    } else if (p[0] == '.' && p[1] == '2' && p[2] == 'f') {
      // Moves to the "f"; the loop's own step then passes it.
      p += 2;
      // to_chars ignores the process locale: the decimal mark is always a point.
      char buf[512];
      // The largest double has 309 digits before the point, so with sign, point and two decimals
      // it needs 313 characters and fits.
      auto res = std::to_chars(buf, buf + sizeof buf, va_arg(args, double), std::chars_format::fixed, 2);
      out += CodePageToUtf16(std::string_view(buf, res.ec == std::errc() ? res.ptr - buf : 0));
    } else if (*p == '\0') {
      // A lone % at the end has already moved `p` to the terminator; without leaving here the loop
      // would step past it.
      break;
    } else {
      // An unknown specifier is copied out with its % and takes no argument.
      out += u'%';
      out += CodePageToUnit(static_cast<unsigned char>(*p));
    }
  }
  return UniString(std::move(out));
}

long UniString::FindFirst(const UniString& what, size_t from) const {
  // A start beyond the end finds nothing and gives -1, so no range check is needed.
  size_t pos = units_.find(what.units_, from);
  return pos == std::u16string::npos ? -1 : static_cast<long>(pos);
}

long UniString::FindFirst(char16_t unit, size_t from) const {
  size_t pos = units_.find(unit, from);
  return pos == std::u16string::npos ? -1 : static_cast<long>(pos);
}

bool UniString::ReplaceFirst(char16_t what, char16_t with) {
  size_t pos = units_.find(what);
  if (pos == std::u16string::npos) return false;
  units_[pos] = with;
  return true;
}

// Orders by unit value, not by the rules of a language. When one string begins with the other, the
// shorter comes first: "Door" against "Doors" gives -1.
int UniString::Compare(const UniString& other, CompareMode mode) const {
  size_t n = units_.size() < other.units_.size() ? units_.size() : other.units_.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t a = units_[i], b = other.units_[i];
    if (mode == CompareMode::IgnoreCase) { a = FoldCase(a); b = FoldCase(b); }
    if (a != b) return a < b ? -1 : 1;
  }
  if (units_.size() == other.units_.size()) return 0;
  return units_.size() < other.units_.size() ? -1 : 1;
}

}  // namespace mv
