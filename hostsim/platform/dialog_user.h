// Internal C++ side of the platform's dialog manager, for the host and tests.
//
// The C API of sdk/merivo/dialog_api.h runs modal dialogs; this header is
// how the host takes the part of the person in front of them:
//  - a DialogUser, installed with SetDialogUser, is asked for the next event
//    while a dialog is open, and answers alerts, open-file and folder dialogs;
//  - the query functions read the state of the open dialogs for assertions;
//  - RenderDialog draws an open dialog as text for a terminal.
//
// Everything here runs on the user-interface thread, like the C API.
//
// The modal loop of MvDgModalDialog:
//  1. MV_MSG_INIT. Once the dialog asked for idle messages (MvDgEnableMessage,
//     usually at MV_MSG_INIT), MV_MSG_IDLE before the first event and again
//     after each one; a dialog that never asks gets none.
//  2. The user's events, one at a time, from DialogUser::NextEvent:
//     - Click on a button or list: MV_MSG_CLICK with that item. A click on a
//       check box toggles it, a click on a radio button turns it on (and the
//       other radio buttons of its run of consecutive radio items off); both
//       send MV_MSG_CHANGE instead.
//     - CloseBox: MV_MSG_CLICK with item -1 (the window's close box / Escape).
//     - SetText, SetLong, SetDouble: the value is stored as the user would type
//       or choose it, then MV_MSG_CHANGE with that item.
//     - SelectRow: the list's selection becomes that row (0 = none, -1 = the
//       last row), then MV_MSG_CHANGE. Selecting does not send MV_MSG_CLICK.
//     - ClickRow: a mouse click on a row: the row is selected (MV_MSG_CHANGE
//       when the selection changed), then MV_MSG_CLICK with the list item.
//     An event the user could not do (no such item, a disabled or hidden item,
//     a value the control does not offer) is not applied and nothing is sent;
//     DialogUser::Rejected is told why.
//  3. A non-zero answer to MV_MSG_IDLE or MV_MSG_CLICK closes the dialog with
//     that value.
//  4. When NextEvent has no more events, the loop clicks the Cancel item (2)
//     when the dialog has one and it is enabled; when the callback does not
//     close the dialog on that click, it is closed with result 2.
//  5. Closing sends MV_MSG_CLOSE (item = the result), then the dialog is no
//     longer open and MvDgModalDialog answers the result.
// A dialog opened from inside a callback runs its own loop on top of the
// stack of open dialogs; calls name a dialog by its resource id and reach the
// innermost open dialog with that id.
#ifndef MERIVO_HOSTSIM_DIALOG_USER_H
#define MERIVO_HOSTSIM_DIALOG_USER_H

#include <merivo/dialog_api.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resource_store.h"

namespace merivo::platform {

// ---- The user -----------------------------------------------------------------

struct DialogEvent {
  enum class Kind { Click, CloseBox, SetText, SetLong, SetDouble, SelectRow, ClickRow };
  Kind kind = Kind::Click;
  int16_t item = 0;
  int16_t row = 0;            // SelectRow, ClickRow
  int32_t longValue = 0;      // SetLong
  double realValue = 0.0;     // SetDouble
  std::u16string text;        // SetText

