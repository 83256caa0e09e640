// The dialog manager's C API and its modal loop. The loop and the meaning of
// the user's events are described in dialog_user.h.
//
// Every entry point catches exceptions, so that nothing unwinds into the
// module; a failed call answers as a bad call does.
#include <merivo/dialog_api.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <set>
#include <utility>

#include "dialog_state.h"
#include "dialog_user.h"
#include "text_codec.h"

namespace fs = std::filesystem;

namespace merivo::platform {

using dlg::FindDialog;
using dlg::FindItem;
using dlg::FindItemOfKind;
using dlg::OpenDialog;

// ---- Events ---------------------------------------------------------------------

namespace {

// The payload fields keep their defaults here; each factory below fills only the one that its kind
// uses.
DialogEvent Event(DialogEvent::Kind kind, int16_t item) {
  DialogEvent e;
  e.kind = kind;
  e.item = item;
  return e;
}

}  // namespace

DialogEvent DialogEvent::Click(int16_t item) { return Event(Kind::Click, item); }
// There is no item behind a close box; -1 is also the item number that ApplyEvent puts in the
// click message.
DialogEvent DialogEvent::CloseBox() { return Event(Kind::CloseBox, -1); }
DialogEvent DialogEvent::SetText(int16_t item, std::u16string text) {
  DialogEvent e = Event(Kind::SetText, item);
  e.text = std::move(text);
  return e;
}
DialogEvent DialogEvent::SetLong(int16_t item, int32_t value) {
  DialogEvent e = Event(Kind::SetLong, item);
  e.longValue = value;
  return e;
}
DialogEvent DialogEvent::SetDouble(int16_t item, double value) {
  DialogEvent e = Event(Kind::SetDouble, item);
  e.realValue = value;
  return e;
}
DialogEvent DialogEvent::SelectRow(int16_t item, int16_t row) {
  DialogEvent e = Event(Kind::SelectRow, item);
  e.row = row;
  return e;
}
// Carries the same data as SelectRow. The difference comes in ApplyEvent, which adds a click
// message and sends the change only if the selection moved.
DialogEvent DialogEvent::ClickRow(int16_t item, int16_t row) {
  DialogEvent e = Event(Kind::ClickRow, item);
  e.row = row;
  return e;
}

// Gives the first half of a refusal, to which CanUse and ApplyEvent append the reason. Selecting
// row 2 of item 5 reads "select row 2 of 5".
std::string DescribeEvent(const DialogEvent& e) {
  std::string item = std::to_string(e.item);
  switch (e.kind) {
    case DialogEvent::Kind::Click:
      return "click " + item;
    case DialogEvent::Kind::CloseBox:
      return "close box";
    case DialogEvent::Kind::SetText:
      return "set text of " + item + " to \"" + Utf16ToUtf8(e.text) + "\"";
    case DialogEvent::Kind::SetLong:
      return "set value of " + item + " to " + std::to_string(e.longValue);
    case DialogEvent::Kind::SetDouble:
      return "set number of " + item + " to " + Utf16ToUtf8(dlg::FormatReal(e.realValue));
    case DialogEvent::Kind::SelectRow:
      return "select row " + std::to_string(e.row) + " of " + item;
    case DialogEvent::Kind::ClickRow:
      return "click row " + std::to_string(e.row) + " of " + item;
  }
  return "event";
}

// ---- The user ---------------------------------------------------------------------

namespace {

// Returns the pointer by reference, so that SetDialogUser can exchange the one slot that the rest
// reads. It is a plain pointer: there is no lock and no ownership.
DialogUser*& UserSlot() {
  static DialogUser* user = nullptr;
  return user;
}

// Drops the reason when no user is set. What the user's handler throws is swallowed, because a
// notice must not change the outcome of the call that gives it.
void Reject(const std::string& reason) {
  if (DialogUser* user = UserSlot()) {
    try {
      user->Rejected(reason);
    } catch (...) {
    }
  }
}

}  // namespace

// Answers the former user, so a caller can put it back afterwards. The object is only borrowed and
// must live for as long as it is set; null removes the user.
DialogUser* SetDialogUser(DialogUser* user) { return std::exchange(UserSlot(), user); }
DialogUser* CurrentDialogUser() { return UserSlot(); }

// ---- Queries -------------------------------------------------------------------------

std::vector<int16_t> OpenDialogIds() {
  std::vector<int16_t> ids;
  // Dialogs are pushed at the back as they open, so the ids come outermost first.
  for (const auto& d : dlg::Stack()) ids.push_back(d->view.id);
  return ids;
}

// Only the dialog at the back of the stack counts, the one whose loop began last.
std::optional<int16_t> InnermostDialogId() {
  const auto& stack = dlg::Stack();
  if (stack.empty()) return std::nullopt;
  return stack.back()->view.id;
}

// Hands out a copy, so the caller may keep it after the dialog has closed, but must ask again to
// see later changes.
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

// Visibility depends on the dialog as well as on the item's own flag. The dialog is dereferenced
// only when an item was found in it.
bool ItemShown(int16_t dialogId, int16_t item) {
  OpenDialog* d = FindDialog(dialogId);
  const DialogItemState* state = FindItem(d, item);
  return state && dlg::Shown(*d, *state);
}

// Uses the same GetText as MvDgGetItemText, so the host and the module read the same text.
std::u16string ItemText(int16_t dialogId, int16_t item) {
  const DialogItemState* state = FindItem(dialogId, item);
  return state ? dlg::GetText(*state) : std::u16string();
}

// An unknown item reads as 0; use QueryItem where that must be told from a real 0.
int32_t ItemLong(int16_t dialogId, int16_t item) {
  const DialogItemState* state = FindItem(dialogId, item);
  return state ? dlg::GetLong(*state) : 0;
}

double ItemDouble(int16_t dialogId, int16_t item) {
  const DialogItemState* state = FindItem(dialogId, item);
  return state ? dlg::GetDouble(*state) : 0.0;
}

// Item 3 serves as the status line, but only when it is a static text. A dialog with another kind
// of item there has none.
std::optional<std::u16string> StatusLine(int16_t dialogId) {
  const DialogItemState* state = FindItemOfKind(dialogId, 3, DialogItemKind::StaticText);
  if (!state) return std::nullopt;
  return state->text;
}

}  // namespace merivo::platform

