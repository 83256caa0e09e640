// The icon pop-up control's entry table: a 352-byte header, then 3488-byte
// entries, read from memory at the offsets of sdk/merivo/dialog_api.h.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "dialog_state.h"

namespace merivo::platform::dlg {

namespace {

// Translates between the icon pop-up's raw byte table and IconPopupState, and picks the selected
// entry. ParseIconPopupTable collects the entries of a non-empty table in a local vector and
// changes the state only once all have passed, so a refused table leaves the old one in force.
// WriteIconPopupTable rebuilds the bytes from that state, up to the size remembered in tableBytes.
// Selections are positions from 1, with 0 for none. Fields are copied with memcpy because the
// table may have any alignment.
template <typename T>
T ReadAt(const unsigned char* bytes, std::size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// Copies an entry's text up to its first zero unit, at most
// MV_ICON_POPUP_TEXT_UNITS, to `to`, and answers its length in units. Four
// units are read and written at a time (a word has a zero unit exactly when
// some unit's borrow reaches its top bit), so up to four units after the text
// are written too: `to` must have room for MV_ICON_POPUP_TEXT_UNITS.
std::size_t CopyText(const unsigned char* text, char16_t* to) {
  constexpr uint64_t kOnes = 0x0001000100010001u;
  constexpr uint64_t kTops = 0x8000800080008000u;
  std::size_t length = 0;
  for (; length < MV_ICON_POPUP_TEXT_UNITS; length += 4) {
    const uint64_t word = ReadAt<uint64_t>(text, length * sizeof(MvChar16));
    std::memcpy(to + length, &word, sizeof word);
    if (((word - kOnes) & ~word & kTops) != 0) break;
  }
  while (length < MV_ICON_POPUP_TEXT_UNITS && ReadAt<MvChar16>(text, length * sizeof(MvChar16)) != 0) ++length;
  return length;
}

// The entries lie 3488 bytes apart, too far for the processor to fetch them
// ahead by itself: the lines an entry is read from are asked for while the
// entry kPrefetchAhead places before it is read.
constexpr uint32_t kPrefetchAhead = 8;
// Units a text is taken to have on average when the block for a table's texts
// is first made; it doubles when a text might not fit.
constexpr std::size_t kTextUnitsGuess = 64;

void Prefetch(const unsigned char* entry) {
#if defined(__GNUC__)
  __builtin_prefetch(entry + offsetof(MvIconPopupEntry, text));
  __builtin_prefetch(entry + offsetof(MvIconPopupEntry, flags));
  __builtin_prefetch(entry + offsetof(MvIconPopupEntry, value));
#else
  (void)entry;
#endif
}

// Compares the whole value, as IsSeparator, IsGreyed and IsIcon do. A bit test would let through
// values that those three all answer false to.
bool KnownFlags(uint32_t flags) {
  return flags == MV_ICON_POPUP_FLAGS_TEXT || flags == MV_ICON_POPUP_FLAGS_GREYED ||
         flags == MV_ICON_POPUP_FLAGS_SEPARATOR || flags == MV_ICON_POPUP_FLAGS_ICON;
}

}  // namespace

bool ParseIconPopupTable(const void* data, uint32_t size, IconPopupState& out, std::string* why) {
  const auto refuse = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (!data || size == 0) {
    out.entries.clear();
    out.texts.reset();
    out.textUnits = 0;
    out.tableBytes = 0;
    out.entryWidth = 0;
    out.selected = 0;
    return true;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size < MV_ICON_POPUP_HEADER_BYTES) return refuse("the table is shorter than its 352-byte header");
  if (ReadAt<uint32_t>(bytes, offsetof(MvIconPopupHeader, one)) != 1) return refuse("the header's word at 4 is not 1");
  uint32_t width = ReadAt<uint32_t>(bytes, offsetof(MvIconPopupHeader, entryWidth));
  uint32_t count = ReadAt<uint32_t>(bytes, offsetof(MvIconPopupHeader, entryCount));
  // The header holds nothing but its width, the 1 and the count; the control
  // keeps only those, so a table that put more there is refused, not trimmed.
  const unsigned char* rest = bytes + offsetof(MvIconPopupHeader, reserved1);
  if (std::any_of(rest, bytes + MV_ICON_POPUP_HEADER_BYTES, [](unsigned char b) { return b != 0; }))
    return refuse("the header holds bytes other than zero after its count");
  if (count > (size - MV_ICON_POPUP_HEADER_BYTES) / MV_ICON_POPUP_ENTRY_BYTES)
    return refuse("the header counts " + std::to_string(count) + " entries, more than the table's " +
                  std::to_string(size) + " bytes hold");

  // Built aside and swapped in, so that a refusal (or memory running out)
  // leaves `out` as it was. The texts share one block, not set to zero
  // before it is written, `used` units of it taken; it always has room for
  // one more whole text.
  std::vector<IconPopupEntryState> entries;
  std::size_t room = static_cast<std::size_t>(count) * kTextUnitsGuess + MV_ICON_POPUP_TEXT_UNITS;
  std::unique_ptr<char16_t[]> texts(new char16_t[room]);
  std::size_t used = 0;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* entry =
        bytes + MV_ICON_POPUP_HEADER_BYTES + static_cast<std::size_t>(i) * MV_ICON_POPUP_ENTRY_BYTES;
    if (i + kPrefetchAhead < count) Prefetch(entry + kPrefetchAhead * MV_ICON_POPUP_ENTRY_BYTES);
    IconPopupEntryState state;
    state.flags = ReadAt<uint32_t>(entry, offsetof(MvIconPopupEntry, flags));
    if (!KnownFlags(state.flags)) return refuse("entry " + std::to_string(i + 1) + " has unknown flags");
    if (room - used < MV_ICON_POPUP_TEXT_UNITS) {
      std::unique_ptr<char16_t[]> larger(new char16_t[room * 2]);
      std::memcpy(larger.get(), texts.get(), used * sizeof(char16_t));
      texts = std::move(larger);
      room *= 2;
    }
    const std::size_t length = CopyText(entry + offsetof(MvIconPopupEntry, text), texts.get() + used);
    state.textBegin = static_cast<uint32_t>(used);
    state.textLength = static_cast<uint32_t>(length);
    used += length;
    state.module = ReadAt<int64_t>(entry, offsetof(MvIconPopupEntry, module));
    state.iconId = ReadAt<uint16_t>(entry, offsetof(MvIconPopupEntry, iconId));
    state.value = ReadAt<uint32_t>(entry, offsetof(MvIconPopupEntry, value));
    entries.push_back(state);
  }
  std::shared_ptr<const char16_t[]> shared(std::move(texts));

