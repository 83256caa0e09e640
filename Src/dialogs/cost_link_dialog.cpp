#include "cost_link_dialog.h"

#include <algorithm>
#include <string>

#include "cost_rows.h"
#include "files/kept_lists.h"
#include "files/relation_lists.h"
#include "files/text_lines.h"
#include "base/file.h"
#include "host/dialogs.h"
#include "host/resources.h"
#include "link_dialog_blocks.h"
#include "list_data_set_chooser.h"
#include "model/list_data_sets.h"
#include "model/object_names.h"
#include "model/records.h"
#include "model/relations.h"
#include "model/resource_ids.h"
#include "propertyobjects/property_objects.h"
#include "propertyobjects/script_reader.h"

namespace mv {
namespace {

using namespace cost;

// Set at every MsgInit; the first MsgIdle after it runs the first load.
bool costDeferredLoadPending = false;

// Copies of an unreadable relation list are kept as "<list>.unreadable",
// "<list>.unreadable-2", ... up to this number.

const DrawSelectedRow<CostRelationRec> kDrawRow = [](int16_t dialog, const CostRelationRec& row) {
  DrawCostRow(dialog, ListGetSelected(dialog, kRowsList, 1), row);
};

// The cost relation list of a data folder.
Location ListFileIn(const Location& folder) {
  std::string name;
  if (!GetResourceString8(kTextListId, kCostRelationFileItem, name, 255)) name.clear();
  Location file = folder;
  if (!file.AppendToLocal(Name(UniString::FromCodePage(name)))) return Location(UniString(u"?"));
  return file;
}

void TakeSnapshot(CostDialogRun& run) {
  run.state.snapshot = costLinks.relations;
  run.deletedSnapshot = deletedObjects;
  run.snapshotTaken = true;
}

void RestoreSnapshot(CostDialogRun& run) {
  if (run.snapshotTaken) {
    costLinks.relations = std::move(run.state.snapshot);
    deletedObjects = std::move(run.deletedSnapshot);
  }
  run.state.snapshot.clear();
  run.deletedSnapshot.clear();
  run.snapshotTaken = false;
}

void SetItemEnabled(int16_t dialog, int16_t item, bool enabled) {
  if (enabled) {
    EnableItem(dialog, item);
  } else {
    DisableItem(dialog, item);
  }
}

// Fills the names list for the current name. A list that cannot show every
// name turns `status` into the text that says so, unless `status` has a text.
void FillCostNamesList(CostDialogRun& run, uint16_t& status) {
  bool complete = FillNamesList(kCostLinkDialog, run.state, costLinks.relations, kDrawRow);
  if (!complete && (status == kClear || status == kKeep)) status = kNamesListFull;
}

bool ChooseFolder(const Location* preset, Location& chosen) {
  FolderDialog folderDialog;
  if (preset) folderDialog.SetFolder(*preset);
  if (!folderDialog.Invoke()) return false;
  chosen = folderDialog.GetFolder();
  return true;
}

// Saves costLinks.relations as the data folder's cost relation list, asking
// for a folder when none is set. Shows its outcome at once (nothing when the
// folder dialog was cancelled).
bool SaveCostRelationList(int16_t dialog) {
  if (!costLinks.dataFolder.IsUsable()) {
    Location chosen;
    if (!ChooseFolder(nullptr, chosen)) return false;
    costLinks.dataFolder = chosen;
  }
  bool saved = WriteCostRelationList(ListFileIn(costLinks.dataFolder), costLinks.listDataSet);
  ShowStatus(dialog, kStatusItem, kStatusList, saved ? kSaved : kSaveFailed);
  return saved;
}

// After the data folder changed from `previousFolder`: the new folder's list
// replaces the table. A missing list is written new from an empty table; a
// list that exists but cannot be read is never written over: the table and
// the set stay as they were, and its bytes are kept in a copy before anything
// may save over it (when no copy can be kept, the folder is not taken).
uint16_t ReloadAfterFolderChange(int16_t dialog, CostDialogRun& run, const Location& previousFolder) {
  Location file = ListFileIn(costLinks.dataFolder);
  bool exists = file.IsFile();
  if (!exists) {
    costLinks.relations.clear();
    EnableItem(dialog, kSetPopup);
  }
  int32_t setBefore = costLinks.listDataSet;
  TakeSnapshot(run);
  uint16_t status = kClear;
  if (ReadCostRelationList(file)) {
    SetItemLong(dialog, kSetPopup, costLinks.listDataSet);
    DisableItem(dialog, kSetPopup);
    // Cancel brings back what this folder holds, never the previous folder's table.
    TakeSnapshot(run);
  } else if (!exists) {
    costLinks.relations = run.state.snapshot;
    if (SaveCostRelationList(dialog)) {
      TakeSnapshot(run);
      run.state.modified = false;
    }
    status = kKeep;
  } else {
    costLinks.relations = run.state.snapshot;
    costLinks.listDataSet = setBefore;
    SetItemLong(dialog, kSetPopup, costLinks.listDataSet);
    if (KeepUnreadableList(file)) {
      status = kUnreadableListKept;
    } else {
      costLinks.dataFolder = previousFolder;
      status = kUnreadableListNotTaken;
    }
  }
  run.state.rows.clear();
  run.state.currentName.Clear();
  ResetCostEntryPopup(dialog, run);
  FillCostNamesList(run, status);
  ShowCostRowEditors(dialog, run);
  run.state.modified = false;
  return status;
}

// The first load of an opening: list-data set, data folder, pop-ups, lists.
bool FirstLoad(int16_t dialog, CostDialogRun& run) {
  if (costLinks.listDataSet == -1) {
    std::string setName;
    if (!GetResourceString8(kTextListId, kListDataSetNameItem, setName, 31)) setName.clear();
    costLinks.listDataSet = FindListDataSet(setName);
    if (costLinks.listDataSet == -1 && !ChooseListDataSet(&costLinks.listDataSet)) return false;
  }
  if (!costLinks.dataFolder.IsUsable()) {
    Location chosen;
    if (!ChooseFolder(nullptr, chosen)) return false;
    costLinks.dataFolder = chosen;
    if (ReadCostRelationList(ListFileIn(costLinks.dataFolder))) DisableItem(dialog, kSetPopup);
  }
  run.state.rows.clear();
  TakeSnapshot(run);
  SetItemEnabled(dialog, kSetPopup, costLinks.relations.empty());
  FillListDataSetPopup(dialog, kSetPopup);
  FillElementTypePopup(dialog, kTypePopup);
  FillQuantityFieldPopup(dialog, kFieldPopup, kNoTypeIcon);
  ResetCostEntryPopup(dialog, run);
  SetItemLong(dialog, kSetPopup, costLinks.listDataSet);
  uint16_t status = kKeep;
  FillCostNamesList(run, status);
  ShowStatus(dialog, kStatusItem, kStatusList, status);
  SetItemLong(dialog, kTypePopup, kNoTypeIcon);
  SetItemLong(dialog, kFieldPopup, 1);
  return true;
}

bool GoAheadDespiteChanges(const CostDialogRun& run) {
  return !run.state.modified || ResourceAlert(kChangedAlert) == 1;
}

// Item 1. Answers the dialog's result: 1 closes it.
int16_t ConfirmWithOk(int16_t dialog, CostDialogRun& run, uint16_t& status) {
  UniString name;
  if (GetSelectedName(dialog, kNamesList, name) == 0) {
    status = kSelectName;
    return 0;
  }
  if (!SaveCostRelationList(dialog)) {
    status = kKeep;
    return 0;
  }
  TakeSnapshot(run);
  run.state.modified = false;
  if (!GenerateCostPropertyObject(name, costLinks.dataFolder)) {
    status = kGenerateFailed;
    return 0;
  }
  run.state.snapshot.clear();
  run.deletedSnapshot.clear();
  run.snapshotTaken = false;
  run.state.rows.clear();
  run.state.currentName = name;
  return kOk;
}

uint16_t ChangeDataFolder(int16_t dialog, CostDialogRun& run) {
  if (!GoAheadDespiteChanges(run)) return kClear;
  Location previous = costLinks.dataFolder;
  Location chosen;
  if (!ChooseFolder(&costLinks.dataFolder, chosen)) return kClear;
  costLinks.dataFolder = chosen;
  return ReloadAfterFolderChange(dialog, run, previous);
}

uint16_t NewName(int16_t dialog, CostDialogRun& run) {
  CostRelationRec row;
  if (!MakeDefaultCostRow(row)) return kNoDefaultRow;
  if (ListGetItemCount(dialog, kNamesList) >= INT16_MAX) return kNamesListFull;
  UniString name;
  do {
    // The running number is exhausted: no name can be made.
    if (!MakeNewObjectName(name, true)) return kNoDefaultRow;
  } while (FindNameRow(dialog, kNamesList, name) != -1);
  run.state.currentName = name;
  RemoveDeletedObject(name, true);
  run.state.rows = {row};
  CommitRows(run.state);
  int16_t listRow = ListInsertItem(dialog, kNamesList, NameInsertPosition(dialog, kNamesList, name));
  ListSetTabItemText(dialog, kNamesList, listRow, 1, name);
  ListSelectItem(dialog, kNamesList, listRow);
  PlaceNameEditField(kCostLinkDialog, name);
  FillRowsList(kCostLinkDialog, run.state, kDrawRow);
  ShowCostRowEditors(dialog, run);
  SetItemEnabled(dialog, kSetPopup, costLinks.relations.empty());
  return kClear;
}

uint16_t DeleteName(int16_t dialog, CostDialogRun& run) {
  UniString name;
  int16_t selected = GetSelectedName(dialog, kNamesList, name);
  if (selected == 0) return kSelectName;
  AddDeletedObject(name, true);
  ListDeleteItem(dialog, kNamesList, selected);
  int16_t next = std::min<int16_t>(selected, ListGetItemCount(dialog, kNamesList));
  run.state.rows.clear();
  ReplaceCostRelations(costLinks.relations, run.state.rows, name, name);
  if (next >= 1) {
    ListSelectItem(dialog, kNamesList, next);
    run.state.currentName = ListGetTabItemText(dialog, kNamesList, next, 1);
    run.state.rows = CostRowsOf(run.state.currentName);
  }
  // The edit field and the row editors follow the new selection, so that
  // they never show (and store) the deleted name's values.
  PlaceNameEditField(kCostLinkDialog, next >= 1 ? run.state.currentName : UniString());
  FillRowsList(kCostLinkDialog, run.state, kDrawRow);
  ShowCostRowEditors(dialog, run);
  run.state.modified = true;
  return kNameDeleted;
}

uint16_t GenerateAll(int16_t dialog) {
  ShowStatus(dialog, kStatusItem, kStatusList, kGeneratingStart);
  ShowStatus(dialog, kStatusItem, kStatusList, kGeneratingAll);
  // Every name of the table, in names list order; also the names a full
  // names list could not show.
  bool failed = false;
  const std::vector<CostRelationRec>& table = costLinks.relations;
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0 && table[i].objectName == table[i - 1].objectName) continue;
    UniString name = table[i].objectName;
    if (!GenerateCostPropertyObject(name, costLinks.dataFolder)) failed = true;
  }
  return failed ? kSomeNotGenerated : kGenerated;
}