// ---- The C API ----------------------------------------------------------------------------

using namespace merivo::platform;
using merivo::platform::dlg::OpenDialog;

namespace {

// A C caller cannot handle a C++ exception, so all of them, a failed allocation included, end here
// as the fallback. Being noexcept, the function lets nothing through.
template <typename R, typename F>
R Guard(R fallback, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

// For calls without a result. Nothing is rolled back: what the body changed before it threw stays
// changed.
template <typename F>
void Guard(F&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// Reads up to the terminating zero, so the module's text must have one. Null counts as empty.
std::u16string FromUnits(const MvChar16* text) {
  std::u16string out;
  if (!text) return out;
  while (*text) out.push_back(static_cast<char16_t>(*text++));
  return out;
}

// Checks the kind along with the number, so the list calls below need no test of their own.
DialogItemState* ListItem(int16_t dialog, int16_t item) {
  return dlg::FindItemOfKind(dialog, item, DialogItemKind::List);
}

// For writing only, because it lengthens a row whose cells end before the asked column: one cell
// and column 3 give three cells, and the last is returned. Inserting or deleting rows makes the
// pointer invalid.
ListCell* Cell(DialogItemState* list, int16_t row, int16_t column) {
  if (!list) return nullptr;
  int index = dlg::RowIndex(list->list, row);
  if (index < 0 || column < 1 || column > list->list.ColumnCount()) return nullptr;
  auto& cells = list->list.rows[static_cast<std::size_t>(index)].cells;
  if (cells.size() < static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column));
  return &cells[static_cast<std::size_t>(column) - 1];
}

// Removes `editor` from the list column it is placed over, hiding it.
void Unplace(OpenDialog& dialog, DialogItemState& editor) {
  // 0 means not placed. Returning here matters to callers that unplace an item just in case: its
  // hidden flag stays as it is.
  if (editor.placedOverList == 0) return;
  // The list may be gone from the dialog's items; the item's own side is still cleared below.
  if (DialogItemState* list = dlg::FindItem(&dialog, editor.placedOverList)) {
    auto& editors = list->list.editors;
    editors.erase(std::remove_if(editors.begin(), editors.end(),
                                 [&](const ListEditor& e) { return e.item == editor.number; }),
                  editors.end());
  }
  editor.placedOverList = 0;
  editor.placedOverColumn = 0;
  editor.hidden = true;
}

// ---- The modal loop -------------------------------------------------------------

struct Message {
  // One of the MV_MSG_ values for the module's callback.
  int16_t message;
  // The item concerned, or -1 for the close box.
  int16_t item;
};

// Decides whether a person could act on the item, and reports why not. The module's own calls do
// not pass through here, so they can still change a disabled or hidden item.
bool CanUse(const OpenDialog& dialog, const DialogItemState* item, const DialogEvent& event) {
  if (!item) {
    Reject(DescribeEvent(event) + ": dialog " + std::to_string(dialog.view.id) + " has no item " +
           std::to_string(event.item));
    return false;
  }
  if (!item->enabled || !dlg::Shown(dialog, *item)) {
    // When an item is both disabled and hidden, "disabled" is the reason given.
    Reject(DescribeEvent(event) + ": item " + std::to_string(event.item) + " is " +
           (item->enabled ? "hidden" : "disabled"));
    return false;
  }
  return true;
}

// Applies a user event to the dialog; answers the messages it sends, or
// nullopt when the user could not do it.
std::optional<std::vector<Message>> ApplyEvent(OpenDialog& dialog, const DialogEvent& event) {
  using Kind = DialogEvent::Kind;
  // Must come before the lookup: the event's item is -1, which names no item to find or to check.
  if (event.kind == Kind::CloseBox) return std::vector<Message>{{MV_MSG_CLICK, -1}};
  DialogItemState* item = dlg::FindItem(&dialog, event.item);
  if (!CanUse(dialog, item, event)) return std::nullopt;
  auto refuse = [&](const std::string& why) -> std::optional<std::vector<Message>> {
    Reject(DescribeEvent(event) + ": " + why);
    return std::nullopt;
  };
  // Shared by the cases that change a value. They answer it even if the new value equals the old
  // one; only ClickRow compares.
  const std::vector<Message> change{{MV_MSG_CHANGE, item->number}};
  switch (event.kind) {
    case Kind::Click:
      switch (item->kind) {
        case DialogItemKind::Button:
        // A click on the list as a whole leaves the selection alone; ClickRow is the event that
        // picks a row.
        case DialogItemKind::List:
          return std::vector<Message>{{MV_MSG_CLICK, item->number}};
        case DialogItemKind::CheckBox:
          // Toggles: any value other than 0 becomes 0, and 0 becomes 1.
          dlg::SetLong(dialog, *item, item->longValue ? 0 : 1);
          return change;
        case DialogItemKind::Radio:
          // A radio is set, not toggled, so clicking one that is already on sends a change again.
          dlg::SetLong(dialog, *item, 1);
          return change;
        default:
          return refuse("the item cannot be clicked");
      }
    case Kind::SetText:
      if (item->kind != DialogItemKind::Edit && item->kind != DialogItemKind::RealEdit &&
          item->kind != DialogItemKind::IntegerEdit)
        return refuse("the item is not a text field");
      // SetText refuses what the field cannot hold, such as letters in a number field; no message
      // is then sent.
      if (!dlg::SetText(*item, event.text)) return refuse("not a number");
      return change;
    case Kind::SetLong:
      switch (item->kind) {
        case DialogItemKind::Popup:
        case DialogItemKind::CheckBox:
        case DialogItemKind::Radio:
        case DialogItemKind::IntegerEdit:
          break;
        // An icon pop-up is set by an entry's value, not by its position, so the entry has to be
        // looked up first.
        case DialogItemKind::IconPopup: {
          const auto& entries = item->iconPopup.entries;
          auto it = std::find_if(entries.begin(), entries.end(), [&](const IconPopupEntryState& e) {
            // Separators are passed over even if their value matches. The comparison is unsigned:
            // a longValue of -1 finds the entry with value 4294967295.
            return !e.IsSeparator() && e.value == static_cast<uint32_t>(event.longValue);
          });
          if (it == entries.end()) return refuse("the pop-up has no entry with that value");
          // Only the first entry with the value is considered; if it is greyed, a later one with
          // the same value does not help.
          if (it->IsGreyed()) return refuse("that entry is greyed");
          break;
        }
        default:
          return refuse("the item takes no such value");
      }
      if (!dlg::SetLong(dialog, *item, event.longValue)) return refuse("the pop-up has no such entry");
      return change;
    case Kind::SetDouble:
      if (item->kind != DialogItemKind::RealEdit) return refuse("the item is not a real-number field");
      if (!dlg::SetDouble(*item, event.realValue)) return refuse("not a finite number");
      return change;
    case Kind::SelectRow:
      if (item->kind != DialogItemKind::List) return refuse("the item is not a list");
      // Row 0 is not refused here but handed to SelectRow, whereas ClickRow needs a real row.
      if (!dlg::SelectRow(dialog, *item, event.row)) return refuse("the list has no such row");
      return change;
    case Kind::ClickRow: {
      if (item->kind != DialogItemKind::List) return refuse("the item is not a list");
      if (event.row == 0 || dlg::RowIndex(item->list, event.row) < 0) return refuse("the list has no such row");
      std::vector<Message> messages;
      // Read before the selection changes, to tell whether a change message is due. With row 2
      // selected, clicking row 2 sends only a click; clicking row 3 sends a change and then the
      // click.
      int16_t before = item->list.SelectedRow();
      dlg::SelectRow(dialog, *item, event.row);
      if (item->list.SelectedRow() != before) messages.push_back({MV_MSG_CHANGE, item->number});
      messages.push_back({MV_MSG_CLICK, item->number});
      return messages;
    }
    // Answered at the top; the case is here to complete the switch.
    case Kind::CloseBox:
      break;
  }
  return std::nullopt;
}

// No user and a user that throws both count as having no more events, which makes RunModal close
// the dialog instead of waiting.
std::optional<DialogEvent> NextEvent(int16_t dialogId) {
  DialogUser* user = CurrentDialogUser();
  if (!user) return std::nullopt;
  try {
    return user->NextEvent(dialogId);
  } catch (...) {
    return std::nullopt;
  }
}

// Runs one dialog from the init to the close message. It asks the user for an event, applies it,
// and passes the resulting messages to the callback until an idle or click answer other than 0
// ends it. The callback may open another dialog, which runs its own loop inside this one. The
// caller keeps `dialog` alive and on the stack throughout.
int16_t RunModal(OpenDialog& dialog, MvDialogCallback callback, intptr_t userData) {
  const int16_t id = dialog.view.id;
  auto send = [&](int16_t message, int16_t item) -> int16_t {
    // Without a callback every message is answered 0, so such a dialog ends only when the user has
    // no more events.
    return callback ? callback(message, id, item, userData) : 0;
  };
  // The answer is not used: a module cannot end the dialog from its init message.
  send(MV_MSG_INIT, 0);
  int16_t result = 0;
  bool firstIdle = true;
  while (result == 0) {
    // One idle message comes before the first event in any case. Later ones need MvDgEnableMessage
    // and come once before each further event, not on a timer.
    if (firstIdle || dialog.idleEnabled) {
      firstIdle = false;
      // An answer other than 0 ends the dialog here; on the first idle, that is before the user
      // was asked anything.
      if (int16_t answer = send(MV_MSG_IDLE, 0)) {
        result = answer;
        break;
      }
    }
    std::optional<DialogEvent> event = NextEvent(id);
    if (!event) {
      // When the user has nothing more to do, the loop presses item 2 as the cancel button,
      // provided it is an enabled button.
      const DialogItemState* cancel = dlg::FindItem(&dialog, 2);
      if (cancel && cancel->kind == DialogItemKind::Button && cancel->enabled) result = send(MV_MSG_CLICK, 2);
      // The module may have answered 0 to keep the dialog open, or there was no such button.
      // Ending with 2 keeps the loop from running forever without a user.
      if (result == 0) result = 2;
      break;
    }
    auto messages = ApplyEvent(dialog, *event);
    // A refused event sends nothing to the module; the loop simply asks for the next one.
    if (!messages) continue;
    for (const Message& m : *messages) {
      int16_t answer = send(m.message, m.item);
      // Only the answer to a click can end the dialog; a change message's answer is ignored.
      // Ending also drops the messages that are still to be sent.
      if (m.message == MV_MSG_CLICK && answer != 0) {
        result = answer;
        break;
      }
    }
  }
  // Set before the close message, so code that runs during that callback already finds the dialog
  // marked as closing and its result stored.
  dialog.closing = true;
  dialog.result = result;
  // The result travels in the item argument. The module can still read the items here, as the
  // dialog leaves the stack only afterwards.
  send(MV_MSG_CLOSE, result);
  return result;
}

// ---- Folder dialogs ------------------------------------------------------------------

std::set<const MvFolderDialog*>& LiveFolderDialogs() {
  // The folder calls test a handle against this set before they read it. Create adds to it and
  // Destroy removes.
  static std::set<const MvFolderDialog*> live;
  return live;
}

// Works on one UTF-16 unit at a time, so the length stays the same; which letters change depends
// on the C locale.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// A relative path is taken from the process's current directory. On an error the input is
// returned, so the caller still has a usable text.
std::u16string AbsolutePath(const std::u16string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return path;
  return absolute.lexically_normal().u16string();
}

}  // namespace

// The one text is first the preset and later the answer.
struct MvFolderDialog {
  std::u16string folder;
};

extern "C" {

// Answers the dialog's result, or 0 when it could not be opened or the callback threw. The dialog
// is on the stack exactly while its loop runs, which is what lets the other calls find it by its
// id.
int16_t MvDgModalDialog(MvResModule module, int16_t dialogId, MvResModule secondModule, MvDialogCallback callback,
                        intptr_t userData) {
  return Guard<int16_t>(0, [&]() -> int16_t {
    auto& stack = dlg::Stack();
    // Bounds how deep callbacks can nest dialogs; beyond the limit the call fails as if the
    // resource were missing.
    if (stack.size() >= dlg::kMaxOpenDialogs) return 0;
    MvResModule from = module;
    auto resource = merivo::platform::FindDialog(module, dialogId);
    // The second module is tried only when the first has no such dialog. `from` remembers which
    // one supplied it.
    if (!resource && secondModule != MV_NO_RES_MODULE) {
      resource = merivo::platform::FindDialog(secondModule, dialogId);
      from = secondModule;
    }
    if (!resource) return 0;
    stack.push_back(dlg::MakeOpenDialog(dialogId, from, *resource));
    // Points at the object itself, not at its place in the stack, so it stays valid when a nested
    // dialog makes the stack grow.
    OpenDialog* dialog = stack.back().get();
    int16_t result = 0;
    try {
      // Needs its own catch inside the guard: an exception that went straight out would skip the
      // erase and leave a dead dialog on the stack.
      result = RunModal(*dialog, callback, userData);
    } catch (...) {
      result = 0;
    }
    // Removes this very dialog by its address, so the search does not depend on ids being unique.
    stack.erase(std::find_if(stack.begin(), stack.end(), [&](const auto& d) { return d.get() == dialog; }));
    return result;
  });
}

// Turns on the repeated idle messages in RunModal. The three further arguments are not used, and
// nothing here turns the messages off again.
void MvDgEnableMessage(int16_t dialog, int32_t, int32_t, int32_t) {
  if (OpenDialog* d = dlg::FindDialog(dialog)) d->idleEnabled = true;
}

// Buttons count from 1, and the last one is the answer whenever the user gives no usable one. 0 is
// kept for an alert that is missing or has no buttons.
int16_t MvDgResourceAlert(MvResModule module, int16_t alertId) {
  return Guard<int16_t>(0, [&]() -> int16_t {
    auto alert = merivo::platform::FindAlert(module, alertId);
    if (!alert || alert->buttons.empty()) return 0;
    const auto last = static_cast<int16_t>(alert->buttons.size());
    DialogUser* user = CurrentDialogUser();
    if (!user) return last;
    AlertRequest request{module, alertId, alert->text, alert->buttons};
    int16_t answer = last;
    try {
      answer = user->AnswerAlert(request);
    } catch (...) {
      return last;
    }
    // With two buttons, an answer of 0 or 3 is reported to the user and taken as 2.
    if (answer < 1 || answer > last) {
      Reject("alert " + std::to_string(alertId) + " has no button " + std::to_string(answer));
      return last;
    }
    return answer;
  });
}

// Takes effect at once, so an item enabled from a callback can be used by the next event.
void MvDgEnableItem(int16_t dialog, int16_t item) {
  if (DialogItemState* s = dlg::FindItem(dialog, item)) s->enabled = true;
}

void MvDgDisableItem(int16_t dialog, int16_t item) {
  if (DialogItemState* s = dlg::FindItem(dialog, item)) s->enabled = false;
}

// Changes the item's own flag only. Its value and rectangle remain and can still be read and set.
void MvDgHideItem(int16_t dialog, int16_t item) {
  if (DialogItemState* s = dlg::FindItem(dialog, item)) s->hidden = true;
}

void MvDgShowItem(int16_t dialog, int16_t item) {
  if (DialogItemState* s = dlg::FindItem(dialog, item)) s->hidden = false;
}

void MvDgMoveItem(int16_t dialog, int16_t item, int16_t dx, int16_t dy) {
  OpenDialog* d = dlg::FindDialog(dialog);
  DialogItemState* s = dlg::FindItem(d, item);
  if (!s) return;
  // Each edge is added as int and clamped by itself, so an overflow does not wrap to the other
  // side.
  s->rect.left = dlg::ClampToInt16(s->rect.left + dx);
  s->rect.right = dlg::ClampToInt16(s->rect.right + dx);
  s->rect.top = dlg::ClampToInt16(s->rect.top + dy);
  s->rect.bottom = dlg::ClampToInt16(s->rect.bottom + dy);
  // The items over its column must follow the list.
  if (s->kind == DialogItemKind::List) dlg::PlaceEditors(*d, *s);
}

void MvDgGrowItem(int16_t dialog, int16_t item, int16_t dx, int16_t dy) {
  DialogItemState* s = dlg::FindItem(dialog, item);
  if (!s) return;
  // An item does not shrink below nothing.
  s->rect.right = dlg::ClampToInt16(std::max<int32_t>(s->rect.left, s->rect.right + dx));
  // The top edge is the lower bound: top 20, bottom 40 and a dy of -50 give max(20, -10) = 20.
  s->rect.bottom = dlg::ClampToInt16(std::max<int32_t>(s->rect.top, s->rect.bottom + dy));
}

// The return value tells an unknown item from a real rectangle of zeros. With a null rect nothing
// is looked up.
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

int32_t MvDgGetItemText(int16_t dialog, int16_t item, MvChar16* out, int32_t capacity) {
  return Guard<int32_t>(0, [&] {
    const DialogItemState* s = dlg::FindItem(dialog, item);
    // The copy is made for an unknown item too, with an empty text, so the buffer does not keep
    // old contents.
    return CopyUtf16Out(s ? dlg::GetText(*s) : std::u16string(), out, capacity);
  });
}

void MvDgSetItemText(int16_t dialog, int16_t item, const MvChar16* text) {
  Guard([&] {
    DialogItemState* s = dlg::FindItem(dialog, item);
    // Whether SetText accepted the text is not passed on to the module; null changes nothing.
    if (s && text) dlg::SetText(*s, FromUnits(text));
  });
}

double MvDgGetItemDouble(int16_t dialog, int16_t item) {
  const DialogItemState* s = dlg::FindItem(dialog, item);
  return s ? dlg::GetDouble(*s) : 0.0;
}

// A value that SetDouble refuses, such as one that is not finite, is dropped without a sign.
void MvDgSetItemDouble(int16_t dialog, int16_t item, double value) {
  if (DialogItemState* s = dlg::FindItem(dialog, item)) dlg::SetDouble(*s, value);
}

int32_t MvDgGetItemLong(int16_t dialog, int16_t item) {
  const DialogItemState* s = dlg::FindItem(dialog, item);
  return s ? dlg::GetLong(*s) : 0;
}

void MvDgSetItemLong(int16_t dialog, int16_t item, int32_t value) {
  OpenDialog* d = dlg::FindDialog(dialog);
  // The dialog goes along because SetLong takes both. It cannot be null here, since an item was
  // found in it.
  if (DialogItemState* s = dlg::FindItem(d, item)) dlg::SetLong(*d, *s, value);
}

// ---- Lists ------------------------------------------------------------------------

int16_t MvDgListInsertItem(int16_t dialog, int16_t item, int16_t row) {
  // Makes an empty row and answers its number, 0 for failure. In a list of three rows, 1 inserts
  // at the top, while 4 and -1 both append and answer 4.
  return Guard<int16_t>(0, [&]() -> int16_t {
    DialogItemState* list = ListItem(dialog, item);
    if (!list) return 0;
    auto& rows = list->list.rows;
    // Keeps the new row's number within int16_t, the type of the answer and of all row arguments.
    if (rows.size() >= 32767) return 0;
    std::size_t index = 0;
    if (row == -1) {
      index = rows.size();
    } else if (row >= 1 && static_cast<std::size_t>(row) <= rows.size() + 1) {
      index = static_cast<std::size_t>(row) - 1;
    } else {
      return 0;
    }
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index), ListRow{});
    // The selected row may have moved down, so the items placed over it are positioned anew.
    dlg::PlaceEditors(*dlg::FindDialog(dialog), *list);
    return static_cast<int16_t>(index + 1);
  });
}

