// The C API's calls on single items: enabled and hidden state, rectangles,
// texts and values.
#include <merivo/dialog_api.h>

#include <algorithm>
#include <string>

#include "dialog_calls.h"
#include "dialog_state.h"
#include "text_codec.h"

using namespace merivo::platform;
using merivo::platform::dlg::FromUnits;
using merivo::platform::dlg::Guard;
using merivo::platform::dlg::OpenDialog;

extern "C" {

// An unknown dialog or item is ignored; the caller gets no sign of it. The same holds for the
// three calls below.
void MvDgEnableItem(int16_t dialog, int16_t item) {
  if (DialogItemState* s = dlg::FindItem(dialog, item)) s->enabled = true;
}

void MvDgDisableItem(int16_t dialog, int16_t item) {
  if (DialogItemState* s = dlg::FindItem(dialog, item)) s->enabled = false;
}

void MvDgHideItem(int16_t dialog, int16_t item) {
  if (DialogItemState* s = dlg::FindItem(dialog, item)) s->hidden = true;
}

void MvDgShowItem(int16_t dialog, int16_t item) {
  if (DialogItemState* s = dlg::FindItem(dialog, item)) s->hidden = false;
}

// Shifts all four edges. The sums are computed as int and clamped, so 32000 + 1000 does not wrap
// around to a negative coordinate.
void MvDgMoveItem(int16_t dialog, int16_t item, int16_t dx, int16_t dy) {
  OpenDialog* d = dlg::FindDialog(dialog);
  DialogItemState* s = dlg::FindItem(d, item);
  if (!s) return;
  s->rect.left = dlg::ClampToInt16(s->rect.left + dx);
  s->rect.right = dlg::ClampToInt16(s->rect.right + dx);
  s->rect.top = dlg::ClampToInt16(s->rect.top + dy);
  s->rect.bottom = dlg::ClampToInt16(s->rect.bottom + dy);
  // Items placed over a list's column have rectangles that depend on the list's, so they are
  // placed again after it moved.
  if (s->kind == DialogItemKind::List) dlg::PlaceEditors(*d, *s);
}

void MvDgGrowItem(int16_t dialog, int16_t item, int16_t dx, int16_t dy) {
  DialogItemState* s = dlg::FindItem(dialog, item);
  if (!s) return;
  // An item does not shrink below nothing.
  s->rect.right = dlg::ClampToInt16(std::max<int32_t>(s->rect.left, s->rect.right + dx));
  // The bottom edge stops at the top one: with top 10 and bottom 50, a dy of -60 gives max(10,
  // -10) = 10, an item of no height.
  s->rect.bottom = dlg::ClampToInt16(std::max<int32_t>(s->rect.top, s->rect.bottom + dy));
}

// A null rect is refused before any lookup. For an unknown item the rectangle is zeroed, so the
// caller does not go on with stale numbers.
int32_t MvDgGetItemRect(int16_t dialog, int16_t item, MvRect* rect) {
  if (!rect) return 0;
  const DialogItemState* s = dlg::FindItem(dialog, item);
  if (!s) {
    *rect = MvRect{0, 0, 0, 0};
    return 0;
  }
  *rect = MvRect{s->rect.left, s->rect.top, s->rect.right, s->rect.bottom};
  return 1;
}

// An unknown item reads as an empty text, so the result alone does not tell it from an empty
// field.
int32_t MvDgGetItemText(int16_t dialog, int16_t item, MvChar16* out, int32_t capacity) {
  return Guard<int32_t>(0, [&] {
    const DialogItemState* s = dlg::FindItem(dialog, item);
    return CopyUtf16Out(s ? dlg::GetText(*s) : std::u16string(), out, capacity);
  });
}

void MvDgSetItemText(int16_t dialog, int16_t item, const MvChar16* text) {
  Guard([&] {
    DialogItemState* s = dlg::FindItem(dialog, item);
    // A null text leaves the item as it was; an empty one is passed on to SetText.
    if (s && text) dlg::SetText(*s, FromUnits(text));
  });
}

double MvDgGetItemDouble(int16_t dialog, int16_t item) {
  const DialogItemState* s = dlg::FindItem(dialog, item);
  return s ? dlg::GetDouble(*s) : 0.0;
}

void MvDgSetItemDouble(int16_t dialog, int16_t item, double value) {
  if (DialogItemState* s = dlg::FindItem(dialog, item)) dlg::SetDouble(*s, value);
}

int32_t MvDgGetItemLong(int16_t dialog, int16_t item) {
  const DialogItemState* s = dlg::FindItem(dialog, item);
  return s ? dlg::GetLong(*s) : 0;
}

void MvDgSetItemLong(int16_t dialog, int16_t item, int32_t value) {
  // SetLong needs the dialog as well as the item. The pointer is dereferenced only once an item
  // was found in it.
  OpenDialog* d = dlg::FindDialog(dialog);
  if (DialogItemState* s = dlg::FindItem(d, item)) dlg::SetLong(*d, *s, value);
}

}  // extern "C"