  MV_PLATFORM_API static DialogEvent Click(int16_t item);
  MV_PLATFORM_API static DialogEvent CloseBox();
  MV_PLATFORM_API static DialogEvent SetText(int16_t item, std::u16string text);
  MV_PLATFORM_API static DialogEvent SetLong(int16_t item, int32_t value);
  MV_PLATFORM_API static DialogEvent SetDouble(int16_t item, double value);
  MV_PLATFORM_API static DialogEvent SelectRow(int16_t item, int16_t row);
  MV_PLATFORM_API static DialogEvent ClickRow(int16_t item, int16_t row);
};

// "click 7", "set-text 11 \"Wall\"", ... for messages.
MV_PLATFORM_API std::string DescribeEvent(const DialogEvent& event);

struct AlertRequest {
  MvResModule module = MV_NO_RES_MODULE;
  int16_t alertId = 0;
  std::u16string text;
  std::vector<std::u16string> buttons;  // button n is buttons[n - 1]
};

struct FileType {
  std::u16string description;
  std::u16string extension;  // without the dot, "*" for all
  uint32_t macType = 0;
};

struct OpenFileRequest {
  std::u16string title;
  std::u16string startFolder;
  std::vector<FileType> types;
};

// Whoever sits in front of the dialogs: a script, a person at a terminal, a
// test. Its functions must not throw; an exception is taken as "no more input"
// (NextEvent) or "cancelled" (the answers).
class DialogUser {
 public:
  virtual ~DialogUser() = default;
  // The next event for the innermost open dialog, `dialogId`; nullopt when
  // there is no more input.
  virtual std::optional<DialogEvent> NextEvent(int16_t dialogId) = 0;
  // The button pressed, from 1; a number the alert does not have counts as
  // its last button.
  virtual int16_t AnswerAlert(const AlertRequest& alert) = 0;
  // The chosen file (a path naming an existing file whose extension one of the
  // types accepts), or nullopt for cancel.
  virtual std::optional<std::u16string> AnswerOpenFile(const OpenFileRequest& request) = 0;
  // The chosen folder (an existing directory), or nullopt for cancel.
  // `presetFolder` is what MvDgFolderDialogSetFolder set, or empty.
  virtual std::optional<std::u16string> AnswerFolder(const std::u16string& presetFolder) = 0;
  // An event or answer that could not be applied, with the reason.
  virtual void Rejected(const std::string& /*reason*/) {}
};

// Installs the user (not owned; null: no user, so dialogs end at once as if
// cancelled, alerts answer their last button and file and folder dialogs are
// cancelled). Answers the previous one.
MV_PLATFORM_API DialogUser* SetDialogUser(DialogUser* user);
MV_PLATFORM_API DialogUser* CurrentDialogUser();

// ---- What the open dialogs hold --------------------------------------------------

struct ListCell {
  std::u16string text;
  bool hasIcon = false;
  MvIcon icon{};
};

struct ListRow {
  std::vector<ListCell> cells;  // column c is cells[c - 1]; may be shorter
  int16_t style = 0;            // 0 normal, 0x20 emphasised
  bool selected = false;
};

// An item placed over a column of the selected row.
struct ListEditor {
  int16_t column = 0;
  int16_t item = 0;
};

struct ListState {
  std::vector<ListRow> rows;
  std::vector<MvListTabData> tabs;  // empty: one column over the whole width
  int16_t rowHeight = 18;
  std::vector<ListEditor> editors;  // by column, at most one item each
  // The one row whose `selected` is set, from 1; 0 when none. The dialog
  // manager keeps it as rows are selected, inserted and deleted.
  int16_t selectedRow = 0;

  int16_t Count() const { return static_cast<int16_t>(rows.size()); }
  // 1 when the list has no tab data.
  MV_PLATFORM_API int16_t ColumnCount() const;
  // The selected row from 1; 0 when none.
  MV_PLATFORM_API int16_t SelectedRow() const;
};

struct PopupState {
  std::vector<std::u16string> entries;
  int32_t selected = 0;  // from 1; 0 when empty
};

struct IconPopupEntryState {
  uint32_t flags = 0;
  int64_t module = 0;
  uint16_t iconId = 0;
  uint32_t value = 0;
  // Where the entry's text lies in its pop-up's `texts` (IconPopupState::Text).
  uint32_t textBegin = 0;
  uint32_t textLength = 0;

  bool IsSeparator() const { return flags == MV_ICON_POPUP_FLAGS_SEPARATOR; }
  bool IsGreyed() const { return flags == MV_ICON_POPUP_FLAGS_GREYED; }
  bool IsIcon() const { return flags == MV_ICON_POPUP_FLAGS_ICON; }
};

struct IconPopupState {
  int32_t type = 0;   // 5 text, 6 icons; 0 until set
  int32_t style = 0;
  uint32_t entryWidth = 0;
  std::vector<IconPopupEntryState> entries;
  // The entries' texts one after the other, in entry order: one block that
  // copies of the state share and nobody changes (a new table makes a new one).
  std::shared_ptr<const char16_t[]> texts;
  std::size_t textUnits = 0;
  uint32_t tableBytes = 0;  // the size of the table as handed over
  int32_t selected = 0;              // entry position from 1; 0 = none

