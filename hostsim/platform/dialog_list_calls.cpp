// The C API's list calls: rows, selection, tab columns, cells, row styles and
// the items placed over a column of the selected row; and list cell icons.
#include <merivo/dialog_api.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "dialog_calls.h"
#include "dialog_state.h"
#include "text_codec.h"

using namespace merivo::platform;
using merivo::platform::dlg::FromUnits;
using merivo::platform::dlg::Guard;
using merivo::platform::dlg::OpenDialog;

namespace {

// Carries out the module's list calls on the state of an open dialog. A call first finds its list
// by dialog and item number and does nothing, or answers 0 or an empty text, when there is none.
// Rows and columns count from 1 in the calls and from 0 in the vectors. A placing of an item over
// a column is recorded twice, in the list's editors and in the item's own fields, and both must
// change together. Calls that change row height, columns or single rows run PlaceEditors
// afterwards, so that placed items follow the list.
DialogItemState* ListItem(int16_t dialog, int16_t item) {
  return dlg::FindItemOfKind(dialog, item, DialogItemKind::List);
}

// Finds a cell for writing, or null for a bad row or column. The pointer leads into the row's
// vector, so it must be used before rows or cells are added or removed.
ListCell* Cell(DialogItemState* list, int16_t row, int16_t column) {
  if (!list) return nullptr;
  int index = dlg::RowIndex(list->list, row);
  if (index < 0 || column < 1 || column > list->list.ColumnCount()) return nullptr;
  auto& cells = list->list.rows[static_cast<std::size_t>(index)].cells;
  // Rows start without cells and grow on the first write: column 3 of a new row makes three cells
  // and answers the one at index 2.
  if (cells.size() < static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column));
  return &cells[static_cast<std::size_t>(column) - 1];
}

// Removes `editor` from the list column it is placed over, hiding it.
void Unplace(OpenDialog& dialog, DialogItemState& editor) {
  if (editor.placedOverList == 0) return;
  // The list may no longer be found; the item's own fields are cleared below in either case.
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

}  // namespace

extern "C" {

int16_t MvDgListInsertItem(int16_t dialog, int16_t item, int16_t row) {
  return Guard<int16_t>(0, [&]() -> int16_t {
    DialogItemState* list = ListItem(dialog, item);
    if (!list) return 0;
    auto& rows = list->list.rows;
    // Row numbers are int16_t, so 32767 is the last one the return value can hold.
    if (rows.size() >= 32767) return 0;
    std::size_t index = 0;
    // -1 appends, and so does the number after the last row: with 3 rows, 1 to 4 are accepted, and
    // 4 gives index 3 just as -1 does.
    if (row == -1) {
      index = rows.size();
    } else if (row >= 1 && static_cast<std::size_t>(row) <= rows.size() + 1) {
      index = static_cast<std::size_t>(row) - 1;
    } else {
      return 0;
    }
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index), ListRow{});
    // Told after the insertion, with the zero-based index, so that the list's row bookkeeping
    // matches the rows before the editors are placed by it.
    dlg::RowInserted(list->list, index);
    dlg::PlaceEditors(*dlg::FindDialog(dialog), *list);
    return static_cast<int16_t>(index + 1);
  });
}

void MvDgListDeleteItem(int16_t dialog, int16_t item, int16_t row) {
  DialogItemState* list = ListItem(dialog, item);
  if (!list) return;
  auto& rows = list->list.rows;
  // Row 0 stands for all rows. RowDeleted is not run on this path, so the selected row is reset by
  // hand.
  if (row == 0) {
    rows.clear();
    list->list.selectedRow = 0;
    return;
  }
  int index = dlg::RowIndex(list->list, row);
  if (index < 0) return;
  rows.erase(rows.begin() + index);
  dlg::RowDeleted(list->list, static_cast<std::size_t>(index));
  dlg::PlaceEditors(*dlg::FindDialog(dialog), *list);
}

void MvDgListSelectItem(int16_t dialog, int16_t item, int16_t row) {
  if (DialogItemState* list = ListItem(dialog, item)) dlg::SelectRow(*dlg::FindDialog(dialog), *list, row);
}

int16_t MvDgListGetSelected(int16_t dialog, int16_t item, int16_t from) {
  const DialogItemState* list = ListItem(dialog, item);
  if (!list) return 0;
  // One row at most is selected: the first selected row from `from` on.
  int16_t selected = list->list.SelectedRow();
  // No selection is 0 and the lower bound is at least 1, so it also answers 0. With row 4
  // selected, from 2 gives 4 and from 5 gives 0.
  return selected >= std::max<int16_t>(from, 1) ? selected : 0;
}

int16_t MvDgListGetItemCount(int16_t dialog, int16_t item) {
  const DialogItemState* list = ListItem(dialog, item);
  return list ? list->list.Count() : 0;
}

