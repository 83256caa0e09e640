// The dialog commands of the session script: the user's events, answers for
// the alerts and file dialogs to come, and the assertions on the innermost
// open dialog as a whole (those on its items: script_dialog_items.cpp). One
// function a command; the tables name them.
#include <merivo/dialog_api.h>

#include <cstdint>

#include "script_commands.h"
#include "script_user.h"

namespace merivo::host {
namespace {

using platform::DialogEvent;

std::string CheckItem(const Args& a) { return NeedNumber(a[0], 1, 32767, "ITEM"); }

// Shared by click-row and select. ROW may go down to -1, unlike the rows in the cell assertions,
// which start at 1. The first bad argument decides the message.
std::string CheckListAndRow(const Args& a) {
  auto e = NeedNumber(a[0], 1, 32767, "LIST");
  return e.empty() ? NeedNumber(a[1], -1, 32767, "ROW") : e;
}

// ---- The user's events ------------------------------------------------------------------

struct EventRow {
  // The members up to check match those of CommandRow. In place of a run function the row has
  // make, which only builds the event and does not touch the session.
  const char* name;
  const char* usage;
  std::size_t minArgs;
  std::size_t maxArgs;
  std::string (*check)(const Args& args);
  DialogEvent (*make)(const ScriptStep& step);
};

// These functions read step.args by fixed index without testing the size. They rely on the minArgs
// of their row in kEvents and on its check.
DialogEvent Click(const ScriptStep& s) { return DialogEvent::Click(Int16(s.args[0])); }
DialogEvent ClickRow(const ScriptStep& s) { return DialogEvent::ClickRow(Int16(s.args[0]), Int16(s.args[1])); }
DialogEvent Select(const ScriptStep& s) { return DialogEvent::SelectRow(Int16(s.args[0]), Int16(s.args[1])); }
// The text is everything after ITEM, taken with TextFrom instead of a single argument, and is
// converted to UTF-16 for the dialog.
DialogEvent SetText(const ScriptStep& s) { return DialogEvent::SetText(Int16(s.args[0]), Utf8ToUtf16(s.TextFrom(1))); }
DialogEvent Close(const ScriptStep&) { return DialogEvent::CloseBox(); }

// The limits are those of int32_t, so the cast in SetValue loses nothing.
std::string CheckSetValue(const Args& a) {
  auto e = CheckItem(a);
  return e.empty() ? NeedNumber(a[1], INT32_MIN, INT32_MAX, "N") : e;
}
DialogEvent SetValue(const ScriptStep& s) {
  return DialogEvent::SetLong(Int16(s.args[0]), static_cast<int32_t>(Number(s.args[1])));
}

std::string CheckSetReal(const Args& a) {
  auto e = CheckItem(a);
  return e.empty() ? NeedReal(a[1]) : e;
}
// The dereference depends on CheckSetReal, which parses the same text with the same function.
DialogEvent SetReal(const ScriptStep& s) { return DialogEvent::SetDouble(Int16(s.args[0]), *ParseReal(s.args[1])); }

// The argument counts include ITEM or LIST. They guard the indexes used in the check and make
// functions, so a row whose functions read one more argument needs a higher minArgs.
const EventRow kEvents[] = {
    {"click", "click ITEM", 1, 1, CheckItem, Click},
    {"click-row", "click-row LIST ROW", 2, 2, CheckListAndRow, ClickRow},
    {"select", "select LIST ROW", 2, 2, CheckListAndRow, Select},
    {"set-text", "set-text ITEM TEXT", 1, kAnyArgs, CheckItem, SetText},
    {"set-value", "set-value ITEM N", 2, 2, CheckSetValue, SetValue},
    {"set-real", "set-real ITEM X", 2, 2, CheckSetReal, SetReal},
    {"close", "close", 0, 0, nullptr, Close},
};

// ---- Answers for the dialogs to come, the rendering, the end of the script ----------------

std::string CheckButton(const Args& a) { return NeedNumber(a[0], 1, 32767, "N"); }

// The line number of the script step is queued together with the button. The step returns "" at
// once; it does not wait for an alert.
std::string AnswerAlert(Session& s, const ScriptStep& step) {
  s.User().QueueAlert(step.lineNumber, Int16(step.args[0]));
  return "";
}

// The word "cancel" passes as well, since only an empty argument is refused here.
std::string CheckPathOrCancel(const Args& a) { return a[0].empty() ? "PATH must not be empty" : ""; }

// Maps the word cancel to nullopt. The comparison is exact, so "Cancel" or "./cancel" is taken as
// a path.
std::optional<std::string> PathOrCancel(const std::string& a) {
  return a == "cancel" ? std::nullopt : std::optional<std::string>(a);
}

std::string AnswerFile(Session& s, const ScriptStep& step) {
  s.User().QueueFile(step.lineNumber, PathOrCancel(step.args[0]));
  return "";
}

std::string AnswerFolder(Session& s, const ScriptStep& step) {
  s.User().QueueFolder(step.lineNumber, PathOrCancel(step.args[0]));
  return "";
}

// `show` draws the dialog on the whole transcript; `show always` on the brief
// one too, there without the pop-ups' entry lists, the list editors and an
// empty status line.
std::string Show(Session& s, const ScriptStep& step) {
  const bool always = !step.args.empty();
  std::optional<int16_t> dialog = platform::InnermostDialogId();
  if (!s.Brief()) {
    s.Out() << platform::RenderDialog();
  } else if (always) {
    s.Story() << (dialog ? platform::RenderDialogWithoutEntries(*dialog) : platform::RenderDialog());
  }
  return "";
}

std::string CheckShow(const Args& a) { return a.empty() ? std::string() : NeedOneOf(a[0], {"always"}); }

std::string CheckAtEnd(const Args& a) { return NeedOneOf(a[0], {"cancel", "close"}); }

// CheckAtEnd lets only two words through, so anything but "cancel" is "close" here.
std::string AtEnd(Session& s, const ScriptStep& step) {
  s.User().SetAtEnd(step.args[0] == "cancel" ? ScriptUser::AtEnd::Cancel : ScriptUser::AtEnd::Close);
  return "";
}

std::string CheckDialog(const Args& a) { return a[0] == "none" ? std::string() : NeedNumber(a[0], 1, 32767, "ID"); }

// Both sides are compared as texts, which lets "none" take part like an id. The wanted id goes
// through Number and to_string first, so the way it was typed does not matter.
std::string ExpectDialog(Session&, const ScriptStep& step) {
  auto open = platform::InnermostDialogId();
  std::string found = open ? std::to_string(*open) : "none";
  std::string want = step.args[0] == "none" ? "none" : std::to_string(Number(step.args[0]));
  return found == want ? std::string() : Expected("open dialog", want, found);
}

// Tells three failures apart: no open dialog, a dialog without a status line, and a different
// text. The first two must be settled before the optionals are dereferenced.
std::string ExpectStatus(Session&, const ScriptStep& step) {
  auto dialog = platform::InnermostDialogId();
  if (!dialog) return "no dialog is open";
  auto line = platform::StatusLine(*dialog);
  if (!line) return "dialog " + std::to_string(*dialog) + " has no status line (item 3 is not a static text)";
  std::string want = step.TextFrom(0);
  std::string found = Utf16ToUtf8(*line);
  return found == want ? std::string() : Expected("status line", Quote(want), Quote(found));
}

constexpr CommandPlace kAnywhere = CommandPlace::Anywhere;
constexpr CommandPlace kInDialog = CommandPlace::InDialog;

const CommandRow kDialogCommands[] = {
    {"answer-alert", "answer-alert N", 1, 1, CheckButton, AnswerAlert, kAnywhere},
    {"answer-file", "answer-file PATH|cancel", 1, 1, CheckPathOrCancel, AnswerFile, kAnywhere},
    {"answer-folder", "answer-folder PATH|cancel", 1, 1, CheckPathOrCancel, AnswerFolder, kAnywhere},
    {"show", "show [always]", 0, 1, CheckShow, Show, kAnywhere},
    {"at-end", "at-end cancel|close", 1, 1, CheckAtEnd, AtEnd, kAnywhere},
    {"expect dialog", "expect dialog ID|none", 1, 1, CheckDialog, ExpectDialog, kAnywhere},
    {"expect status", "expect status TEXT", 0, kAnyArgs, nullptr, ExpectStatus, kInDialog},
};

ScriptCommand EventCommand(const EventRow& row) {
  ScriptCommand c = CommandOf(row, CommandPlace::InDialog);
  if (row.check) c.check = row.check;
  c.event = [make = row.make](Session&, const ScriptStep& step) { return make(step); };
  return c;
}

}  // namespace

std::vector<ScriptCommand> DialogCommands() {
  std::vector<ScriptCommand> c;
  for (const EventRow& row : kEvents) c.push_back(EventCommand(row));
  for (ScriptCommand& command : CommandsOf(kDialogCommands)) c.push_back(std::move(command));
  for (ScriptCommand& command : ItemAssertionCommands()) c.push_back(std::move(command));
  return c;
}

}  // namespace merivo::host
