// The icon pop-up control's entry table: a 352-byte header, then 3488-byte
// entries, read from memory at the offsets of sdk/merivo/dialog_api.h.
#include <algorithm>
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
    out.tableBytes = 0;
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
    std::size_t length = 0;
    while (length < MV_ICON_POPUP_TEXT_UNITS &&
           ReadAt<MvChar16>(entry, offsetof(MvIconPopupEntry, text) + length * sizeof(MvChar16)) != 0)
      ++length;
    state.text.resize(length);
    std::memcpy(state.text.data(), entry + offsetof(MvIconPopupEntry, text), length * sizeof(char16_t));
    state.module = ReadAt<int64_t>(entry, offsetof(MvIconPopupEntry, module));
    state.iconId = ReadAt<uint16_t>(entry, offsetof(MvIconPopupEntry, iconId));
    state.value = ReadAt<uint32_t>(entry, offsetof(MvIconPopupEntry, value));
    entries.push_back(std::move(state));
  }

  out.entryWidth = width;
  out.entries = std::move(entries);
  out.tableBytes = size;
  out.selected = FirstSelectableEntry(out);
  return true;
}

void WriteIconPopupTable(const IconPopupState& popup, unsigned char* out, std::size_t count) {
  count = std::min<std::size_t>(count, popup.tableBytes);
  std::memset(out, 0, count);
  // Each part is made whole in a scratch copy, then the part of it that lies
  // within the first `count` bytes is copied out.
  const auto put = [&](std::size_t offset, const void* part, std::size_t bytes) {
    if (offset < count) std::memcpy(out + offset, part, std::min(bytes, count - offset));
  };
  MvIconPopupHeader header{};
  header.entryWidth = popup.entryWidth;
  header.one = 1;
  header.entryCount = static_cast<uint32_t>(popup.entries.size());
  put(0, &header, sizeof header);
  for (std::size_t i = 0; i < popup.entries.size(); ++i) {
    const std::size_t at = MV_ICON_POPUP_HEADER_BYTES + i * MV_ICON_POPUP_ENTRY_BYTES;
    if (at >= count) break;
    const IconPopupEntryState& e = popup.entries[i];
    put(at + offsetof(MvIconPopupEntry, text), e.text.data(), e.text.size() * sizeof(char16_t));
    put(at + offsetof(MvIconPopupEntry, flags), &e.flags, sizeof e.flags);
    put(at + offsetof(MvIconPopupEntry, module), &e.module, sizeof e.module);
    put(at + offsetof(MvIconPopupEntry, iconId), &e.iconId, sizeof e.iconId);
    put(at + offsetof(MvIconPopupEntry, value), &e.value, sizeof e.value);
  }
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
