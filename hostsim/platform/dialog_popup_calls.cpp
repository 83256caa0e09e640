// The C API's pop-up calls: text pop-ups and the icon pop-up control.
#include <merivo/dialog_api.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "dialog_calls.h"
#include "dialog_state.h"

using namespace merivo::platform;
using merivo::platform::dlg::FromUnits;
using merivo::platform::dlg::Guard;

extern "C" {

// Position counts from 1 and names the place the new entry will take, so one past the end is
// valid: with three entries, 4 appends, as does -1, and 5 is ignored. The entry starts blank;
// MvDgPopupSetItemText fills it.
void MvDgPopupInsertItem(int16_t dialog, int16_t item, int16_t position) {
  Guard([&] {
    DialogItemState* s = dlg::FindItemOfKind(dialog, item, DialogItemKind::Popup);
    if (!s) return;
    auto& popup = s->popup;
    // 32767 is the largest int16_t, so up to this limit each entry can still be named by a
    // position.
    if (popup.entries.size() >= 32767) return;
    std::size_t index = 0;
    if (position == -1) {
      index = popup.entries.size();
    } else if (position >= 1 && static_cast<std::size_t>(position) <= popup.entries.size() + 1) {
      index = static_cast<std::size_t>(position) - 1;
    } else {
      return;
    }
    popup.entries.insert(popup.entries.begin() + static_cast<std::ptrdiff_t>(index), std::u16string());
    // A pop-up with no selection selects entry 1. Otherwise index counts from 0 and selected from
    // 1, so the comparison also covers an insert right at the selection: selected 2 with a new
    // entry at position 2 gives index 1, and the selection moves to 3.
    if (popup.selected == 0) {
      popup.selected = 1;
    } else if (static_cast<int32_t>(index) < popup.selected) {
      ++popup.selected;  // the selection stays on its entry
    }
  });
}

// Here -1 is the last existing entry, so an insert at -1 followed by a text at -1 fills the entry
// just added.
void MvDgPopupSetItemText(int16_t dialog, int16_t item, int16_t position, const MvChar16* text) {
  Guard([&] {
    DialogItemState* s = dlg::FindItemOfKind(dialog, item, DialogItemKind::Popup);
    if (!s || !text || s->popup.entries.empty()) return;
    auto& entries = s->popup.entries;
    std::size_t index = 0;
    if (position == -1) {
      index = entries.size() - 1;
    } else if (position >= 1 && static_cast<std::size_t>(position) <= entries.size()) {
      index = static_cast<std::size_t>(position) - 1;
    } else {
      return;
    }
    entries[index] = FromUnits(text);
  });
}

void MvDgIconPopupSetData(int16_t dialog, int16_t item, const void* data, int32_t, uint32_t size) {
  Guard([&] {
    DialogItemState* s = dlg::FindItemOfKind(dialog, item, DialogItemKind::IconPopup);
    std::string why;
    // A refused table leaves the control's table as it was.
    if (s && !dlg::ParseIconPopupTable(data, size, s->iconPopup, &why))
      dlg::NoteRefusedCall("IconPopupSetData of dialog " + std::to_string(dialog) + ", item " + std::to_string(item) +
                           " refused: " + why);
  });
}

// Called with a null out it only reports the table's size, so a caller can size its buffer first.
int32_t MvDgIconPopupGetData(int16_t dialog, int16_t item, void* out, uint32_t* size) {
  const DialogItemState* s = dlg::FindItemOfKind(dialog, item, DialogItemKind::IconPopup);
  if (!s || !size) return -1;
  if (!out) {
    *size = s->iconPopup.tableBytes;
    return 0;
  }
  // On entry size is the buffer's capacity, on return the bytes written. A buffer of 10 for a
  // 40-byte table receives the first 10 and the call still answers 0.
  std::size_t n = std::min<std::size_t>(*size, s->iconPopup.tableBytes);
  dlg::WriteIconPopupTable(s->iconPopup, static_cast<unsigned char*>(out), n);
  *size = static_cast<uint32_t>(n);
  return 0;
}

// Types other than these two are ignored and the current one stays.
void MvDgIconPopupSetType(int16_t dialog, int16_t item, int32_t type) {
  DialogItemState* s = dlg::FindItemOfKind(dialog, item, DialogItemKind::IconPopup);
  if (s && (type == MV_ICON_POPUP_TYPE_TEXT || type == MV_ICON_POPUP_TYPE_ICONS)) s->iconPopup.type = type;
}

void MvDgIconPopupSetStyle(int16_t dialog, int16_t item, int32_t style) {
  if (DialogItemState* s = dlg::FindItemOfKind(dialog, item, DialogItemKind::IconPopup)) s->iconPopup.style = style;
}

}  // extern "C"
