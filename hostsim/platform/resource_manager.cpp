// The text lookups of the resource manager's C API.
#include <merivo/resource_manager.h>

#include <algorithm>
#include <limits>
#include <string>

#include "resource_store.h"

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

char ToCp1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(static_cast<unsigned char>(c));
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] != 0 && kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// One byte per character; a surrogate pair is one character, a lone
// surrogate is unrepresentable.
std::string ToWindows1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
      out.push_back('?');
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out.push_back('?');
    } else {
      out.push_back(ToCp1252(u));
    }
  }
  return out;
}

int32_t ClampedLength(std::size_t n) {
  return n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                            : static_cast<int32_t>(n);
}

// Copies at most capacity - 1 units and a zero; a high surrogate whose low
// half does not fit is left out. Answers the full length.
int32_t CopyOut(std::u16string_view text, MvChar16* out, int32_t capacity) {
  if (out != nullptr && capacity > 0) {
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<MvChar16>(text[i]);
    out[n] = 0;
  }
  return ClampedLength(text.size());
}

int32_t CopyOut8(std::string_view text, char* out, int32_t capacity) {
  if (out != nullptr && capacity > 0) {
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
    for (std::size_t i = 0; i < n; ++i) out[i] = text[i];
    out[n] = 0;
  }
  return ClampedLength(text.size());
}

}  // namespace
}  // namespace merivo::platform

using namespace merivo::platform;

extern "C" int32_t MvRsrcGetStringU16(MvResModule module, int32_t listId, int32_t index, MvChar16* out,
                                      int32_t capacity) {
  auto text = FindString(module, listId, index);
  if (!text) {
    if (out != nullptr && capacity > 0) out[0] = 0;
    return -1;
  }
  return CopyOut(*text, out, capacity);
}

extern "C" int32_t MvRsrcGetString8(MvResModule module, int32_t listId, int32_t index, char* out, int32_t capacity) {
  auto text = FindString(module, listId, index);
  if (!text) {
    if (out != nullptr && capacity > 0) out[0] = 0;
    return -1;
  }
  return CopyOut8(ToWindows1252(*text), out, capacity);
}

extern "C" int32_t MvRsrcGetStringCount(MvResModule module, int32_t listId) {
  auto list = FindStringList(module, listId);
  return list ? ClampedLength(list->size()) : -1;
}

extern "C" int32_t MvRsrcGetMenuItemCount(MvResModule module, int32_t menuId) {
  auto menu = FindMenu(module, menuId);
  return menu ? ClampedLength(menu->items.size()) : -1;
}

extern "C" int32_t MvRsrcGetMenuText(MvResModule module, int32_t menuId, int32_t item, MvChar16* out,
                                     int32_t capacity) {
  auto menu = FindMenu(module, menuId);
  if (menu && item == 0) return CopyOut(menu->title, out, capacity);
  if (menu && item >= 1 && static_cast<std::size_t>(item) <= menu->items.size()) {
    return CopyOut(menu->items[static_cast<std::size_t>(item) - 1], out, capacity);
  }
  if (out != nullptr && capacity > 0) out[0] = 0;
  return -1;
}

extern "C" int32_t MvRsrcGetIconGlyph(MvResModule module, int32_t iconId, MvChar16* out, int32_t capacity) {
  auto icon = FindIcon(module, iconId);
  if (!icon) {
    if (out != nullptr && capacity > 0) out[0] = 0;
    return -1;
  }
  return CopyOut(icon->glyph, out, capacity);
}