int16_t MvDgListGetItemWidth(int16_t dialog, int16_t item) {
  const DialogItemState* list = ListItem(dialog, item);
  if (!list) return 0;
  // The room left for columns beside the scroll bar; a list narrower than the bar gives 0, not a
  // negative width.
  return dlg::ClampToInt16(std::max(0, list->rect.right - list->rect.left - dlg::kScrollBarWidth));
}

void MvDgListSetItemHeight(int16_t dialog, int16_t item, int16_t height) {
  DialogItemState* list = ListItem(dialog, item);
  if (!list || height < 1) return;
  list->list.rowHeight = height;
  dlg::PlaceEditors(*dlg::FindDialog(dialog), *list);
}

void MvDgListSetTabData(int16_t dialog, int16_t item, int16_t count, const MvListTabData* tabs) {
  Guard([&] {
    DialogItemState* list = ListItem(dialog, item);
    if (!list || count < 0 || (count > 0 && !tabs)) return;
    // Replaces all earlier columns; a count of 0 empties them, and tabs may then be null.
    list->list.tabs.assign(tabs, tabs + count);
    dlg::PlaceEditors(*dlg::FindDialog(dialog), *list);
  });
}

void MvDgListSetTabItemText(int16_t dialog, int16_t item, int16_t row, int16_t column, const MvChar16* text) {
  Guard([&] {
    // Null leaves the cell as it is, while an empty text clears it.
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
      // Reading does not grow the row as Cell does; a cell never written reads as empty.
      if (static_cast<std::size_t>(column) <= cells.size()) text = cells[static_cast<std::size_t>(column) - 1].text;
    }
    return CopyUtf16Out(text, out, capacity);
  });
}

void MvDgListSetTabItemIcon(int16_t dialog, int16_t item, int16_t row, int16_t column, MvIcon icon) {
  Guard([&] {
    if (ListCell* cell = Cell(ListItem(dialog, item), row, column)) {
      cell->hasIcon = true;
      cell->icon = icon;
    }
  });
}

void MvDgListSetItemText(int16_t dialog, int16_t item, int16_t row, const MvChar16* text) {
  Guard([&] {
    if (!text) return;
    if (ListCell* cell = Cell(ListItem(dialog, item), row, 1)) cell->text = FromUnits(text);
  });
}

void MvDgListSetItemStyle(int16_t dialog, int16_t item, int16_t row, int16_t style) {
  DialogItemState* list = ListItem(dialog, item);
  if (!list) return;
  int index = dlg::RowIndex(list->list, row);
  if (index >= 0) list->list.rows[static_cast<std::size_t>(index)].style = style;
}

void MvDgListSetItemOnTabField(int16_t dialog, int16_t item, int16_t column, int16_t editItem) {
  Guard([&] {
    OpenDialog* d = dlg::FindDialog(dialog);
    DialogItemState* list = ListItem(dialog, item);
    if (!list || column < 1 || column > list->list.ColumnCount()) return;
    auto& editors = list->list.editors;
    // A column holds at most one editor, so the first match is the only one.
    auto current =
        std::find_if(editors.begin(), editors.end(), [&](const ListEditor& e) { return e.column == column; });
    if (editItem == 0) {
      if (current != editors.end()) {
        // Unplace removes the list's entry itself, which invalidates `current`; the direct erase
        // is for an entry whose item cannot be found.
        if (DialogItemState* editor = dlg::FindItem(d, current->item)) Unplace(*d, *editor);
        else editors.erase(current);
      }
      return;
    }
    DialogItemState* editor = dlg::FindItem(d, editItem);
    if (!editor || editor == list || editor->kind == DialogItemKind::List) return;
    // Placing the same item again only shows it and places it anew; going on would hide it and
    // rebuild the same entry.
    if (current != editors.end() && current->item == editItem) {
      editor->hidden = false;
      dlg::PlaceEditors(*d, *list);
      return;
    }
    if (current != editors.end()) {
      if (DialogItemState* previous = dlg::FindItem(d, current->item)) Unplace(*d, *previous);
      else editors.erase(current);
    }
    // The item may still lie over another column or list. Moving item 7 from column 1 to 2 drops
    // the entry {1, 7} here before {2, 7} is added. This also hides the item, so it must come
    // before hidden is cleared below.
    Unplace(*d, *editor);
    list->list.editors.push_back(ListEditor{column, editItem});
    editor->placedOverList = list->number;
    editor->placedOverColumn = column;
    editor->hidden = false;
    dlg::PlaceEditors(*d, *list);
  });
}

MvIcon MvDgIcon(MvResModule module, int32_t iconId) { return MvIcon{module, iconId, 0}; }

}  // extern "C"