uint16_t RebuildFromPropertyObjects(int16_t dialog, CostDialogRun& run) {
  if (!GoAheadDespiteChanges(run)) return kClear;
  ReadCostRelationsFromObjects();
  run.state.rows.clear();
  run.state.currentName.Clear();
  ResetCostEntryPopup(dialog, run);
  uint16_t status = kClear;
  FillCostNamesList(run, status);
  ShowCostRowEditors(dialog, run);
  run.state.modified = false;
  SetItemLong(dialog, kSetPopup, costLinks.listDataSet);
  return status;
}

uint16_t Rename(int16_t dialog, CostDialogRun& run) {
  UniString newName = GetItemText(dialog, kNameEdit);
  const UniString oldName = run.state.currentName;
  if (newName == oldName) return kClear;
  int16_t selected = ListGetSelected(dialog, kNamesList, 1);
  if (selected == 0 || oldName.IsEmpty()) return kClear;
  // A name that cannot be a file name in the data folder is refused as a
  // taken one is.
  if (!IsUsableObjectName(newName) || !IsObjectNameFree(newName, true) ||
      FindNameRow(dialog, kNamesList, newName) != -1)
    return kRenameRefused;
  ListDeleteItem(dialog, kNamesList, selected);
  int16_t listRow = ListInsertItem(dialog, kNamesList, NameInsertPosition(dialog, kNamesList, newName));
  ListSetTabItemText(dialog, kNamesList, listRow, 1, newName);
  ListSelectItem(dialog, kNamesList, listRow);
  AddDeletedObject(oldName, true);
  RemoveDeletedObject(newName, true);
  ReplaceCostRelations(costLinks.relations, run.state.rows, oldName, newName);
  run.state.modified = true;
  run.state.currentName = newName;
  return kClear;
}

