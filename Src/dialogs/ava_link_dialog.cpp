#include "ava_link_dialog.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>

#include "ava_rows.h"
#include "base/file.h"
#include "definition_file_dialog.h"
#include "files/definition_files.h"
#include "files/kept_lists.h"
#include "files/relation_lists.h"
#include "files/text_lines.h"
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

namespace mv {
namespace {

using namespace ava;

// Set at every MsgInit; the first MsgIdle after it runs the first load.
bool deferredLoadPending = false;
// Set when a rename is refused; the next click on the names list keeps the
// refusal's text once.
bool renameRejected = false;

// Copies of an unreadable relation list are kept as "<list>.unreadable",
// "<list>.unreadable-2", ... up to this number.

const DrawSelectedRow<AVARelationRec> kDrawRow = [](int16_t dialog, const AVARelationRec& row) {
  DrawAvaRow(dialog, row);
};

// The AVA relation list of a data folder.
Location ListFileIn(const Location& folder) {
  std::string name;
  if (!GetResourceString8(kTextListId, kAvaRelationFileItem, name, 255)) name.clear();
  Location file = folder;
  if (!file.AppendToLocal(Name(UniString::FromCodePage(name)))) return Location(UniString(u"?"));
  return file;
}

void TakeSnapshot(AvaDialogRun& run) {
  run.state.snapshot = avaLinks.relations;
  run.deletedSnapshot = deletedObjects;
  run.snapshotTaken = true;
}

void DropSnapshot(AvaDialogRun& run) {
  run.state.snapshot.clear();
  run.deletedSnapshot.clear();
  run.snapshotTaken = false;
}

void RestoreSnapshot(AvaDialogRun& run) {
  if (run.snapshotTaken) {
    avaLinks.relations = std::move(run.state.snapshot);
    deletedObjects = std::move(run.deletedSnapshot);
  }
  DropSnapshot(run);
  run.state.rows.clear();
  run.state.currentName.Clear();
}

void SetItemEnabled(int16_t dialog, int16_t item, bool enabled) {
  if (enabled) {
    EnableItem(dialog, item);
  } else {
    DisableItem(dialog, item);
  }
}

// The set pop-up can be changed only while no relation names a set's items;
// a new name needs items to link.
void EnableSetAndNew(int16_t dialog) {
  SetItemEnabled(dialog, kSetPopup, avaLinks.relations.empty());
  SetItemEnabled(dialog, kNewName, !avaLinks.items.empty());
}

// Fills the names list for the current name. A list that cannot show every
// name turns `status` into the text that says so, unless `status` has a text.
void FillAvaNamesList(AvaDialogRun& run, uint16_t& status) {
  bool complete = FillNamesList(kAvaLinkDialog, run.state, avaLinks.relations, kDrawRow);
  if (!complete && (status == kClear || status == kKeep)) status = kNamesListFull;
}

bool ChooseFolder(const Location* preset, Location& chosen) {
  FolderDialog folderDialog;
  if (preset) folderDialog.SetFolder(*preset);
  if (!folderDialog.Invoke()) return false;
  chosen = folderDialog.GetFolder();
  return true;
}

// Saves avaLinks.relations as the data folder's AVA relation list, asking for
// a folder when none is set. Shows its outcome at once (nothing when the
// folder dialog was cancelled).
bool SaveAvaRelationList(int16_t dialog) {
  if (!avaLinks.dataFolder.IsUsable()) {
    Location chosen;
    if (!ChooseFolder(nullptr, chosen)) return false;
    avaLinks.dataFolder = chosen;
  }
  bool saved = WriteAVARelationList(ListFileIn(avaLinks.dataFolder), avaLinks.listDataSet);
  ShowStatus(dialog, kStatusItem, kStatusList, saved ? kSaved : kSaveFailed);
  return saved;
}

// Reads the data folder's relation list into the table. A list that exists
// but cannot be read (damaged, or naming a set the project lacks) is never
// written over: the table and the set stay as they were before the read, and
// its bytes are kept in a copy before anything may save over it; when no copy
// can be kept, the data folder goes back to `previousFolder`. Answers whether
// the list was read, and in `status` what the user is told of a list that was
// not.
enum class ListRead { kRead, kMissing, kUnreadable };
ListRead ReadFolderList(int16_t dialog, const Location& previousFolder, uint16_t& status) {
  Location file = ListFileIn(avaLinks.dataFolder);
  bool exists = file.IsFile();
  std::vector<AVARelationRec> before = avaLinks.relations;
  std::vector<std::string> keptBefore = avaLinks.unmatchedLines;
  int32_t setBefore = avaLinks.listDataSet;
  bool unmatched = false;
  if (ReadAVARelationList(file, &unmatched)) {
    if (unmatched) ResourceAlert(kUnmatchedLinesAlert);
    return ListRead::kRead;
  }
  if (!exists) return ListRead::kMissing;
  avaLinks.relations = std::move(before);
  avaLinks.unmatchedLines = std::move(keptBefore);
  avaLinks.listDataSet = setBefore;
  SetItemLong(dialog, kSetPopup, avaLinks.listDataSet);
  if (KeepUnreadableList(file)) {
    status = kUnreadableListKept;
  } else {
    avaLinks.dataFolder = previousFolder;
    status = kUnreadableListNotTaken;
  }
  return ListRead::kUnreadable;
}

// After the data folder or the definition files changed: the folder's list
// replaces the table. A missing list is written new from an empty table.
uint16_t Reload(int16_t dialog, AvaDialogRun& run, const Location& previousFolder) {
  bool exists = ListFileIn(avaLinks.dataFolder).IsFile();
  if (!exists) {
    ShowStatus(dialog, kStatusItem, kStatusList, kNoRelationFile);
    avaLinks.relations.clear();
    EnableItem(dialog, kSetPopup);
  }
  TakeSnapshot(run);
  uint16_t status = kClear;
  switch (ReadFolderList(dialog, previousFolder, status)) {
    case ListRead::kRead:
      SetItemLong(dialog, kSetPopup, avaLinks.listDataSet);
      DisableItem(dialog, kSetPopup);
      // Cancel brings back what this folder holds, never the previous folder's table.
      TakeSnapshot(run);
      break;
    case ListRead::kMissing:
      avaLinks.relations = run.state.snapshot;
      // The user learns that the folder held no list, unless the new one
      // could not be written (the save's own text says so).
      status = kKeep;
      if (SaveAvaRelationList(dialog)) {
        TakeSnapshot(run);
        run.state.modified = false;
        status = kNoRelationFile;
      }
      break;
    case ListRead::kUnreadable:
      break;
  }
  run.state.rows.clear();
  run.state.currentName.Clear();
  FillAvaNamesList(run, status);
  ShowAvaRowEditors(dialog, run);
  run.state.modified = false;
  return status;
}

// The first load of an opening: list-data set, definition files, data
// folder, pop-ups, lists. false when the user gave up on the way.
bool FirstLoad(int16_t dialog, AvaDialogRun& run, uint16_t& status) {
  if (avaLinks.listDataSet == -1) {
    std::string setName;
    if (!GetResourceString8(kTextListId, kListDataSetNameItem, setName, 31)) setName.clear();
    avaLinks.listDataSet = FindListDataSet(setName);
    if (avaLinks.listDataSet == -1 && !ChooseListDataSet(&avaLinks.listDataSet)) return false;
  }
  while (avaLinks.defFiles.empty())
    if (!EditDefinitionFiles(avaLinks.defFiles)) return false;
  if (!ReadAllAVADefinitionFiles()) ResourceAlert(kUnreadDefinitionFilesAlert);
  // Lines read before these files were (on a first run, all of them) find
  // their items now.
  MatchUnmatchedAVALines();
  if (!avaLinks.dataFolder.IsUsable()) {
    Location chosen;
    if (!ChooseFolder(nullptr, chosen)) return false;
    avaLinks.dataFolder = chosen;
    if (ReadFolderList(dialog, Location(), status) == ListRead::kRead) DisableItem(dialog, kSetPopup);
  }
  run.state.rows.clear();
  TakeSnapshot(run);
  EnableSetAndNew(dialog);
  FillListDataSetPopup(dialog, kSetPopup);
  FillElementTypePopup(dialog, kTypePopup);
  FillQuantityFieldPopup(dialog, kFieldPopup, kNoTypeIcon);
  FillDefinitionFilePopup(dialog);
  SetItemLong(dialog, kSetPopup, avaLinks.listDataSet);
  FillAvaNamesList(run, status);
  SetItemLong(dialog, kTypePopup, kNoTypeIcon);
  SetItemLong(dialog, kFieldPopup, 1);
  return true;
}

bool GoAheadDespiteChanges(const AvaDialogRun& run) { return !run.state.modified || ResourceAlert(kChangedAlert) == 1; }

// Item 1. Answers the dialog's result: 1 closes it.
int16_t ConfirmWithOk(int16_t dialog, AvaDialogRun& run, uint16_t& status) {
  UniString name;
  if (GetSelectedName(dialog, kNamesList, name) == 0) {
    status = kSelectName;
    return 0;
  }
  if (!SaveAvaRelationList(dialog)) {
    status = kKeep;
    return 0;
  }
  TakeSnapshot(run);
  run.state.modified = false;
  if (!GenerateAVAPropertyObject(name, avaLinks.dataFolder)) {
    status = kGenerateFailed;
    return 0;
  }
  DropSnapshot(run);
  run.state.rows.clear();
  run.state.currentName = name;
  return kOk;
}

uint16_t EditFiles(int16_t dialog, AvaDialogRun& run) {
  if (!GoAheadDespiteChanges(run)) return kClear;
  // A failed save has shown why; that text stays.
  if (!SaveAvaRelationList(dialog)) return kKeep;
  TakeSnapshot(run);
  run.state.modified = false;
  if (!EditDefinitionFiles(avaLinks.defFiles)) return kKeep;
  if (!ReadAllAVADefinitionFiles()) ResourceAlert(kUnreadDefinitionFilesAlert);
  // The items were read again: the item pop-ups no longer show them.
  avaLinks.popupFileName.Clear();
  FillDefinitionFilePopup(dialog);
  uint16_t status = Reload(dialog, run, avaLinks.dataFolder);
  EnableSetAndNew(dialog);
  return status == kClear ? static_cast<uint16_t>(kKeep) : status;
}

uint16_t ChangeDataFolder(int16_t dialog, AvaDialogRun& run) {
  if (!GoAheadDespiteChanges(run)) return kClear;
  Location previous = avaLinks.dataFolder;
  Location chosen;
  if (!ChooseFolder(&avaLinks.dataFolder, chosen)) return kClear;
  avaLinks.dataFolder = chosen;
  return Reload(dialog, run, previous);
}

uint16_t NewName(int16_t dialog, AvaDialogRun& run) {
  AVARelationRec row;
  if (!MakeDefaultAvaRow(row)) return kNoDefaultRow;
  if (ListGetItemCount(dialog, kNamesList) >= INT16_MAX) return kNamesListFull;
  UniString name;
  do {
    // The running number is exhausted: no name can be made.
    if (!MakeNewObjectName(name, false)) return kNoDefaultRow;
  } while (FindNameRow(dialog, kNamesList, name) != -1);
  run.state.currentName = name;
  RemoveDeletedObject(name, false);
  run.state.rows = {row};
  CommitRows(run.state);
  int16_t listRow = ListInsertItem(dialog, kNamesList, NameInsertPosition(dialog, kNamesList, name));
  ListSetTabItemText(dialog, kNamesList, listRow, 1, name);
  ListSelectItem(dialog, kNamesList, listRow);
  PlaceNameEditField(kAvaLinkDialog, name);
  FillRowsList(kAvaLinkDialog, run.state, kDrawRow);
  ShowAvaRowEditors(dialog, run);
  EnableSetAndNew(dialog);
  return kClear;
}

uint16_t DeleteName(int16_t dialog, AvaDialogRun& run) {
  UniString name;
  int16_t selected = GetSelectedName(dialog, kNamesList, name);
  if (selected == 0) return kSelectName;
  AddDeletedObject(name, false);
  ListDeleteItem(dialog, kNamesList, selected);
  int16_t next = std::min<int16_t>(selected, ListGetItemCount(dialog, kNamesList));
  run.state.rows.clear();
  ReplaceAVARelations(avaLinks.relations, run.state.rows, name, name);
  if (next >= 1) {
    ListSelectItem(dialog, kNamesList, next);
    run.state.currentName = ListGetTabItemText(dialog, kNamesList, next, 1);
    run.state.rows = AvaRowsOf(run.state.currentName);
  }
  // The edit field and the row editors follow the new selection, so that
  // they never show (and store) the deleted name's values.
  PlaceNameEditField(kAvaLinkDialog, next >= 1 ? run.state.currentName : UniString());
  FillRowsList(kAvaLinkDialog, run.state, kDrawRow);
  ShowAvaRowEditors(dialog, run);
  run.state.modified = true;
  return kNameChanged;
}

uint16_t GenerateAll(int16_t dialog) {
  ShowStatus(dialog, kStatusItem, kStatusList, kGeneratingStart);
  ShowStatus(dialog, kStatusItem, kStatusList, kGeneratingAll);
  // Every name of the table, in names list order; also the names a full
  // names list could not show.
  bool failed = false;
  const std::vector<AVARelationRec>& table = avaLinks.relations;
  for (size_t i = 0; i < table.size(); ++i) {
    if (i > 0 && table[i].objectName == table[i - 1].objectName) continue;
    UniString name = table[i].objectName;
    if (!GenerateAVAPropertyObject(name, avaLinks.dataFolder)) failed = true;
  }
  return failed ? kSomeNotGenerated : kGenerated;
}

uint16_t Rename(int16_t dialog, AvaDialogRun& run) {
  UniString newName = GetItemText(dialog, kNameEdit);
  const UniString oldName = run.state.currentName;
  if (newName == oldName) return kClear;
  int16_t selected = ListGetSelected(dialog, kNamesList, 1);
  if (selected == 0 || oldName.IsEmpty()) return kClear;
  // A name that cannot be a file name in the data folder is refused as a
  // taken one is.
  if (!IsUsableObjectName(newName) || !IsObjectNameFree(newName, false) ||
      FindNameRow(dialog, kNamesList, newName) != -1) {
    renameRejected = true;
    return kRenameRefused;
  }
  ListDeleteItem(dialog, kNamesList, selected);
  int16_t listRow = ListInsertItem(dialog, kNamesList, NameInsertPosition(dialog, kNamesList, newName));
  ListSetTabItemText(dialog, kNamesList, listRow, 1, newName);
  ListSelectItem(dialog, kNamesList, listRow);
  AddDeletedObject(oldName, false);
  RemoveDeletedObject(newName, false);
  ReplaceAVARelations(avaLinks.relations, run.state.rows, oldName, newName);
  run.state.modified = true;
  run.state.currentName = newName;
  return kNameChanged;
}

void NameSelected(int16_t dialog, AvaDialogRun& run) {
  GetSelectedName(dialog, kNamesList, run.state.currentName);
  PlaceNameEditField(kAvaLinkDialog, run.state.currentName);
  run.state.rows = AvaRowsOf(run.state.currentName);
  FillRowsList(kAvaLinkDialog, run.state, kDrawRow);
  ShowAvaRowEditors(dialog, run);
}

// A click; answers the dialog's result (non-zero closes it without a status
// update) and leaves the status code in `status`.
int16_t Clicked(int16_t dialog, AvaDialogRun& run, int16_t item, uint16_t& status) {
  status = kClear;
  switch (item) {
    case kOk:
      return ConfirmWithOk(dialog, run, status);
    case kCancel:
    case -1:
      if (!GoAheadDespiteChanges(run)) return 0;
      RestoreSnapshot(run);
      return item;
    case kDefinitionFilesButton:
      status = EditFiles(dialog, run);
      return 0;
    case kFolderButton:
      status = ChangeDataFolder(dialog, run);
      return 0;
    case kNamesList:
      GetSelectedName(dialog, kNamesList, run.state.currentName);
      PlaceNameEditField(kAvaLinkDialog, run.state.currentName);
      if (renameRejected) {
        renameRejected = false;
        status = kKeep;  // the refusal's text stays once
      }
      return 0;
    case kNewName:
      status = NewName(dialog, run);
      return 0;
    case kDeleteName:
      status = DeleteName(dialog, run);
      return 0;
    case kSave:
      if (SaveAvaRelationList(dialog)) {
        TakeSnapshot(run);
        run.state.modified = false;
      }
      status = kKeep;
      return 0;
    case kGenerateAll:
      status = GenerateAll(dialog);
      return 0;
    case kRowsList:
      status = AvaRowsListClicked(dialog, run);
      return 0;
    case kAddRow:
      status = AddAvaRow(dialog, run);
      return 0;
    case kRemoveRow:
      status = RemoveAvaRow(dialog, run);
      return 0;
    default:
      return 0;
  }
}

uint16_t Changed(int16_t dialog, AvaDialogRun& run, int16_t item) {
  switch (item) {
    case kSetPopup:
      avaLinks.listDataSet = GetItemLong(dialog, kSetPopup);
      return kClear;
    case kNameEdit:
      return Rename(dialog, run);
    case kNamesList:
      NameSelected(dialog, run);
      return kKeep;
    case kFilePopup:
    case kText1Popup:
    case kText2Popup:
    case kTypePopup:
    case kFieldPopup:
      return AvaEditorChanged(dialog, run, item);
    default:
      return kClear;
  }
}

}  // namespace

int16_t AvaLinkDialogCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData) {
  AvaDialogRun& run = *reinterpret_cast<AvaDialogRun*>(userData);
  uint16_t status = kKeep;
  switch (message) {
    case MsgInit:
      LayoutAvaDialog(dialog);
      deferredLoadPending = true;
      renameRejected = false;
      status = kClear;
      break;
    case MsgIdle:
      if (deferredLoadPending) {
        deferredLoadPending = false;
        if (!FirstLoad(dialog, run, status)) return kCancel;
      }
      break;
    case MsgClose:
      // Every close but OK brings back the snapshot, whatever the table holds.
      if (item != kOk) RestoreSnapshot(run);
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

bool OpenAvaLinkDialog(UniString& text) {
  AvaDialogRun run;
  run.state.currentName = text;
  int16_t result = ModalDialog(kDialog, MV_NO_RES_MODULE, &AvaLinkDialogCallback, reinterpret_cast<intptr_t>(&run));
  if (result != kOk) return false;
  text = run.state.currentName;
  return true;
}

}  // namespace mv
