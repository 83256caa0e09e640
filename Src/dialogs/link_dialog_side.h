// One side of the link dialogs as the handlers they share see it: its items,
// its relation table, data folder and list-data set, and the functions in
// which the two sides differ. Also what both dialogs do alike on their side:
// the snapshot that Cancel restores, saving the relation list, the first
// load's common steps, a change of the data folder, OK, Cancel and the run
// from opening to closing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/location.h"
#include "base/uni_string.h"
#include "files/list_save.h"
#include "files/side_lists.h"
#include "host/dialogs.h"
#include "host/resources.h"
#include "link_dialog_blocks.h"
#include "link_dialog_state.h"
#include "list_data_set_chooser.h"
#include "model/list_data_sets.h"
#include "model/records.h"
#include "model/resource_ids.h"
#include "propertyobjects/property_objects.h"
#include "save_status.h"

namespace mv {

// One side: the AVA side (dialog 32502) or the cost side (dialog 32501).
template <typename Run>
struct LinkDialogSide {
  using Rec = typename Run::Record;

  LinkSide side;
  const LinkDialogItems& items;
  std::vector<Rec>& table;
  Location& dataFolder;
  int32_t& listDataSet;
  int32_t relationFileItem;  // item of list 32600: the relation list's file name
  uint16_t nameDeleted;      // the status a deleted name leaves
  uint16_t nameRenamed;      // the status a renamed name leaves
  void (*replace)(std::vector<Rec>& table, const std::vector<Rec>& rows, const UniString& oldName,
                  const UniString& newName);
  // Saves the table, merging what was saved elsewhere meanwhile (list_save.h).
  ListSave (*writeList)(const Location& file, int32_t listDataSet);
  bool (*generate)(const UniString& name, const Location& folder);
  bool (*makeDefaultRow)(Rec& row);
  DrawListRow<Rec> drawRow;
  void (*drawSelectedRow)(int16_t dialog, const Run& run);  // the selected row from its working row
  void (*showRowEditors)(int16_t dialog, const Run& run);   // set from the selected row, or removed
  // Enables the set pop-up while the table is empty (and, where the side has
  // it, the new name button while there is something to link).
  void (*enableSetAndNew)(int16_t dialog);
  // When given: called with a row the add button has just appended.
  void (*rowAdded)(int16_t dialog, const Rec& row);
  // Where the side keeps lines of its list that name an object but are no
  // relation of the table (their item not found): they follow their name
  // through a rename and a deletion, and Cancel brings them back. Null for a
  // side that keeps none.
  std::vector<std::string>* keptLines;
  void (*moveKeptLines)(const UniString& oldName, const UniString& newName);