void MvDgListDeleteItem(int16_t dialog, int16_t item, int16_t row) {
  DialogItemState* list = ListItem(dialog, item);
  if (!list) return;
  auto& rows = list->list.rows;
  // Row 0 empties the list. It is handled first, as it names no single row for RowIndex.
  if (row == 0) {
    rows.clear();
    return;
  }
  int index = dlg::RowIndex(list->list, row);
  if (index < 0) return;
  rows.erase(rows.begin() + index);
  dlg::PlaceEditors(*dlg::FindDialog(dialog), *list);
}

// What a row number outside the list does is left to SelectRow; its answer is not passed on. No
// change message is sent, unlike for a user's selection.
void MvDgListSelectItem(int16_t dialog, int16_t item, int16_t row) {
  if (DialogItemState* list = ListItem(dialog, item)) dlg::SelectRow(*dlg::FindDialog(dialog), *list, row);
}

int16_t MvDgListGetSelected(int16_t dialog, int16_t item, int16_t from) {
  const DialogItemState* list = ListItem(dialog, item);
  if (!list) return 0;
  const auto& rows = list->list.rows;
  // `from` counts from 1 and is itself included; anything lower starts at the first row. Passing
  // the last answer plus 1 walks through all selected rows.
  for (std::size_t i = static_cast<std::size_t>(std::max<int16_t>(from, 1)) - 1; i < rows.size(); ++i) {
    if (rows[i].selected) return static_cast<int16_t>(i + 1);
  }
  return 0;
}