void NameSelected(int16_t dialog, CostDialogRun& run) {
  GetSelectedName(dialog, kNamesList, run.state.currentName);
  PlaceNameEditField(kCostLinkDialog, run.state.currentName);
  run.state.rows = CostRowsOf(run.state.currentName);
  FillRowsList(kCostLinkDialog, run.state, kDrawRow);
  ShowCostRowEditors(dialog, run);
}

// A click; answers the dialog's result (non-zero closes it without a status
// update) and leaves the status code in `status`.
int16_t Clicked(int16_t dialog, CostDialogRun& run, int16_t item, uint16_t& status) {
  status = kClear;
  switch (item) {
    case kOk:
      return ConfirmWithOk(dialog, run, status);
    case kCancel:
    case -1:
      if (!GoAheadDespiteChanges(run)) return 0;
      RestoreSnapshot(run);
      run.state.rows.clear();
      run.state.currentName.Clear();
      return item;
    case kFolderButton:
      status = ChangeDataFolder(dialog, run);
      return 0;
    case kNamesList:
      GetSelectedName(dialog, kNamesList, run.state.currentName);
      PlaceNameEditField(kCostLinkDialog, run.state.currentName);
      status = kKeep;  // a refused rename's text stays
      return 0;
    case kNewName:
      status = NewName(dialog, run);
      return 0;
    case kDeleteName:
      status = DeleteName(dialog, run);
      return 0;
    case kSave:
      if (SaveCostRelationList(dialog)) {
        TakeSnapshot(run);
        run.state.modified = false;
      }
      status = kKeep;
      return 0;
    case kGenerateAll:
      status = GenerateAll(dialog);
      return 0;
    case kRebuild:
      status = RebuildFromPropertyObjects(dialog, run);
      return 0;
    case kRowsList:
      status = CostRowsListClicked(dialog, run);
      return 0;
    case kAddRow:
      status = AddCostRow(dialog, run);
      return 0;
    case kRemoveRow:
      status = RemoveCostRow(dialog, run);
      return 0;
    default:
      return 0;
  }
}

