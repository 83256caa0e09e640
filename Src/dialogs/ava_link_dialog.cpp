#include "ava_link_dialog.h"

#include <string>
#include <vector>

#include "ava_rows.h"
#include "definition_file_dialog.h"
#include "files/definition_files.h"
#include "files/list_save.h"
#include "files/relation_lists.h"
#include "host/dialogs.h"
#include "host/resources.h"
#include "link_dialog_blocks.h"
#include "link_dialog_callback.h"
#include "link_dialog_names.h"
#include "link_dialog_side.h"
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

// The set pop-up can be changed only while no relation names a set's items;
// a new name needs items to link.
void EnableSetAndNew(int16_t dialog) {
  SetItemEnabled(dialog, kSetPopup, avaLinks.relations.empty());
  SetItemEnabled(dialog, kNewName, !avaLinks.items.empty());
}

// A new row's file fills the item pop-ups.
void RowAdded(int16_t dialog, const AVARelationRec& row) { FillItemPopups(dialog, row.fileName); }

const LinkDialogSide<AvaDialogRun> kSide = {
    .items = kAvaLinkDialog,
    .table = avaLinks.relations,
    .dataFolder = avaLinks.dataFolder,
    .listDataSet = avaLinks.listDataSet,
    .relationFileItem = kAvaRelationFileItem,
    .nameDeleted = kNameChanged,
    .nameRenamed = kNameChanged,
    .replace = &ReplaceAVARelations,
    .writeList = &SaveAVARelationList,
    .generate = &GenerateAVAPropertyObject,
    .makeDefaultRow = &MakeDefaultAvaRow,
    .drawRow = &DrawAvaRow,
    .drawSelectedRow = &DrawSelectedAvaRow,
    .showRowEditors = &ShowAvaRowEditors,
    .enableSetAndNew = &EnableSetAndNew,
    .rowAdded = &RowAdded,
};

// Reads the data folder's relation list into the table. A list that exists
// but cannot be read (damaged, or naming a set the project lacks) is never
// written over: the table, its unmatched lines and the set stay as they were
// before the read (RefuseUnreadableList). Answers whether the list was read,
// and in `status` what the user is told of a list that was not.
enum class ListRead { kRead, kMissing, kUnreadable };
ListRead ReadFolderList(int16_t dialog, const Location& previousFolder, uint16_t& status) {
  Location file = RelationListOf(kSide);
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
  status = RefuseUnreadableList(kSide, dialog, file, previousFolder, setBefore);
  return ListRead::kUnreadable;
}

// After the data folder or the definition files changed: the folder's list
// replaces the table. A missing list is written new from an empty table.
uint16_t Reload(int16_t dialog, AvaDialogRun& run, const Location& previousFolder) {
  bool exists = RelationListOf(kSide).IsFile();
  if (!exists) {
    ShowStatus(dialog, kStatusItem, kStatusList, kNoRelationFile);
    avaLinks.relations.clear();
    EnableItem(dialog, kSetPopup);
  }
  TakeSnapshot(kSide, run);
  uint16_t status = kClear;
  switch (ReadFolderList(dialog, previousFolder, status)) {
    case ListRead::kRead:
      SetItemLong(dialog, kSetPopup, avaLinks.listDataSet);
      DisableItem(dialog, kSetPopup);
      // Cancel brings back what this folder holds, never the previous folder's table.
      TakeSnapshot(kSide, run);
      break;
    case ListRead::kMissing:
      avaLinks.relations = run.state.snapshot;
      // The user learns that the folder held no list, unless the new one
      // could not be written (the save's own text says so).
      status = kKeep;
      if (SaveAndTakeSnapshot(kSide, dialog, run)) status = kNoRelationFile;
      break;
    case ListRead::kUnreadable:
      break;
  }
  ShowTableUnselected(kSide, dialog, run, status);
  return status;
}

// The first load of an opening: list-data set, definition files, data
// folder, pop-ups, lists. false when the user gave up on the way.
bool FirstLoad(int16_t dialog, AvaDialogRun& run, uint16_t& status) {
  if (!ChooseSideListDataSet(kSide)) return false;
  while (avaLinks.defFiles.empty())
    if (!EditDefinitionFiles(avaLinks.defFiles)) return false;
  if (!ReadAllAVADefinitionFiles()) ResourceAlert(kUnreadDefinitionFilesAlert);
  // Lines read before these files were (on a first run, all of them) find
  // their items now.
  MatchUnmatchedAVALines();
  if (!avaLinks.dataFolder.IsUsable()) {
    if (!AskForDataFolder(kSide)) return false;
    if (ReadFolderList(dialog, Location(), status) == ListRead::kRead) DisableItem(dialog, kSetPopup);
  }
  StartWithTable(kSide, dialog, run);
  FillDefinitionFilePopup(dialog);
  ShowCurrentName(kSide, dialog, run, status);
  return true;
}

uint16_t EditFiles(int16_t dialog, AvaDialogRun& run) {
  if (!GoAheadDespiteChanges(run)) return kClear;
  // A failed save has shown why, and a merge the names changed on both sides:
  // that text stays.
  if (ListSave saved = SaveAndTakeSnapshot(kSide, dialog, run); !saved || !saved.conflicts.empty()) return kKeep;
  if (!EditDefinitionFiles(avaLinks.defFiles)) return kKeep;
  // The relations name items by position, which the new reading changes: they
  // go over it as the lines just saved and find their items again, so that
  // they are right even when the list cannot be read again below.
  const bool kept = KeepAVARelationsAsLines();
  if (!ReadAllAVADefinitionFiles()) ResourceAlert(kUnreadDefinitionFilesAlert);
  if (kept) MatchUnmatchedAVALines();
  // The items were read again: the item pop-ups no longer show them.
  avaLinks.popupFileName.Clear();
  FillDefinitionFilePopup(dialog);
  uint16_t status = Reload(dialog, run, avaLinks.dataFolder);
  EnableSetAndNew(dialog);
  return status == kClear ? static_cast<uint16_t>(kKeep) : status;
}

uint16_t Rename(int16_t dialog, AvaDialogRun& run) {
  uint16_t status = RenameSelectedName(kSide, dialog, run);
  if (status == kRenameRefused) renameRejected = true;
  return status;
}

// A click on an item only this dialog has.
int16_t Clicked(int16_t dialog, AvaDialogRun& run, int16_t item, uint16_t& status) {
  switch (item) {
    case kDefinitionFilesButton:
      status = EditFiles(dialog, run);
      return 0;
    case kNamesList:
      TakeSelectedName(kSide, dialog, run);
      if (renameRejected) {
        renameRejected = false;
        status = kKeep;  // the refusal's text stays once
      }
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
      ShowSelectedName(kSide, dialog, run);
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

void Init(int16_t dialog) {
  LayoutAvaDialog(dialog);
  renameRejected = false;
}

const LinkDialogHandlers<AvaDialogRun> kHandlers = {
    .init = &Init,
    .firstLoad = &FirstLoad,
    .reload = &Reload,
    .clicked = &Clicked,
    .changed = &Changed,
    .loadPending = deferredLoadPending,
};

}  // namespace

int16_t AvaLinkDialogCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData) {
  return HandleLinkDialogMessage(kSide, kHandlers, message, dialog, item, userData);
}

bool OpenAvaLinkDialog(UniString& text) {
  const bool chosen = RunLinkDialog<AvaDialogRun>(kDialog, &AvaLinkDialogCallback, text);
  ReleaseItemPopupTable();
  return chosen;
}

}  // namespace mv
