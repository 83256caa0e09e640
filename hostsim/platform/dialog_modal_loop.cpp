// The modal loop: MvDgModalDialog, idle messages, and the user's events turned
// into the callback's messages. The loop is described in dialog_user.h.
#include <merivo/dialog_api.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dialog_calls.h"
#include "dialog_state.h"
#include "dialog_user.h"
#include "text_codec.h"

using namespace merivo::platform;
using merivo::platform::dlg::Guard;
using merivo::platform::dlg::OpenDialog;
using merivo::platform::dlg::Reject;

namespace {

// Runs a modal dialog from the opening call to its result. MvDgModalDialog finds the resource,
// pushes an OpenDialog on the stack and hands it to RunModal, which sends the callback an init
// message, then loops over the user's events and sends a close message at the end. ApplyEvent
// changes the dialog's state first and answers the messages to send, so the callback already sees
// the new values. An event the user could not carry out is rejected with a reason and reaches the
// callback as nothing at all. A callback that calls MvDgModalDialog again nests a further dialog
// on the same stack.
struct Message {
  int16_t message;
  int16_t item;
};

// The checks share one rule for every event kind that names an item: it must exist, be enabled and
// be shown. An item both disabled and hidden is reported as disabled.
bool CanUse(const OpenDialog& dialog, const DialogItemState* item, const DialogEvent& event) {
  if (!item) {
    Reject(DescribeEvent(event) + ": dialog " + std::to_string(dialog.view.id) + " has no item " +
           std::to_string(event.item));
    return false;
  }
  if (!item->enabled || !dlg::Shown(dialog, *item)) {
    Reject(DescribeEvent(event) + ": item " + std::to_string(event.item) + " is " +
           (item->enabled ? "hidden" : "disabled"));
    return false;
  }
  return true;
}

// The field as the person sees it named: "the field 'Factor'", or, with no
// label, "item 19".
std::string FieldName(const OpenDialog& dialog, const DialogItemState& item) {
  std::u16string label = dlg::FieldLabel(dialog, item);
  if (label.empty()) return "item " + std::to_string(item.number);
  return "the field '" + Utf16ToUtf8(label) + "'";
}

// Why a typed text is no number for the field, and what to type instead.
std::string NotANumber(const OpenDialog& dialog, const DialogItemState& item, const std::u16string& typed) {
  std::string what = "\"" + Utf16ToUtf8(typed) + "\" typed into " + FieldName(dialog, item) + " is not a number: ";
  if (item.kind == DialogItemKind::IntegerEdit) return what + "type a whole number such as 12";
  return what + (item.decimalMark == u',' ? "type one such as 0,5 or 0.5" : "type one such as 0.5");
}

// Applies a user event to the dialog; answers the messages it sends, or
// nullopt when the user could not do it.
std::optional<std::vector<Message>> ApplyEvent(OpenDialog& dialog, const DialogEvent& event) {
  using Kind = DialogEvent::Kind;
  // The close box belongs to no item, so it is answered before the item lookup, as a click on item
  // -1.
  if (event.kind == Kind::CloseBox) return std::vector<Message>{{MV_MSG_CLICK, -1}};
  DialogItemState* item = dlg::FindItem(&dialog, event.item);
  if (!CanUse(dialog, item, event)) return std::nullopt;
  auto refuse = [&](const std::string& why) -> std::optional<std::vector<Message>> {
    Reject(DescribeEvent(event) + ": " + why);
    return std::nullopt;
  };
  const std::vector<Message> change{{MV_MSG_CHANGE, item->number}};
  switch (event.kind) {
    case Kind::Click:
      switch (item->kind) {
        case DialogItemKind::Button:
        case DialogItemKind::List:
          return std::vector<Message>{{MV_MSG_CLICK, item->number}};
        case DialogItemKind::CheckBox:
          // Any value other than 0 counts as checked and turns to 0; 0 turns to 1.
          dlg::SetLong(dialog, *item, item->longValue ? 0 : 1);
          return change;
        case DialogItemKind::Radio:
          // A radio button is only ever switched on by a click; one that is already on still sends
          // its change message.
          dlg::SetLong(dialog, *item, 1);
          return change;
        default:
          return refuse("the item cannot be clicked");
      }
    case Kind::SetText:
      if (item->kind != DialogItemKind::Edit && item->kind != DialogItemKind::RealEdit &&
          item->kind != DialogItemKind::IntegerEdit)
        return refuse("the item is not a text field");
      if (!dlg::SetText(*item, event.text)) {
        // The person typed into a field they see by its label, not its number.
        Reject(NotANumber(dialog, *item, event.text));
        return std::nullopt;
      }
      return change;
    case Kind::SetLong:
      switch (item->kind) {
        case DialogItemKind::Popup:
        case DialogItemKind::CheckBox:
        case DialogItemKind::Radio:
        case DialogItemKind::IntegerEdit:
          break;
        case DialogItemKind::IconPopup: {
          const auto& entries = item->iconPopup.entries;
          auto it = std::find_if(entries.begin(), entries.end(), [&](const IconPopupEntryState& e) {
            // Entries are matched by their value, not their position. The cast compares bit
            // patterns, so an event value of -1 finds an entry whose value is 4294967295.
            return !e.IsSeparator() && e.value == static_cast<uint32_t>(event.longValue);
          });
          if (it == entries.end()) return refuse("the pop-up has no entry with that value");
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
      if (!dlg::SetDouble(*item, event.realValue)) return refuse(FieldName(dialog, *item) + " takes only a finite number");
      return change;
    case Kind::SelectRow:
      if (item->kind != DialogItemKind::List) return refuse("the item is not a list");
      if (!dlg::SelectRow(dialog, *item, event.row)) return refuse("the list has no such row");
      return change;
    case Kind::ClickRow: {
      if (item->kind != DialogItemKind::List) return refuse("the item is not a list");
      if (event.row == 0 || dlg::RowIndex(item->list, event.row) < 0) return refuse("the list has no such row");
      std::vector<Message> messages;
      // Kept from before the selection moves, to tell whether a change message is due. With row 1
      // selected, a click on row 3 sends change and then click; a second click on row 3 sends
      // click alone.
      int16_t before = item->list.SelectedRow();
      dlg::SelectRow(dialog, *item, event.row);
      if (item->list.SelectedRow() != before) messages.push_back({MV_MSG_CHANGE, item->number});
      messages.push_back({MV_MSG_CLICK, item->number});
      return messages;
    }
    case Kind::CloseBox:
      break;
  }
  return std::nullopt;
}

// No user, a user that throws and a user with nothing more to do all look the same to the loop:
// nullopt, which ends the dialog.
std::optional<DialogEvent> NextEvent(int16_t dialogId) {
  DialogUser* user = CurrentDialogUser();
  if (!user) return std::nullopt;
  try {
    return user->NextEvent(dialogId);
  } catch (...) {
    return std::nullopt;
  }
}

// Ends a modal loop whose callback let an exception through.
struct CallbackThrew {};

int16_t RunModal(OpenDialog& dialog, MvDialogCallback callback, intptr_t userData) {
  const int16_t id = dialog.view.id;
  // An exception cannot unwind through a host's frames: in a real host the
  // application ends. This host holds it a broken rule and closes the dialog
  // at once, with 0 and without MV_MSG_CLOSE.
  auto send = [&](int16_t message, int16_t item) -> int16_t {
    // Without a callback each message counts as answered with 0, so the dialog stays open until
    // the events run out and then ends with 2.
    if (!callback) return 0;
    try {
      return callback(message, id, item, userData);
    } catch (...) {
      dlg::NoteRefusedCall("dialog " + std::to_string(id) + ": the callback let an exception through (message " +
                           std::to_string(message) + ", item " + std::to_string(item) + ")");
      // A type of its own leaves RunModal past the close message; MvDgModalDialog catches it and
      // answers 0.
      throw CallbackThrew{};
    }
  };
  // The answer to the init message is not used; it cannot end the dialog.
  send(MV_MSG_INIT, 0);
  int16_t result = 0;
  while (result == 0) {
    // Idle messages only once the dialog asked for them (MvDgEnableMessage).
    if (dialog.idleEnabled) {
      if (int16_t answer = send(MV_MSG_IDLE, 0)) {
        result = answer;
        break;
      }
    }
    std::optional<DialogEvent> event = NextEvent(id);
    if (!event) {
      // With no more events the dialog must still end. Item 2 is clicked if it is an enabled
      // button, so that the callback can do its cancelling work.
      const DialogItemState* cancel = dlg::FindItem(&dialog, 2);
      if (cancel && cancel->kind == DialogItemKind::Button && cancel->enabled) result = send(MV_MSG_CLICK, 2);
      // The callback may answer 0 to keep the dialog open, but no event could follow, so 2 is
      // forced.
      if (result == 0) result = 2;
      break;
    }
    auto messages = ApplyEvent(dialog, *event);
    // After a refused event the loop starts over, which also means another idle message when those
    // are enabled.
    if (!messages) continue;
    for (const Message& m : *messages) {
      int16_t answer = send(m.message, m.item);
      // Only the answer to a click ends the dialog; what the callback returns for a change is
      // dropped.
      if (m.message == MV_MSG_CLICK && answer != 0) {
        result = answer;
        break;
      }
    }
  }
  // Both are set before the close message, so calls the callback makes while handling it already
  // meet a closing dialog with its result.
  dialog.closing = true;
  dialog.result = result;
  send(MV_MSG_CLOSE, result);
  return result;
}

}  // namespace

extern "C" {

int16_t MvDgModalDialog(MvResModule module, int16_t dialogId, MvResModule secondModule, MvDialogCallback callback,
                        intptr_t userData) {
  return Guard<int16_t>(0, [&]() -> int16_t {
    auto& stack = dlg::Stack();
    if (stack.size() >= dlg::kMaxOpenDialogs) return 0;
    // Remembers which module the resource came from, as the second one is tried only when the
    // first has no such dialog.
    MvResModule from = module;
    auto resource = merivo::platform::FindDialog(module, dialogId);
    if (!resource && secondModule != MV_NO_RES_MODULE) {
      resource = merivo::platform::FindDialog(secondModule, dialogId);
      from = secondModule;
    }
    if (!resource) return 0;
    stack.push_back(dlg::MakeOpenDialog(dialogId, from, *resource));
    // The stack holds pointers, so a nested dialog that makes the vector grow does not move this
    // object.
    OpenDialog* dialog = stack.back().get();
    int16_t result = 0;
    // Caught here and not left to the outer guard, so that the dialog is taken off the stack after
    // a throw too.
    try {
      result = RunModal(*dialog, callback, userData);
    } catch (...) {
      result = 0;
    }
    stack.erase(std::find_if(stack.begin(), stack.end(), [&](const auto& d) { return d.get() == dialog; }));
    return result;
  });
}

void MvDgEnableMessage(int16_t dialog, int32_t, int32_t, int32_t) {
  // The three numbers are not looked at; any call for an open dialog switches idle messages on.
  if (OpenDialog* d = dlg::FindDialog(dialog)) d->idleEnabled = true;
}

}  // extern "C"