  // An entry's text, up to its first zero unit (at most 1024 units); valid
  // while the pop-up keeps its table.
  std::u16string_view Text(const IconPopupEntryState& entry) const {
    return std::u16string_view(texts.get(), textUnits).substr(entry.textBegin, entry.textLength);
  }
  std::u16string_view Text(std::size_t index) const { return Text(entries[index]); }
};

struct DialogItemState {
  int16_t number = 0;
  DialogItemKind kind = DialogItemKind::StaticText;
  ResourceRect rect;
  std::u16string text;     // caption or typed text
  double realValue = 0.0;  // real-number field
  // The decimal mark a real-number field shows, that of the dialog's
  // language; it reads both ',' and '.'.
  char16_t decimalMark = u'.';
  int32_t longValue = 0;   // check box, radio, integer field
  bool enabled = true;
  bool hidden = false;     // by MvDgHideItem / MvDgShowItem and editor placement
  int16_t placedOverList = 0;  // the list this item is an editor of, 0 = none
  int16_t placedOverColumn = 0;
  ListState list;           // kind List
  PopupState popup;         // kind Popup
  IconPopupState iconPopup; // kind IconPopup
};

struct DialogView {
  int16_t id = 0;
  MvResModule module = MV_NO_RES_MODULE;
  std::string language;  // the resource language of the dialog; empty: none
  std::u16string title;
  int16_t width = 0;
  int16_t height = 0;
  std::vector<DialogItemState> items;  // items[i].number == i + 1
};

// The add-on's calls the dialog manager refused since the last time they were
// taken (a malformed icon pop-up table, say), one line each, in order; the
// host holds each a broken rule. The list is empty afterwards.
MV_PLATFORM_API std::vector<std::string> TakeRefusedCalls();

// ---- Queries ----------------------------------------------------------------------
// A dialog is named by its resource id, which reaches the innermost open
// dialog of that id.

// Ids of the open dialogs, outermost first.
MV_PLATFORM_API std::vector<int16_t> OpenDialogIds();
// The innermost open dialog's id, nullopt when none is open.
MV_PLATFORM_API std::optional<int16_t> InnermostDialogId();
MV_PLATFORM_API std::optional<DialogView> QueryDialog(int16_t dialogId);
MV_PLATFORM_API std::optional<DialogItemState> QueryItem(int16_t dialogId, int16_t item);
// The same without a copy, for checks before every event: null when not open;
// valid until the next call of the dialog manager or event.
MV_PLATFORM_API std::size_t OpenDialogCount();
MV_PLATFORM_API const DialogView* ViewDialog(int16_t dialogId);
MV_PLATFORM_API const DialogItemState* ViewItem(int16_t dialogId, int16_t item);
// Whether the item can be seen: not hidden, and, for an item placed over a
// list column, the list has a selected row.
MV_PLATFORM_API bool ItemShown(int16_t dialogId, int16_t item);
// As MvDgGetItemText / MvDgGetItemLong / MvDgGetItemDouble answer.
MV_PLATFORM_API std::u16string ItemText(int16_t dialogId, int16_t item);
MV_PLATFORM_API int32_t ItemLong(int16_t dialogId, int16_t item);
MV_PLATFORM_API double ItemDouble(int16_t dialogId, int16_t item);
// Item 3's text when item 3 is a static text (the status line of the add-on's
// link dialogs), else nullopt.
MV_PLATFORM_API std::optional<std::u16string> StatusLine(int16_t dialogId);

// ---- Rendering --------------------------------------------------------------------

// The dialog as UTF-8 text for a terminal: title, then every item in number
// order with kind, text, value and state; lists as tables with their columns
// and the selected row marked; pop-ups and icon pop-ups with their entries;
// the status line last. Empty when the dialog is not open.
MV_PLATFORM_API std::string RenderDialog(int16_t dialogId);
// The innermost open dialog, or "(no dialog open)\n".
MV_PLATFORM_API std::string RenderDialog();
// The same without the entry lists of pop-ups and icon pop-ups (each shows
// its chosen entry on its own line) and of the editors placed over a list's
// columns (each item says where it is), and without an empty status line: for
// a short transcript.
MV_PLATFORM_API std::string RenderDialogWithoutEntries(int16_t dialogId);

}  // namespace merivo::platform

#endif
