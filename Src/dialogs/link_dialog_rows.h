// The rows list commands that both link dialogs run alike on their side: a
// click on the rows list, the add row and the remove row buttons.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "host/dialogs.h"
#include "link_dialog_blocks.h"
#include "link_dialog_side.h"
#include "link_dialog_state.h"

namespace mv {

// The working row shown in list row `listRow`, or null.
template <typename Run>
auto WorkingRow(Run& run, int16_t listRow) -> decltype(&run.state.rows[0]) {
  if (listRow < 1 || static_cast<size_t>(listRow) > run.state.rows.size()) return nullptr;
  return &run.state.rows[static_cast<size_t>(listRow) - 1];
}

// Places the row editors over the rows list's selected row and answers its
// working row; removes them and answers null when no row is selected.
template <typename Run>
auto AttachEditorsToSelectedRow(const LinkDialogItems& items, int16_t dialog, const Run& run)
    -> decltype(WorkingRow(run, 0)) {
  auto row = WorkingRow(run, ListGetSelected(dialog, items.rowsList, 1));
  AttachRowEditors(items, row != nullptr);
  return row;
}

// A click on the rows list: the editors move to the selected row. The commit
// counts as a change even when nothing changed.
template <typename Run>
uint16_t RowsListClicked(const LinkDialogSide<Run>& side, int16_t dialog, Run& run) {
  side.showRowEditors(dialog, run);
  CommitRows(side, run);
  return linkdialog::kClear;
}

// The add row button: the side's default row is appended, selected and
// committed.
template <typename Run>
uint16_t AddRow(const LinkDialogSide<Run>& side, int16_t dialog, Run& run) {
  if (ListGetSelected(dialog, side.items.namesList, 1) == 0) return linkdialog::kSelectName;
  typename Run::Record row;
  if (!side.makeDefaultRow(row)) return linkdialog::kNoDefaultRow;
  run.state.rows.push_back(row);
  if (side.rowAdded) side.rowAdded(dialog, row);
  ListInsertItem(dialog, side.items.rowsList, -1);
  ListSelectItem(dialog, side.items.rowsList, -1);
  side.drawSelectedRow(dialog, run);
  side.showRowEditors(dialog, run);
  CommitRows(side, run);
  return linkdialog::kClear;
}

// The remove row button: the selected row goes, the next one is selected. A
// name keeps its last row.
template <typename Run>
uint16_t RemoveRow(const LinkDialogSide<Run>& side, int16_t dialog, Run& run) {
  const int16_t list = side.items.rowsList;
  if (ListGetItemCount(dialog, list) < 2) return linkdialog::kKeepOneRow;
  int16_t selected = ListGetSelected(dialog, list, 1);
  if (selected >= 1 && WorkingRow(run, selected)) {
    ListDeleteItem(dialog, list, selected);
    run.state.rows.erase(run.state.rows.begin() + (selected - 1));
    int16_t next = std::min<int16_t>(selected, ListGetItemCount(dialog, list));
    if (next >= 1) {
      ListSelectItem(dialog, list, next);
      side.drawSelectedRow(dialog, run);
      side.showRowEditors(dialog, run);
    } else {
      AttachRowEditors(side.items, false);
    }
  } else {
    AttachRowEditors(side.items, false);
  }
  CommitRows(side, run);
  return linkdialog::kClear;
}

}  // namespace mv