  // What the side does beyond what both do alike (link_dialog_callback.h).
  void (*init)(int16_t dialog);  // at MsgInit: the layout
  // false when the user gave up, which closes the dialog as cancelled.
  bool (*firstLoad)(int16_t dialog, Run& run, uint16_t& status);
  // After the data folder button chose another folder, or the folder's list
  // is to be read again.
  uint16_t (*reload)(int16_t dialog, Run& run, const Location& previousFolder);
  // A click on an item of the side's own; answers the dialog's result.
  int16_t (*clicked)(int16_t dialog, Run& run, int16_t item, uint16_t& status);
  uint16_t (*changed)(int16_t dialog, Run& run, int16_t item);
  // When given: shows the side's own text for the status a message ends with
  // and answers true; false leaves it to the side's status list.
  bool (*showOwnStatus)(int16_t dialog, uint16_t status);
};

constexpr bool IsCostSide(LinkSide side) { return side == LinkSide::kCost; }

// Puts the run's rows into the side's table under the current name, which
// is in use again.
template <typename Run>
void CommitRows(const LinkDialogSide<Run>& side, Run& run) {
  side.replace(side.table, run.state.rows, run.state.currentName, run.state.currentName);
  RemoveDeletedObject(run.state.currentName, IsCostSide(side.side));
  run.state.modified = true;
}

// The relation list of the side's data folder.
template <typename Run>
Location RelationListOf(const LinkDialogSide<Run>& side) {
  return RelationListIn(side.dataFolder, side.relationFileItem);
}

template <typename Run>
void TakeSnapshot(const LinkDialogSide<Run>& side, Run& run) {
  run.state.snapshot = side.table;
  run.deletedSnapshot = deletedObjects;
  if (side.keptLines) run.keptSnapshot = *side.keptLines;
  run.snapshotTaken = true;
}

template <typename Run>
void DropSnapshot(Run& run) {
  run.state.snapshot.clear();
  run.deletedSnapshot.clear();
  run.keptSnapshot.clear();
  run.snapshotTaken = false;
}

// The table, deletedObjects and the kept lines as the snapshot holds them; no
// name, no rows.
template <typename Run>
void RestoreSnapshot(const LinkDialogSide<Run>& side, Run& run) {
  if (run.snapshotTaken) {
    side.table = std::move(run.state.snapshot);
    deletedObjects = std::move(run.deletedSnapshot);
    if (side.keptLines) *side.keptLines = std::move(run.keptSnapshot);
  }
  DropSnapshot(run);
  run.state.rows.clear();
  run.state.currentName.Clear();
}

// A folder dialog without a preset; the chosen folder becomes the side's data
// folder. false when cancelled.
template <typename Run>
bool AskForDataFolder(const LinkDialogSide<Run>& side) {
  Location chosen;
  if (!ChooseFolder(nullptr, chosen)) return false;
  side.dataFolder = chosen;
  return true;
}

// Saves the table as the data folder's relation list, asking for a folder
// when none is set. Shows its outcome at once (nothing when the folder dialog
// was cancelled).
template <typename Run>
ListSave SaveRelationList(const LinkDialogSide<Run>& side, int16_t dialog) {
  if (!side.dataFolder.IsUsable() && !AskForDataFolder(side)) return ListSave();
  if (!MayWriteRelationList(side.side, RelationListOf(side))) {
    ShowUnreadListStatus(dialog, side.items, ListNoteOf(side.side));
    return ListSave();
  }
  ListSave saved = side.writeList(RelationListOf(side), side.listDataSet);
  ShowSaveOutcome(dialog, side.items, saved);
  return saved;
}

template <typename Run>
void FillSideNamesList(const LinkDialogSide<Run>& side, Run& run, uint16_t& status);

// After a save took changes saved elsewhere into the table: the names list
// shows the table, with the current name's rows as the table now has them,
// or no name when it is gone.
template <typename Run>
void ShowMergedTable(const LinkDialogSide<Run>& side, int16_t dialog, Run& run) {
  uint16_t status = linkdialog::kKeep;  // the save's own text stays
  run.state.rows.clear();
  FillSideNamesList(side, run, status);
  if (run.state.rows.empty()) {
    run.state.currentName.Clear();
    PlaceNameEditField(side.items, run.state.currentName);
  }
  side.showRowEditors(dialog, run);
  side.enableSetAndNew(dialog);
}

// A save after which the table as saved is what Cancel restores.
template <typename Run>
ListSave SaveAndTakeSnapshot(const LinkDialogSide<Run>& side, int16_t dialog, Run& run) {
  ListSave saved = SaveRelationList(side, dialog);
  if (saved.merged) ShowMergedTable(side, dialog, run);
  if (!saved) return saved;
  TakeSnapshot(side, run);
  run.state.modified = false;
  return saved;
}

template <typename Run>
bool GoAheadDespiteChanges(const Run& run) {
  return !run.state.modified || ResourceAlert(linkdialog::kChangedAlert) == 1;
}

// Fills the names list for the current name. A list that cannot show every
// name turns `status` into the text that says so, unless `status` has a text.
template <typename Run>
void FillSideNamesList(const LinkDialogSide<Run>& side, Run& run, uint16_t& status) {
  bool complete = FillNamesList(side.items, run.state, side.table, side.drawRow);
  if (!complete && (status == linkdialog::kClear || status == linkdialog::kKeep)) status = linkdialog::kNamesListFull;
}

// The side's list-data set when none is chosen yet: the default set by name,
// else the one the chooser gives. false when the chooser was cancelled.
template <typename Run>
bool ChooseSideListDataSet(const LinkDialogSide<Run>& side) {
  if (side.listDataSet != -1) return true;
  std::string setName;
  if (!GetResourceString8(kTextListId, kListDataSetNameItem, setName, 31)) setName.clear();
  side.listDataSet = FindListDataSet(setName);
  return side.listDataSet != -1 || ChooseListDataSet(&side.listDataSet);
}

// The first load's steps after the table is read: the snapshot, the enabled
// items and the pop-ups both sides have.
template <typename Run>
void StartWithTable(const LinkDialogSide<Run>& side, int16_t dialog, Run& run) {
  run.state.rows.clear();
  TakeSnapshot(side, run);
  side.enableSetAndNew(dialog);
  FillListDataSetPopup(dialog, side.items.setPopup);
  FillElementTypePopup(dialog, side.items.typePopup);
  FillQuantityFieldPopup(dialog, side.items.fieldPopup, linkdialog::kNoTypeIcon);
}

// The first load's last steps: the set shown, the names list filled for the
// current name, the element type pop-ups at their start.
template <typename Run>
void ShowCurrentName(const LinkDialogSide<Run>& side, int16_t dialog, Run& run, uint16_t& status) {
  SetItemLong(dialog, side.items.setPopup, side.listDataSet);
  FillSideNamesList(side, run, status);
  SetItemLong(dialog, side.items.typePopup, linkdialog::kNoTypeIcon);
  SetItemLong(dialog, side.items.fieldPopup, 1);
}

// After the table was replaced: no name is selected, the rows list and the
// editors are empty, and nothing counts as changed.
template <typename Run>
void ShowTableUnselected(const LinkDialogSide<Run>& side, int16_t dialog, Run& run, uint16_t& status) {
  run.state.rows.clear();
  run.state.currentName.Clear();
  FillSideNamesList(side, run, status);
  side.showRowEditors(dialog, run);
  run.state.modified = false;
}

// Reads the relation list of a data folder the user has just chosen in place
// of `previousFolder` (ReadSideRelationList): a list that cannot be read is
// never written over. When no copy of it could be kept, the data folder goes
// back to `previousFolder`. `status` tells the user of a list that was not
// read; the set pop-up shows the side's set.
template <typename Run>
SideListRead ReadChosenFolderList(const LinkDialogSide<Run>& side, int16_t dialog, const Location& previousFolder,
                                  uint16_t& status) {
  ListReadNote& note = ListNoteOf(side.side);
  const ListReadNote before = note;
  SideListRead read = ReadSideRelationList(side.side, RelationListOf(side));
  if (read.outcome == ListOutcome::kSetAside) {
    note.toTell = false;
    status = linkdialog::kUnreadableListKept;
  } else if (read.outcome == ListOutcome::kRefused) {
    side.dataFolder = previousFolder;
    note = before;
    status = read.why == ListReadFailure::kSetNotLookedUp ? linkdialog::kListNotReadNow
                                                          : linkdialog::kUnreadableListNotTaken;
  } else if (read.outcome == ListOutcome::kRead && note.refusedNamesToTell) {
    note.refusedNamesToTell = false;
    status = linkdialog::kRefusedNameLines;
  }
  SetItemLong(dialog, side.items.setPopup, side.listDataSet);
  return read;
}

// At the first load: what the last reading of the side's list left untold
// (kept lines of names that cannot be file names, a list not read). A list
// that could not be read, and of which no copy was kept, is read again first:
// it may read now.
template <typename Run>
void TellListReading(const LinkDialogSide<Run>& side, int16_t dialog, uint16_t& status) {
  ListReadNote& note = ListNoteOf(side.side);
  if (note.refused && note.file == RelationListOf(side)) (void)ReadRefusedListAgain(side.side);
  if (note.refusedNamesToTell) {
    note.refusedNamesToTell = false;
    if (status == linkdialog::kClear || status == linkdialog::kKeep) status = linkdialog::kRefusedNameLines;
  }
  if (!note.toTell) return;
  note.toTell = false;
  if (!note.refused) {
    status = linkdialog::kUnreadableListKept;
    return;
  }
  ShowUnreadListStatus(dialog, side.items, note);
  status = linkdialog::kKeep;
}

// The data folder button: a folder dialog preset to the data folder, then
// `reload` for the chosen one.
template <typename Run>
uint16_t ChangeDataFolder(const LinkDialogSide<Run>& side, int16_t dialog, Run& run,
                          uint16_t (*reload)(int16_t dialog, Run& run, const Location& previousFolder)) {
  if (!GoAheadDespiteChanges(run)) return linkdialog::kClear;
  Location previous = side.dataFolder;
  Location chosen;
  if (!ChooseFolder(&side.dataFolder, chosen)) return linkdialog::kClear;
  side.dataFolder = chosen;
  return reload(dialog, run, previous);
}

// OK: the relation list is saved and the selected name's property object
// generated. Answers the dialog's result (1 closes it) and leaves the status
// code in `status` when the dialog stays.
template <typename Run>
int16_t ConfirmSelectedName(const LinkDialogSide<Run>& side, int16_t dialog, Run& run, uint16_t& status) {
  UniString name;
  if (GetSelectedName(dialog, side.items.namesList, name) == 0) {
    status = linkdialog::kSelectName;
    return 0;
  }
  ListSave saved = SaveAndTakeSnapshot(side, dialog, run);
  // The dialog stays while the user has not seen what a merge changed: the
  // names changed on both sides, or the chosen name gone (deleted elsewhere).
  if (!saved || !saved.conflicts.empty() || (saved.merged && RowsOfName(side.table, name).empty())) {
    status = linkdialog::kKeep;
    return 0;
  }
  if (!side.generate(name, side.dataFolder)) {
    status = linkdialog::kGenerateFailed;
    return 0;
  }
  // Relations left out of the script are told before the dialog closes; a
  // second OK on the same name takes it all the same.
  if (uint32_t leftOut = RelationsLeftOutByLastGeneration(); leftOut > 0 && run.leftOutToldFor != name) {
    run.leftOutToldFor = name;
    ShowStatusWithCount(dialog, side.items.statusItem, side.items.statusList, linkdialog::kClear,
                        linkdialog::kRelationsLeftOutAtOk, leftOut);
    status = linkdialog::kKeep;
    return 0;
  }
  DropSnapshot(run);
  run.state.rows.clear();
  run.state.currentName = name;
  return linkdialog::kOk;
}

// Cancel: true when the dialog closes, with the snapshot brought back.
template <typename Run>
bool CancelRun(const LinkDialogSide<Run>& side, Run& run) {
  if (!GoAheadDespiteChanges(run)) return false;
  RestoreSnapshot(side, run);
  return true;
}

// Runs the dialog for the caller's name `text`; true, with the chosen name in
// `text`, when it closed with OK.
template <typename Run>
bool RunLinkDialog(int16_t dialogId, DialogCallback callback, UniString& text) {
  Run run;
  run.state.currentName = text;
  int16_t result = ModalDialog(dialogId, MV_NO_RES_MODULE, callback, reinterpret_cast<intptr_t>(&run));
  if (result != linkdialog::kOk) return false;
  text = run.state.currentName;
  return true;
}

}  // namespace mv