int16_t MvDgListGetItemCount(int16_t dialog, int16_t item) {
  const DialogItemState* list = ListItem(dialog, item);
  return list ? list->list.Count() : 0;
}

int16_t MvDgListGetItemWidth(int16_t dialog, int16_t item) {
  const DialogItemState* list = ListItem(dialog, item);
  if (!list) return 0;
  // Takes the scroll bar off the item's width and stops at 0 for a list narrower than the bar.
  return dlg::ClampToInt16(std::max(0, list->rect.right - list->rect.left - dlg::kScrollBarWidth));
}

void MvDgListSetItemHeight(int16_t dialog, int16_t item, int16_t height) {
  DialogItemState* list = ListItem(dialog, item);
  // A height below 1 is ignored and the old one stays.
  if (!list || height < 1) return;
  list->list.rowHeight = height;
  dlg::PlaceEditors(*dlg::FindDialog(dialog), *list);
}

void MvDgListSetTabData(int16_t dialog, int16_t item, int16_t count, const MvListTabData* tabs) {
  Guard([&] {
    DialogItemState* list = ListItem(dialog, item);
    // A null array is accepted only with a count of 0, which removes all columns.
    if (!list || count < 0 || (count > 0 && !tabs)) return;
    list->list.tabs.assign(tabs, tabs + count);
    // The columns' positions set where the items over them lie, so those are placed again.
    dlg::PlaceEditors(*dlg::FindDialog(dialog), *list);
  });
}