  out.entryWidth = width;
  out.entries.swap(entries);
  out.texts = std::move(shared);
  out.textUnits = used;
  out.tableBytes = size;
  out.selected = FirstSelectableEntry(out);
  return true;
}

void WriteIconPopupTable(const IconPopupState& popup, unsigned char* out, std::size_t count) {
  count = std::min<std::size_t>(count, popup.tableBytes);
  std::memset(out, 0, count);
  // Each field is copied as far as it lies within the first `count` bytes.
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
    const std::u16string_view text = popup.Text(e);
    put(at + offsetof(MvIconPopupEntry, text), text.data(), text.size() * sizeof(char16_t));
    put(at + offsetof(MvIconPopupEntry, flags), &e.flags, sizeof e.flags);
    put(at + offsetof(MvIconPopupEntry, module), &e.module, sizeof e.module);
    put(at + offsetof(MvIconPopupEntry, iconId), &e.iconId, sizeof e.iconId);
    put(at + offsetof(MvIconPopupEntry, value), &e.value, sizeof e.value);
  }
}

// The first match wins when values repeat, and a greyed entry can be chosen. When nothing matches,
// the selection stays as it was.
bool SelectIconPopupValue(IconPopupState& popup, uint32_t value) {
  for (std::size_t i = 0; i < popup.entries.size(); ++i) {
    if (!popup.entries[i].IsSeparator() && popup.entries[i].value == value) {
      popup.selected = static_cast<int32_t>(i + 1);
      return true;
    }
  }
  return false;
}

// Only separators are skipped, so a greyed entry qualifies: a separator followed by a greyed entry
// gives 2. An empty list, or one of separators alone, gives 0.
int32_t FirstSelectableEntry(const IconPopupState& popup) {
  for (std::size_t i = 0; i < popup.entries.size(); ++i) {
    if (!popup.entries[i].IsSeparator()) return static_cast<int32_t>(i + 1);
  }
  return 0;
}

}  // namespace merivo::platform::dlg
