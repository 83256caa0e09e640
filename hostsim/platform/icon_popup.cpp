// The icon pop-up control's entry table: a 352-byte header, then 3488-byte
// entries, read from memory at the offsets of sdk/merivo/dialog_api.h.
#include <cstddef>
#include <cstring>

#include "dialog_state.h"

namespace merivo::platform::dlg {

namespace {

template <typename T>
T ReadAt(const unsigned char* bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

bool KnownFlags(uint32_t flags) {
  return flags == MV_ICON_POPUP_FLAGS_TEXT || flags == MV_ICON_POPUP_FLAGS_GREYED ||
         flags == MV_ICON_POPUP_FLAGS_SEPARATOR || flags == MV_ICON_POPUP_FLAGS_ICON;
}

}  // namespace

bool ParseIconPopupTable(const void* data, uint32_t size, IconPopupState& out) {
  if (!data || size == 0) {
    out.entries.clear();
    out.table.clear();
    out.entryWidth = 0;
    out.selected = 0;
    return true;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size < MV_ICON_POPUP_HEADER_BYTES) return false;
  if (ReadAt<uint32_t>(bytes, offsetof(MvIconPopupHeader, one)) != 1) return false;
  uint32_t width = ReadAt<uint32_t>(bytes, offsetof(MvIconPopupHeader, entryWidth));
  uint32_t count = ReadAt<uint32_t>(bytes, offsetof(MvIconPopupHeader, entryCount));
  if (count > (size - MV_ICON_POPUP_HEADER_BYTES) / MV_ICON_POPUP_ENTRY_BYTES) return false;

  std::vector<IconPopupEntryState> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* entry =
        bytes + MV_ICON_POPUP_HEADER_BYTES + static_cast<std::size_t>(i) * MV_ICON_POPUP_ENTRY_BYTES;
    IconPopupEntryState state;
    state.flags = ReadAt<uint32_t>(entry, offsetof(MvIconPopupEntry, flags));
    if (!KnownFlags(state.flags)) return false;
    for (std::size_t u = 0; u < MV_ICON_POPUP_TEXT_UNITS; ++u) {
      auto unit = ReadAt<MvChar16>(entry, offsetof(MvIconPopupEntry, text) + u * sizeof(MvChar16));
      if (unit == 0) break;
      state.text.push_back(static_cast<char16_t>(unit));
    }
    state.module = ReadAt<int64_t>(entry, offsetof(MvIconPopupEntry, module));
    state.iconId = ReadAt<uint16_t>(entry, offsetof(MvIconPopupEntry, iconId));
    state.value = ReadAt<uint32_t>(entry, offsetof(MvIconPopupEntry, value));
    entries.push_back(std::move(state));
  }

  out.entryWidth = width;
  out.entries = std::move(entries);
  out.table.assign(bytes, bytes + size);
  out.selected = FirstSelectableEntry(out);
  return true;
}

bool SelectIconPopupValue(IconPopupState& popup, uint32_t value) {
  for (std::size_t i = 0; i < popup.entries.size(); ++i) {
    if (!popup.entries[i].IsSeparator() && popup.entries[i].value == value) {
      popup.selected = static_cast<int32_t>(i + 1);
      return true;
    }
  }
  return false;
}

int32_t FirstSelectableEntry(const IconPopupState& popup) {
  for (std::size_t i = 0; i < popup.entries.size(); ++i) {
    if (!popup.entries[i].IsSeparator()) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

}  // namespace merivo::platform::dlg
