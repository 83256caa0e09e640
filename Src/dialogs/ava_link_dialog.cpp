#include "ava_link_dialog.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "ava_rows.h"
#include "definition_file_dialog.h"
#include "definition_file_readings.h"
#include "files/definition_files.h"
#include "files/list_save.h"
#include "files/relation_lists.h"
#include "files/side_lists.h"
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

// The set pop-up can be changed only while no relation names a set's items;
// a new name needs items to link.
void EnableSetAndNew(int16_t dialog) {
  SetItemEnabled(dialog, kSetPopup, avaLinks.relations.empty());
  SetItemEnabled(dialog, kNewName, !avaLinks.items.empty());
}

// A new row's file fills the item pop-ups.
void RowAdded(int16_t dialog, const AVARelationRec& row) { FillItemPopups(dialog, row.fileName); }

bool FirstLoad(int16_t dialog, AvaDialogRun& run, uint16_t& status);
uint16_t Reload(int16_t dialog, AvaDialogRun& run, const Location& previousFolder);
int16_t Clicked(int16_t dialog, AvaDialogRun& run, int16_t item, uint16_t& status);
uint16_t Changed(int16_t dialog, AvaDialogRun& run, int16_t item);

const LinkDialogSide<AvaDialogRun> kSide = {
    .side = LinkSide::kAVA,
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
    .keptLines = &avaLinks.unmatchedLines,
    .moveKeptLines = &MoveKeptAVALines,
    .init = &LayoutAvaDialog,
    .firstLoad = &FirstLoad,
    .reload = &Reload,
    .clicked = &Clicked,
    .changed = &Changed,
    .showOwnStatus = nullptr,
};

// After the data folder or the definition files changed: the folder's list
// replaces the table (ReadChosenFolderList). A missing list is written new
// from an empty table.
uint16_t Reload(int16_t dialog, AvaDialogRun& run, const Location& previousFolder) {
  TakeSnapshot(kSide, run);
  uint16_t status = kClear;
  SideListRead read = ReadChosenFolderList(kSide, dialog, previousFolder, status);
  switch (read.outcome) {
    case ListOutcome::kRead:
      if (read.unmatched) ResourceAlert(kUnmatchedLinesAlert);
      DisableItem(dialog, kSetPopup);
      // Cancel brings back what this folder holds, never the previous folder's table.
      TakeSnapshot(kSide, run);
      break;
    case ListOutcome::kMissing:
      ShowStatus(dialog, kStatusItem, kStatusList, kNoRelationFile);
      avaLinks.relations.clear();
      avaLinks.unmatchedLines.clear();
      avaLinks.refusedNameLines.clear();
      EnableItem(dialog, kSetPopup);
      // Cancel brings back this folder's empty table, also when the save fails.
      TakeSnapshot(kSide, run);
      // The user learns that the folder held no list, unless the new one
      // could not be written (the save's own text says so).
      status = kKeep;
      if (SaveAndTakeSnapshot(kSide, dialog, run)) status = kNoRelationFile;
      break;
    case ListOutcome::kSetAside:
    case ListOutcome::kRefused:
      break;
  }
  ShowTableUnselected(kSide, dialog, run, status);
  return status;
}

// Whether `now` holds a line that `before` does not (counting repeats).
bool HasNewLine(std::vector<std::string> before, std::vector<std::string> now) {
  std::sort(before.begin(), before.end());
  std::sort(now.begin(), now.end());
  std::vector<std::string> added;
  std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
  return !added.empty();
}

// Every opening reads the definition files again, and they may have changed
// since the last reading (an item inserted, a file re-exported, deleted or
// unreadable). The relations name their items by position, so they go over
// the new reading as the lines a save writes and find their items again;
// lines whose item is gone stay kept lines. Alert 32505 tells of lines that
// lost their item now, and of those the first reading of the list left
// untold; alert 32504 names the files that gave no item, and why.
void ReadDefinitionFilesAgain() {
  const std::vector<std::string> told = avaLinks.unmatchedToTell ? std::vector<std::string>() : avaLinks.unmatchedLines;
  // Without memory for the lines the relations keep the items they point at.
  if (!KeepAVARelationsAsLines()) return;
  ReadAllAVADefinitionFiles();
  TellFilesWithoutItems(avaLinks.defFiles);
  MatchUnmatchedAVALines();
  ForgetDeletionsOfTableNames(avaLinks.relations);
  ForgetItemPopupFile();
  if (HasNewLine(told, avaLinks.unmatchedLines)) ResourceAlert(kUnmatchedLinesAlert);
  avaLinks.unmatchedToTell = false;
}

// The first load of an opening: list-data set, definition files, data
// folder, pop-ups, lists. false when the user gave up on the way.
bool FirstLoad(int16_t dialog, AvaDialogRun& run, uint16_t& status) {
  if (!ChooseSideListDataSet(kSide)) return false;
  while (avaLinks.defFiles.empty())
    if (!EditDefinitionFiles(avaLinks.defFiles)) return false;
  ReadDefinitionFilesAgain();
  if (!avaLinks.dataFolder.IsUsable()) {
    if (!AskForDataFolder(kSide)) return false;
    SideListRead read = ReadSideRelationList(LinkSide::kAVA, RelationListOf(kSide));
    if (read.outcome == ListOutcome::kRead) {
      if (read.unmatched) ResourceAlert(kUnmatchedLinesAlert);
      DisableItem(dialog, kSetPopup);
    }
  }
  TellListReading(kSide, dialog, status);
  StartWithTable(kSide, dialog, run);
  FillDefinitionFilePopup(dialog);
  ShowCurrentName(kSide, dialog, run, status);
  ShowSettingsFitted(dialog, kSide.side, kSide.items, status);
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
  ReadAllAVADefinitionFiles();
  TellFilesWithoutItems(avaLinks.defFiles);
  if (kept) MatchUnmatchedAVALines();
  ForgetDeletionsOfTableNames(avaLinks.relations);
  // The items were read again: the item pop-ups no longer show them.
  ForgetItemPopupFile();
  FillDefinitionFilePopup(dialog);
  uint16_t status = Reload(dialog, run, avaLinks.dataFolder);
  EnableSetAndNew(dialog);
  return status == kClear ? static_cast<uint16_t>(kKeep) : status;
}

// The AVA dialog's status line shows a refused rename's text until the next
// click on the names list, which clears it: its names list is clicked to pick
// a name, as on the cost side, but a refusal must be seen once.
uint16_t Rename(int16_t dialog, AvaDialogRun& run) {
  uint16_t status = RenameSelectedName(kSide, dialog, run);
  if (status == kRenameRefused) run.renameRefused = true;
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
      if (run.renameRefused) {
        run.renameRefused = false;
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
    case kFieldPopup: {
      const uint16_t status = AvaEditorChanged(dialog, run, item);
      CommitRows(kSide, run);
      return status;
    }
    default:
      return kClear;
  }
}


}  // namespace

const LinkDialogSide<AvaDialogRun>& AvaLinkDialogSide() { return kSide; }

int16_t AvaLinkDialogCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData) {
  return GuardedDialogMessage(
      message, [&] { return HandleLinkDialogMessage(kSide, message, dialog, item, userData); });
}

bool OpenAvaLinkDialog(UniString& text) {
  const bool chosen = RunLinkDialog<AvaDialogRun>(kDialog, &AvaLinkDialogCallback, text);
  ReleaseItemPopupTable();
  return chosen;
}

}  // namespace mv
