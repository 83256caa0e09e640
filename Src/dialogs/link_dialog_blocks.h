// The building blocks both link dialogs are made of: status line, sorted
// names list, rows list, row editors, list-data set pop-up and the element
// type and quantity field pop-ups; and the enabling of an item, the folder
// dialog and the place of a data folder's relation list.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "base/location.h"
#include "host/dialogs.h"
#include "link_dialog_state.h"

namespace mv {

void SetItemEnabled(int16_t dialog, int16_t item, bool enabled);
// A folder dialog, preset to `preset` when given; false when cancelled.
bool ChooseFolder(const Location* preset, Location& chosen);
// The relation list of a data folder: the file named by item `fileItem` of
// list 32600.
Location RelationListIn(const Location& folder, int32_t fileItem);

// Code 0 empties the line; a code below 1 as a signed 16-bit value (0xFFFF)
// keeps it; otherwise string `code` of `listId`, when the resources have it.
void ShowStatus(int16_t dialog, int16_t item, int32_t listId, uint16_t code);
// Text `code` of `listId` with its "%T" taken, in turn, by the `parts`; a
// text of the resources is filled by replacement, never read as a format.
// False, showing nothing, when the resources lack the text.
bool ShowStatusWithTexts(int16_t dialog, int16_t item, int32_t listId, uint16_t code,
                         std::initializer_list<UniString> parts);
// Shows that the list `note.file` could not be read and why, and that
// nothing is saved over it.
void ShowUnreadListStatus(int16_t dialog, const LinkDialogItems& items, const ListReadNote& note);

// At a first load: when the first use put this project's own data folder or
// definition files in place of stored ones (settingsFitted), the status line
// says so and names the side's data folder now used, once. Only over a line
// the first load left empty (`status` 0, or 0xFFFF over an empty line);
// otherwise it is told at the next opening.
void ShowSettingsFitted(int16_t dialog, LinkSide side, const LinkDialogItems& items, uint16_t& status);
// Shows text `code` (none for 0) followed by text `countCode` with its "%ld"
// replaced by `count`.
void ShowStatusWithCount(int16_t dialog, int16_t item, int32_t listId, uint16_t code, uint16_t countCode,
                         uint32_t count);

// Binary search of the sorted names list: the row of an equal name, or where
// the name belongs; -1 means append (also for an empty name or list).
int16_t NameInsertPosition(int16_t dialog, int16_t list, const UniString& name);
// The row holding exactly that name, or -1.
int16_t FindNameRow(int16_t dialog, int16_t list, const UniString& name);
// The selected row (0 = none) and its column-1 text.
int16_t GetSelectedName(int16_t dialog, int16_t list, UniString& name);
// Inserts a row for `name` where it belongs in the sorted list and selects it.
void InsertNameSorted(int16_t dialog, int16_t list, const UniString& name);

// How a column's text too long for it is cut.
enum class Truncation : uint16_t { kEnd = MV_LIST_TRUNCATE_END, kMiddle = MV_LIST_TRUNCATE_MIDDLE };
// A column of a list, left-justified.
ListTabData TabColumn(int32_t begin, int32_t end, Truncation truncation);
// Hides the name edit field and lays the names list out in two columns, its
// rows as high as the edit field and column 1 as wide as the edit field
// becomes.
void LayoutNamesList(int16_t dialog, const LinkDialogItems& items);
// Moves the headings numbered from `firstHeading` on horizontally so that
// their left edges come to `listLeft` + the column begins given, in order.
void MoveHeadings(int16_t dialog, int16_t firstHeading, int32_t listLeft, std::span<const int32_t> begins);

// The rows of `name` in a sorted relation table, in table order, found by
// binary search.
template <typename Rec>
std::vector<Rec> RowsOfName(const std::vector<Rec>& table, const UniString& name);

// Draws row `listRow` of the rows list from a record; the same on both sides.
template <typename Rec>
using DrawListRow = void (*)(int16_t dialog, int16_t listRow, const Rec& row);

// Lists every name of the table once (the table keeps a name's relations
// together), selects the current name and loads its rows. false when the
// list could not take every name (it holds at most 32,767 rows): the names
// that fit are listed, the current name is selected only among them.
template <typename Rec>
bool FillNamesList(const LinkDialogItems& items, LinkDialogState<Rec>& state, const std::vector<Rec>& table,
                   DrawListRow<Rec> draw);
// One row per element of state.rows; the last row stays selected.
template <typename Rec>
void FillRowsList(const LinkDialogItems& items, const LinkDialogState<Rec>& state, DrawListRow<Rec> draw);

void AttachRowEditors(const LinkDialogItems& items, bool on);
void PlaceNameEditField(const LinkDialogItems& items, const UniString& name);


// One entry per list-data set; the entry number is the set index, so a set
// the host cannot return keeps its place as an entry "(n)".
void FillListDataSetPopup(int16_t dialog, int16_t item);
void SetIconPopupTable(int16_t dialog, int16_t item, const IconPopupTable* table);
// A table of text entries handed over, with the control's type and style for
// it; none leaves the pop-up without entries.
void SetTextPopupTable(int16_t dialog, int16_t item, const IconPopupTable* table);
void FillElementTypePopup(int16_t dialog, int16_t item);
void FillQuantityFieldPopup(int16_t dialog, int16_t item, uint16_t elementType);
void ShowQuantityField(uint32_t fieldIndex, int16_t dialog, int16_t typeItem, int16_t fieldItem);
// After a change of the element type pop-up: the field pop-up lists that
// type's quantity fields and shows the first.
void ElementTypeChosen(int16_t dialog, const LinkDialogItems& items);
// The quantity field at 1-based `position` among the rows of that element
// type; false, with `index` untouched, for a position outside 1..(rows of the
// type).
bool QuantityFieldIndex(uint16_t elementType, int32_t position, uint32_t& index);

}  // namespace mv
