// The commands on the names list that both link dialogs run alike on their
// side: selecting, making, deleting and renaming a name, and generating the
// property objects of all names.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "base/uni_string.h"
#include "host/dialogs.h"
#include "link_dialog_blocks.h"
#include "link_dialog_side.h"
#include "link_dialog_state.h"
#include "model/object_names.h"
#include "model/records.h"
#include "model/relations.h"
#include "propertyobjects/property_objects.h"

namespace mv {

// A click on the names list: the selected name becomes the current one, with
// the edit field over it.
template <typename Run>
void TakeSelectedName(const LinkDialogSide<Run>& side, int16_t dialog, Run& run) {
  GetSelectedName(dialog, side.items.namesList, run.state.currentName);
  PlaceNameEditField(side.items, run.state.currentName);
}

// A change of the names list's selection: the selected name's rows are
// loaded and shown, with the editors for the rows list's selected row.
template <typename Run>
void ShowSelectedName(const LinkDialogSide<Run>& side, int16_t dialog, Run& run) {
  TakeSelectedName(side, dialog, run);
  run.state.rows = RowsOfName(side.table, run.state.currentName);
  FillRowsList(side.items, run.state, side.drawRow);
  side.showRowEditors(dialog, run);
}

// The new name button: a name the names list does not have, with the side's
// default row.
template <typename Run>
uint16_t AddNewName(const LinkDialogSide<Run>& side, int16_t dialog, Run& run) {
  const LinkDialogItems& items = side.items;
  typename Run::Record row;
  if (!side.makeDefaultRow(row)) return linkdialog::kNoDefaultRow;
  if (ListGetItemCount(dialog, items.namesList) >= INT16_MAX) return linkdialog::kNamesListFull;
  UniString name;
  do {
    // The running number is exhausted: no name can be made.
    if (!MakeNewObjectName(name, IsCostSide(side.side))) return linkdialog::kNoDefaultRow;
  } while (FindNameRow(dialog, items.namesList, name) != -1 || SpellingOf(side.table, name));
  run.state.currentName = name;
  RemoveDeletedObject(name, IsCostSide(side.side));
  run.state.rows = {row};
  CommitRows(side, run);
  InsertNameSorted(dialog, items.namesList, name);
  PlaceNameEditField(items, name);
  FillRowsList(items, run.state, side.drawRow);
  side.showRowEditors(dialog, run);
  side.enableSetAndNew(dialog);
  return linkdialog::kClear;
}

// The delete name button: the selected name's relations and kept lines go
// and the next name is selected.
template <typename Run>
uint16_t DeleteSelectedName(const LinkDialogSide<Run>& side, int16_t dialog, Run& run) {
  const LinkDialogItems& items = side.items;
  UniString name;
  int16_t selected = GetSelectedName(dialog, items.namesList, name);
  if (selected == 0) return linkdialog::kSelectName;
  AddDeletedObject(name, IsCostSide(side.side));
  ListDeleteItem(dialog, items.namesList, selected);
  int16_t next = std::min<int16_t>(selected, ListGetItemCount(dialog, items.namesList));
  run.state.rows.clear();
  side.replace(side.table, run.state.rows, name, name);
  if (side.moveKeptLines) side.moveKeptLines(name, UniString());
  if (next >= 1) {
    ListSelectItem(dialog, items.namesList, next);
    run.state.currentName = ListGetTabItemText(dialog, items.namesList, next, 1);
    run.state.rows = RowsOfName(side.table, run.state.currentName);
  }
  // The edit field and the row editors follow the new selection, so that
  // they never show (and store) the deleted name's values.
  PlaceNameEditField(items, next >= 1 ? run.state.currentName : UniString());
  FillRowsList(items, run.state, side.drawRow);
  side.showRowEditors(dialog, run);
  run.state.modified = true;
  return side.nameDeleted;
}

// The generate all button: the property object of every name of the table,
// in names list order; also of the names a full names list could not show.
// Refused while the side's list could not be read (MayWriteRelationList).
template <typename Run>
uint16_t GenerateAllNames(const LinkDialogSide<Run>& side, int16_t dialog) {
  // The table may lack what the list holds: its property objects are not
  // written from it either.
  if (!MayWriteRelationList(side.side, RelationListOf(side))) {
    ShowUnreadListStatus(dialog, side.items, ListNoteOf(side.side));
    return linkdialog::kKeep;
  }
  ShowStatus(dialog, side.items.statusItem, side.items.statusList, linkdialog::kGeneratingStart);
  ShowStatus(dialog, side.items.statusItem, side.items.statusList, linkdialog::kGeneratingAll);
  bool failed = false;
  uint32_t leftOut = 0;
  const auto& table = side.table;
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0 && table[i].objectName == table[i - 1].objectName) continue;
    UniString name = table[i].objectName;
    if (!side.generate(name, side.dataFolder)) failed = true;
    leftOut += RelationsLeftOutByLastGeneration();
  }
  uint16_t outcome = failed ? linkdialog::kSomeNotGenerated : linkdialog::kGenerated;
  if (leftOut == 0) return outcome;
  ShowStatusWithCount(dialog, side.items.statusItem, side.items.statusList, outcome, linkdialog::kRelationsLeftOut,
                      leftOut);
  return linkdialog::kKeep;
}

// A change of the name edit field: the current name's relations and kept
// lines move to the typed name, unless that name is taken or cannot name a
// file.
template <typename Run>
uint16_t RenameSelectedName(const LinkDialogSide<Run>& side, int16_t dialog, Run& run) {
  const LinkDialogItems& items = side.items;
  UniString newName = GetItemText(dialog, items.nameEdit);
  const UniString oldName = run.state.currentName;
  if (newName == oldName) return linkdialog::kClear;
  int16_t selected = ListGetSelected(dialog, items.namesList, 1);
  if (selected == 0 || oldName.IsEmpty()) return linkdialog::kClear;
  // A name that cannot be a file name in the data folder, or whose file the
  // folder cannot hold, is refused as a taken one is. A name equal to another
  // but for letter case is taken; one equal to the old name but for case is
  // the same name (and its library part the name's own): only its spelling
  // changes.
  const bool sameName = SameObjectName(newName, oldName);
  if (!FitsDataFolder(newName, side.dataFolder) || (!sameName && !IsObjectNameFree(newName, IsCostSide(side.side))) ||
      FindNameRow(dialog, items.namesList, newName) != -1 || SpellingOf(side.table, newName, oldName))
    return linkdialog::kRenameRefused;
  ListDeleteItem(dialog, items.namesList, selected);
  InsertNameSorted(dialog, items.namesList, newName);
  AddDeletedObject(oldName, IsCostSide(side.side));
  RemoveDeletedObject(newName, IsCostSide(side.side));
  side.replace(side.table, run.state.rows, oldName, newName);
  if (side.moveKeptLines) side.moveKeptLines(oldName, newName);
  run.state.modified = true;
  run.state.currentName = newName;
  return side.nameRenamed;
}

}  // namespace mv
