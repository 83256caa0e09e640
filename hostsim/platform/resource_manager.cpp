// The text lookups of the resource manager's C API.
#include <merivo/resource_manager.h>

#include <algorithm>
#include <limits>
#include <string>

#include "resource_store.h"
#include "text_codec.h"

namespace merivo::platform {
namespace {

// Answers the C API's lookups: each finds its resource in the store, then returns a count or
// copies a text into the caller's buffer. A failed lookup answers -1, and the text functions then
// also write an empty string if the buffer has room, so no stale text is left there. Lengths and
// counts are clamped to int32_t so that a huge one cannot turn negative and look like a failure.
int32_t ClampedLength(std::size_t n) {
  return n > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                            : static_cast<int32_t>(n);
}

// Returns the full length, not the copied one, so a caller can notice truncation: "Hello" with
// capacity 4 stores "Hel" and a zero, and returns 5. A null buffer or zero capacity only measures.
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
  return CopyUtf16Out(*text, out, capacity);
}

extern "C" int32_t MvRsrcGetString8(MvResModule module, int32_t listId, int32_t index, char* out, int32_t capacity) {
  auto text = FindString(module, listId, index);
  if (!text) {
    if (out != nullptr && capacity > 0) out[0] = 0;
    return -1;
  }
  // The length returned counts units of the converted text, not of the UTF-16 source.
  return CopyOut8(Utf16ToCp1252(*text), out, capacity);
}

extern "C" int32_t MvRsrcGetStringCount(MvResModule module, int32_t listId) {
  auto list = FindStringList(module, listId);
  // An empty list answers 0, distinct from -1 for a missing one.
  return list ? ClampedLength(list->size()) : -1;
}

extern "C" int32_t MvRsrcGetMenuItemCount(MvResModule module, int32_t menuId) {
  auto menu = FindMenu(module, menuId);
  return menu ? ClampedLength(menu->items.size()) : -1;
}

extern "C" int32_t MvRsrcGetMenuText(MvResModule module, int32_t menuId, int32_t item, MvChar16* out,
                                     int32_t capacity) {
  auto menu = FindMenu(module, menuId);
  // Item 0 names the title; the items count from 1, so item 1 is items[0].
  if (menu && item == 0) return CopyUtf16Out(menu->title, out, capacity);
  if (menu && item >= 1 && static_cast<std::size_t>(item) <= menu->items.size()) {
    return CopyUtf16Out(menu->items[static_cast<std::size_t>(item) - 1], out, capacity);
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
  return CopyUtf16Out(icon->glyph, out, capacity);
}