// Can lengthen the row through Cell. A null text is refused before that, so it leaves the row
// untouched.
void MvDgListSetTabItemText(int16_t dialog, int16_t item, int16_t row, int16_t column, const MvChar16* text) {
  Guard([&] {
    if (!text) return;
    if (ListCell* cell = Cell(ListItem(dialog, item), row, column)) cell->text = FromUnits(text);
  });
}

int32_t MvDgListGetTabItemText(int16_t dialog, int16_t item, int16_t row, int16_t column, MvChar16* out,
                               int32_t capacity) {
  return Guard<int32_t>(0, [&] {
    const DialogItemState* list = ListItem(dialog, item);
    std::u16string text;
    int index = list ? dlg::RowIndex(list->list, row) : -1;
    if (index >= 0 && column >= 1 && column <= list->list.ColumnCount()) {
      const auto& cells = list->list.rows[static_cast<std::size_t>(index)].cells;
      // A row may hold fewer cells than there are columns, so the cell count is checked too; a
      // missing cell reads as empty and is not created.
      if (static_cast<std::size_t>(column) <= cells.size()) text = cells[static_cast<std::size_t>(column) - 1].text;
    }
    return CopyUtf16Out(text, out, capacity);
  });
}

// Sets the icon beside the text; the cell's text stays. The hasIcon flag is what makes the icon
// count.
void MvDgListSetTabItemIcon(int16_t dialog, int16_t item, int16_t row, int16_t column, MvIcon icon) {
  Guard([&] {
    if (ListCell* cell = Cell(ListItem(dialog, item), row, column)) {
      cell->hasIcon = true;
      cell->icon = icon;
    }
  });
}

