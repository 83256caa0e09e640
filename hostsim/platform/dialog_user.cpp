// The user's events and the slot of the current user.
#include "dialog_user.h"

#include <utility>

#include "dialog_calls.h"
#include "dialog_state.h"
#include "text_codec.h"

namespace merivo::platform {

namespace {

DialogEvent Event(DialogEvent::Kind kind, int16_t item, int16_t row = 0) {
  DialogEvent e;
  e.kind = kind;
  e.item = item;
  e.row = row;
  return e;
}

// Returns a reference so that SetDialogUser can swap the pointer in place. It is null until a user
// is installed.
DialogUser*& UserSlot() {
  static DialogUser* user = nullptr;
  return user;
}

}  // namespace

DialogEvent DialogEvent::Click(int16_t item) { return Event(Kind::Click, item); }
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
DialogEvent DialogEvent::SelectRow(int16_t item, int16_t row) { return Event(Kind::SelectRow, item, row); }
DialogEvent DialogEvent::ClickRow(int16_t item, int16_t row) { return Event(Kind::ClickRow, item, row); }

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
  // Reached only if kind holds a value outside the enum.
  return "event";
}

// The caller gets the previous pointer back and can reinstall it later; nothing is deleted here.
DialogUser* SetDialogUser(DialogUser* user) { return std::exchange(UserSlot(), user); }
DialogUser* CurrentDialogUser() { return UserSlot(); }

// Without a user the reason is dropped. An exception from Rejected ends here, so reporting a
// refusal cannot unwind the caller.
void dlg::Reject(const std::string& reason) {
  if (DialogUser* user = UserSlot()) {
    try {
      user->Rejected(reason);
    } catch (...) {
    }
  }
}

}  // namespace merivo::platform
