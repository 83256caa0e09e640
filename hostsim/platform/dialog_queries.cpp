// What the open dialogs hold, read for the host's assertions.
#include "dialog_state.h"
#include "dialog_user.h"

namespace merivo::platform {

using dlg::FindDialog;
using dlg::FindItem;
using dlg::OpenDialog;

// Reads the open dialogs without changing them. The Query functions answer copies that outlive the
// dialog, while the View functions answer pointers into its live state, which must not be kept
// once the dialog closes. A missing dialog or item gives nullopt, null, false, 0 or an empty text,
// so callers that must tell "missing" from "empty" need the optional or pointer forms.
std::vector<int16_t> OpenDialogIds() {
  std::vector<int16_t> ids;
  for (const auto& d : dlg::Stack()) ids.push_back(d->view.id);
  return ids;
}

std::optional<int16_t> InnermostDialogId() {
  const auto& stack = dlg::Stack();
  if (stack.empty()) return std::nullopt;
  return stack.back()->view.id;
}

std::optional<DialogView> QueryDialog(int16_t dialogId) {
  const OpenDialog* d = FindDialog(dialogId);
  if (!d) return std::nullopt;
  return d->view;
}

std::optional<DialogItemState> QueryItem(int16_t dialogId, int16_t item) {
  const DialogItemState* state = FindItem(dialogId, item);
  if (!state) return std::nullopt;
  return *state;
}

std::size_t OpenDialogCount() { return dlg::Stack().size(); }

const DialogView* ViewDialog(int16_t dialogId) {
  const OpenDialog* d = FindDialog(dialogId);
  return d ? &d->view : nullptr;
}

const DialogItemState* ViewItem(int16_t dialogId, int16_t item) { return FindItem(dialogId, item); }

bool ItemShown(int16_t dialogId, int16_t item) {
  OpenDialog* d = FindDialog(dialogId);
  const DialogItemState* state = FindItem(d, item);
  // An item found means that its dialog was found too, so `d` is dereferenced only after `state`
  // has been tested.
  return state && dlg::Shown(*d, *state);
}

std::u16string ItemText(int16_t dialogId, int16_t item) {
  const DialogItemState* state = FindItem(dialogId, item);
  return state ? dlg::GetText(*state) : std::u16string();
}

int32_t ItemLong(int16_t dialogId, int16_t item) {
  const DialogItemState* state = FindItem(dialogId, item);
  return state ? dlg::GetLong(*state) : 0;
}

double ItemDouble(int16_t dialogId, int16_t item) {
  const DialogItemState* state = FindItem(dialogId, item);
  return state ? dlg::GetDouble(*state) : 0.0;
}

std::optional<std::u16string> StatusLine(int16_t dialogId) {
  // Item 3 counts as the status line only when it is a static text; in a dialog that uses the
  // number for another kind there is none.
  const DialogItemState* state = dlg::FindItemOfKind(dialogId, 3, DialogItemKind::StaticText);
  if (!state) return std::nullopt;
  return state->text;
}

}  // namespace merivo::platform