// Short for column 1. It shares that cell with MvDgListSetTabItemText, so the later call wins.
void MvDgListSetItemText(int16_t dialog, int16_t item, int16_t row, const MvChar16* text) {
  Guard([&] {
    if (!text) return;
    if (ListCell* cell = Cell(ListItem(dialog, item), row, 1)) cell->text = FromUnits(text);
  });
}

// The style belongs to the row, not to a cell, so it moves with the row when others are inserted
// above it.
void MvDgListSetItemStyle(int16_t dialog, int16_t item, int16_t row, int16_t style) {
  DialogItemState* list = ListItem(dialog, item);
  if (!list) return;
  int index = dlg::RowIndex(list->list, row);
  if (index >= 0) list->list.rows[static_cast<std::size_t>(index)].style = style;
}

// Ties an item to a list column so that it lies over the selected row. A column holds one item and
// an item lies over one column, so earlier ties on both sides are undone first.
void MvDgListSetItemOnTabField(int16_t dialog, int16_t item, int16_t column, int16_t editItem) {
  Guard([&] {
    OpenDialog* d = dlg::FindDialog(dialog);
    DialogItemState* list = ListItem(dialog, item);
    if (!list || column < 1 || column > list->list.ColumnCount()) return;
    auto& editors = list->list.editors;
    auto current = std::find_if(editors.begin(), editors.end(), [&](const ListEditor& e) { return e.column == column; });
    if (editItem == 0) {
      if (current != editors.end()) {
        // After Unplace the iterator is no longer valid, as the entry it points to was erased. The
        // other branch drops an entry whose item cannot be found.
        if (DialogItemState* editor = dlg::FindItem(d, current->item)) Unplace(*d, *editor);
        else editors.erase(current);
      }
      return;
    }
    DialogItemState* editor = dlg::FindItem(d, editItem);
    // Leaves the column's present item in place when the new one is unusable.
    if (!editor || editor == list || editor->kind == DialogItemKind::List) return;
    if (current != editors.end() && current->item == editItem) {
      // Nothing to tie anew; this brings back an item that the module had hidden meanwhile.
      editor->hidden = false;
      dlg::PlaceEditors(*d, *list);
      return;
    }
    if (current != editors.end()) {
      if (DialogItemState* previous = dlg::FindItem(d, current->item)) Unplace(*d, *previous);
      else editors.erase(current);
    }
    // Releases the item from wherever it lay before, which hides it. The fields are therefore set,
    // and the item shown, only after this.
    Unplace(*d, *editor);
    list->list.editors.push_back(ListEditor{column, editItem});
    editor->placedOverList = list->number;
    editor->placedOverColumn = column;
    editor->hidden = false;
    // Comes last, since it works from the entry that was just added.
    dlg::PlaceEditors(*d, *list);
  });
}

