// The dialog manager's state: the stack of open dialogs and the operations on
// their items that both the C API and the user's events use.
#ifndef MERIVO_HOSTSIM_DIALOG_STATE_H
#define MERIVO_HOSTSIM_DIALOG_STATE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialog_user.h"

namespace merivo::platform::dlg {

// Width the vertical scroll bar takes from a list's usable width.
inline constexpr int kScrollBarWidth = 16;
// Deepest nesting of modal dialogs; a deeper MvDgModalDialog answers 0.
inline constexpr std::size_t kMaxOpenDialogs = 32;

struct OpenDialog {
  DialogView view;
  bool idleEnabled = false;
  bool closing = false;
  int16_t result = 0;
};

// Open dialogs, outermost first. Elements keep their address while open.
std::vector<std::unique_ptr<OpenDialog>>& Stack();
// The innermost open dialog with that id, or null.
OpenDialog* FindDialog(int16_t dialogId);
DialogItemState* FindItem(OpenDialog* dialog, int16_t item);
DialogItemState* FindItem(int16_t dialogId, int16_t item);
// The item if it is of that kind.
DialogItemState* FindItemOfKind(int16_t dialogId, int16_t item, DialogItemKind kind);

// Builds the state of a dialog resource.
std::unique_ptr<OpenDialog> MakeOpenDialog(int16_t dialogId, MvResModule module, const DialogResource& resource);

int16_t ClampToInt16(int32_t value);

// ---- Item values, as the C API reads and writes them --------------------------

std::u16string GetText(const DialogItemState& item);
// Answers false when the kind takes no text or a numeric field gets no number.
bool SetText(DialogItemState& item, const std::u16string& text);
int32_t GetLong(const DialogItemState& item);
// Answers false when the kind takes no such value or the value is not offered
// (a pop-up index or icon pop-up value it does not have).
bool SetLong(OpenDialog& dialog, DialogItemState& item, int32_t value);
double GetDouble(const DialogItemState& item);
bool SetDouble(DialogItemState& item, double value);

// The decimal mark of a resource language: ',' for the languages that write
// one (German, but not Swiss German, ...), '.' for every other and for none.
char16_t DecimalMarkOf(std::string_view language);
// "2.5", "-3", "1e+20": the shortest text that reads back as the value, with
// `decimalMark` for the point ("2,5").
std::u16string FormatReal(double value, char16_t decimalMark = u'.');
// A whole text that is a finite number, its decimal mark either ',' or '.',
// as a field reads what is typed in any language: "0,5" and "0.5" are 0.5. A
// text with both marks, or either twice ("1.234,5"), is none: what a group
// separator would mean there cannot be told.
std::optional<double> ParseReal(const std::u16string& text);
std::optional<int32_t> ParseInteger(const std::u16string& text);

// What names a field to the person in front of the dialog: the static text
// beside it (left of it on its line, else the nearest one above it; above the
// list for an item placed over a list's column), trailing ':' left out; else
// the item's own caption. Empty when it has neither.
std::u16string FieldLabel(const OpenDialog& dialog, const DialogItemState& item);

// ---- Lists -------------------------------------------------------------------

// Row n (from 1, -1 = last) as an index, or -1 when out of range.
int RowIndex(const ListState& list, int16_t row);
// Selects only that row (0 = none); false when out of range.
bool SelectRow(OpenDialog& dialog, DialogItemState& listItem, int16_t row);
// Keep the list's selected row on its row after a row was inserted at, or
// deleted from, `index` (from 0); a deleted selected row leaves none selected.
void RowInserted(ListState& list, std::size_t index);
void RowDeleted(ListState& list, std::size_t index);
// Moves the items placed over the list's columns to the selected row.
void PlaceEditors(OpenDialog& dialog, const DialogItemState& listItem);
// Whether the item can be seen (see ItemShown in dialog_user.h).
bool Shown(const OpenDialog& dialog, const DialogItemState& item);

// ---- Icon pop-ups --------------------------------------------------------------

// Decodes a table handed to MvDgIconPopupSetData into `out` (entries, raw
// bytes, width). Null data or size 0 is an empty table. Answers false, leaving
// `out` alone, for a table that is shorter than its header, whose header says
// anything but 1 at offset 4, promises more entries than its size holds,
// holds a byte other than zero in its header after the count, or holds an
// entry with flags other than text, greyed, separator or icon.
// `why`, when given, receives the reason of a refusal.
bool ParseIconPopupTable(const void* data, uint32_t size, IconPopupState& out, std::string* why = nullptr);
// Keeps a call of the add-on's that the dialog manager refused (TakeRefusedCalls).
void NoteRefusedCall(std::string line);
std::vector<std::string> TakeRefusedCalls();
// Writes the first `count` bytes of the table `popup` keeps, as it was handed
// over (header and entries at their offsets, every other byte zero).
void WriteIconPopupTable(const IconPopupState& popup, unsigned char* out, std::size_t count);
// Selects the first entry with that value that is not a separator.
bool SelectIconPopupValue(IconPopupState& popup, uint32_t value);
// The first entry that is not a separator, or 0.
int32_t FirstSelectableEntry(const IconPopupState& popup);

}  // namespace merivo::platform::dlg

#endif