uint16_t Changed(int16_t dialog, CostDialogRun& run, int16_t item) {
  switch (item) {
    case kSetPopup:
      costLinks.listDataSet = GetItemLong(dialog, kSetPopup);
      ResetCostEntryPopup(dialog, run);
      return kClear;
    case kNameEdit:
      return Rename(dialog, run);
    case kNamesList:
      NameSelected(dialog, run);
      return kKeep;
    case kEntryPopup:
    case kFactorField:
    case kTypePopup:
    case kFieldPopup:
      return CostEditorChanged(dialog, run, item);
    default:
      return kClear;
  }
}

}  // namespace

int16_t CostLinkDialogCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData) {
  CostDialogRun& run = *reinterpret_cast<CostDialogRun*>(userData);
  uint16_t status = kKeep;
  switch (message) {
    case MsgInit:
      LayoutCostDialog(dialog);
      costDeferredLoadPending = true;
      status = kClear;
      break;
    case MsgIdle:
      if (costDeferredLoadPending) {
        costDeferredLoadPending = false;
        if (!FirstLoad(dialog, run)) return kCancel;
      }
      break;
    case MsgClose:
      // Every close but OK brings back the snapshot, whatever the table holds.
      if (item != kOk) {
        RestoreSnapshot(run);
        run.state.rows.clear();
        run.state.currentName.Clear();
      }
      status = kClear;
      break;
    case MsgClick:
      if (int16_t result = Clicked(dialog, run, item, status)) return result;
      break;
    case MsgChange:
      status = Changed(dialog, run, item);
      break;
    default:
      break;
  }
  ShowStatus(dialog, kStatusItem, kStatusList, status);
  return 0;
}

bool OpenCostLinkDialog(UniString& text) {
  CostDialogRun run;
  run.state.currentName = text;
  int16_t result = ModalDialog(kDialog, MV_NO_RES_MODULE, &CostLinkDialogCallback, reinterpret_cast<intptr_t>(&run));
  if (result != kOk) return false;
  text = run.state.currentName;
  return true;
}

}  // namespace mv