// ---- Pop-ups -----------------------------------------------------------------------

void MvDgPopupInsertItem(int16_t dialog, int16_t item, int16_t position) {
  // Adds an entry with an empty text, to be filled by MvDgPopupSetItemText. Position -1 appends,
  // as does count + 1; other positions outside the list do nothing.
  Guard([&] {
    DialogItemState* s = dlg::FindItemOfKind(dialog, item, DialogItemKind::Popup);
    if (!s) return;
    auto& popup = s->popup;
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
    // 0 means nothing was selected, so the pop-up's first entry becomes the chosen one.
    if (popup.selected == 0) {
      popup.selected = 1;
    } else if (static_cast<int32_t>(index) < popup.selected) {
      ++popup.selected;  // the selection stays on its entry
    }
  });
}

// Replaces the text of an existing entry and adds none. Position -1 means the last entry, so
// inserting at -1 and then setting at -1 fills the new one.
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

// ---- Open-file and folder dialogs ------------------------------------------------------

int32_t MvDgGetOpenFile(MvChar16* result, int32_t capacity, int16_t typeCount, const MvFileTypeItem* types,
                        const MvChar16* startFolder, const MvChar16* title, int32_t) {
  // Answers 1 with the absolute path in result, or 0. The answer is checked again here for
  // existence and type, so the module gets a usable path whatever the user object answers.
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!result || capacity <= 0 || typeCount < 0 || (typeCount > 0 && !types)) return 0;
    // From here on, a failed call leaves an empty text instead of what the buffer held before.
    result[0] = 0;
    OpenFileRequest request;
    request.title = FromUnits(title);
    request.startFolder = FromUnits(startFolder);
    for (int16_t i = 0; i < typeCount; ++i)
      request.types.push_back(FileType{FromUnits(types[i].description), FromUnits(types[i].extension), types[i].macType});
    DialogUser* user = CurrentDialogUser();
    if (!user) return 0;
    std::optional<std::u16string> answer;
    try {
      answer = user->AnswerOpenFile(request);
    } catch (...) {
      return 0;
    }
    if (!answer) return 0;
    fs::path path(*answer);
    std::error_code ec;
    // An empty answer is treated as a wrong one and reported, unlike no answer at all, which is a
    // cancel.
    if (answer->empty() || !fs::is_regular_file(path, ec)) {
      Reject("open file: no such file: " + path.string());
      return 0;
    }
    bool accepted = request.types.empty();
    // For "a/Plan.TXT" this gives ".txt" and, without the dot, "txt", the form in which the types
    // are compared.
    std::u16string extension = Lower(path.extension().u16string());
    if (!extension.empty()) extension.erase(0, 1);
    for (const FileType& type : request.types) {
      if (type.extension == u"*" || Lower(type.extension) == extension) accepted = true;
    }
    if (!accepted) {
      Reject("open file: " + path.string() + " is not of the offered file types");
      return 0;
    }
    std::u16string full = AbsolutePath(*answer);
    // A path as long as the capacity is refused too, as the terminating zero needs a unit. It is
    // measured after being made absolute, which can lengthen it.
    if (full.size() >= static_cast<std::size_t>(capacity)) {
      Reject("open file: the path does not fit the caller's buffer");
      return 0;
    }
    CopyUtf16Out(full, result, capacity);
    return 1;
  });
}

// The caller owns the handle and gives it back with MvDgFolderDialogDestroy. Null means it could
// not be made.
MvFolderDialog* MvDgFolderDialogCreate(void) {
  return Guard<MvFolderDialog*>(nullptr, [] {
    auto* fd = new MvFolderDialog();
    LiveFolderDialogs().insert(fd);
    return fd;
  });
}

// Sets what Invoke will offer. It also replaces a folder chosen earlier, since both use the same
// field.
void MvDgFolderDialogSetFolder(MvFolderDialog* fd, const MvChar16* path) {
  Guard([&] {
    if (fd && path && LiveFolderDialogs().count(fd)) fd->folder = FromUnits(path);
  });
}

// Answers 1 only when an existing folder was chosen. It can be called again on the same handle,
// and then starts from the last choice.
int32_t MvDgFolderDialogInvoke(MvFolderDialog* fd) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!fd || !LiveFolderDialogs().count(fd)) return 0;
    DialogUser* user = CurrentDialogUser();
    if (!user) return 0;
    std::optional<std::u16string> answer;
    try {
      answer = user->AnswerFolder(fd->folder);
    } catch (...) {
      return 0;
    }
    if (!answer) return 0;
    std::error_code ec;
    if (answer->empty() || !fs::is_directory(fs::path(*answer), ec)) {
      Reject("folder: no such folder: " + fs::path(*answer).string());
      return 0;
    }
    // Written only at this point, so a cancel or a refused answer leaves the preset in place.
    fd->folder = AbsolutePath(*answer);
    return 1;
  });
}

// Gives whatever the field holds, chosen or preset; only Invoke's answer tells which.
int32_t MvDgFolderDialogGetFolder(MvFolderDialog* fd, MvChar16* out, int32_t capacity) {
  return Guard<int32_t>(0, [&] {
    if (!fd || !LiveFolderDialogs().count(fd)) return CopyUtf16Out(std::u16string(), out, capacity);
    return CopyUtf16Out(fd->folder, out, capacity);
  });
}

void MvDgFolderDialogDestroy(MvFolderDialog* fd) {
  // erase answers how many it removed, so only a listed handle is deleted, and only once.
  if (fd && LiveFolderDialogs().erase(fd)) delete fd;
}

MvIcon MvDgIcon(MvResModule module, int32_t iconId) { return MvIcon{module, iconId, 0}; }

// ---- Icon pop-ups ----------------------------------------------------------------------

void MvDgIconPopupSetData(int16_t dialog, int16_t item, const void* data, int32_t, uint32_t size) {
  // Anything but an icon pop-up is ignored. The fourth argument is not used.
  Guard([&] {
    if (DialogItemState* s = dlg::FindItemOfKind(dialog, item, DialogItemKind::IconPopup))
      dlg::ParseIconPopupTable(data, size, s->iconPopup);
  });
}

// Works in two steps: with a null `out` it stores the table's size, then a second call copies. -1
// means a wrong item or a null size.
int32_t MvDgIconPopupGetData(int16_t dialog, int16_t item, void* out, uint32_t* size) {
  const DialogItemState* s = dlg::FindItemOfKind(dialog, item, DialogItemKind::IconPopup);
  if (!s || !size) return -1;
  const auto& table = s->iconPopup.table;
  if (!out) {
    *size = static_cast<uint32_t>(table.size());
    return 0;
  }
  // size is the buffer's capacity on entry and the number of bytes copied on return. A 40-byte
  // table read with size 16 is cut to 16 bytes and still answers 0.
  std::size_t n = std::min<std::size_t>(*size, table.size());
  std::copy(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n), static_cast<unsigned char*>(out));
  *size = static_cast<uint32_t>(n);
  return 0;
}

void MvDgIconPopupSetType(int16_t dialog, int16_t item, int32_t type) {
  DialogItemState* s = dlg::FindItemOfKind(dialog, item, DialogItemKind::IconPopup);
  // Only the two known types are accepted; any other leaves the type as it was.
  if (s && (type == MV_ICON_POPUP_TYPE_TEXT || type == MV_ICON_POPUP_TYPE_ICONS)) s->iconPopup.type = type;
}

// Stored without a check, unlike the type.
void MvDgIconPopupSetStyle(int16_t dialog, int16_t item, int32_t style) {
  if (DialogItemState* s = dlg::FindItemOfKind(dialog, item, DialogItemKind::IconPopup)) s->iconPopup.style = style;
}

}  // extern "C"
