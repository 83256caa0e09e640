#include "cost_link_dialog.h"

#include "cost_rows.h"
#include "files/list_save.h"
#include "files/relation_lists.h"
#include "host/dialogs.h"
#include "link_dialog_blocks.h"
#include "link_dialog_callback.h"
#include "link_dialog_names.h"
#include "link_dialog_side.h"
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

// The set pop-up can be changed only while no relation names a set's entries.
void EnableSetPopup(int16_t dialog) { SetItemEnabled(dialog, kSetPopup, costLinks.relations.empty()); }

const LinkDialogSide<CostDialogRun> kSide = {
    .side = LinkSide::kCost,
    .items = kCostLinkDialog,
    .table = costLinks.relations,
    .dataFolder = costLinks.dataFolder,
    .listDataSet = costLinks.listDataSet,
    .relationFileItem = kCostRelationFileItem,
    .nameDeleted = kNameDeleted,
    .nameRenamed = kClear,
    .replace = &ReplaceCostRelations,
    .writeList = &SaveCostRelationList,
    .generate = &GenerateCostPropertyObject,
    .makeDefaultRow = &MakeDefaultCostRow,
    .drawRow = &DrawCostRow,
    .drawSelectedRow = &DrawSelectedCostRow,
    .showRowEditors = &ShowCostRowEditors,
    .enableSetAndNew = &EnableSetPopup,
    .rowAdded = nullptr,
    .keptLines = nullptr,
    .moveKeptLines = nullptr,
};

// After the data folder changed from `previousFolder`: the new folder's list
// replaces the table (ReadChosenFolderList). A missing list is written new
// from an empty table.
uint16_t ReloadAfterFolderChange(int16_t dialog, CostDialogRun& run, const Location& previousFolder) {
  TakeSnapshot(kSide, run);
  uint16_t status = kClear;
  switch (ReadChosenFolderList(kSide, dialog, previousFolder, status).outcome) {
    case ListOutcome::kRead:
      DisableItem(dialog, kSetPopup);
      // Cancel brings back what this folder holds, never the previous folder's table.
      TakeSnapshot(kSide, run);
      break;
    case ListOutcome::kMissing:
      costLinks.relations.clear();
      costLinks.refusedNameLines.clear();
      EnableItem(dialog, kSetPopup);
      // Cancel brings back this folder's empty table, also when the save fails.
      TakeSnapshot(kSide, run);
      SaveAndTakeSnapshot(kSide, dialog, run);
      status = kKeep;
      break;
    case ListOutcome::kSetAside:
    case ListOutcome::kRefused:
      break;
  }
  ResetCostEntryPopup(dialog, run);
  ShowTableUnselected(kSide, dialog, run, status);
  return status;
}

// The first load of an opening: list-data set, data folder, pop-ups, lists.
// false when the user gave up on the way.
bool FirstLoad(int16_t dialog, CostDialogRun& run, uint16_t& status) {
  if (!ChooseSideListDataSet(kSide)) return false;
  if (!costLinks.dataFolder.IsUsable()) {
    if (!AskForDataFolder(kSide)) return false;
    if (ReadSideRelationList(LinkSide::kCost, RelationListOf(kSide)).outcome == ListOutcome::kRead)
      DisableItem(dialog, kSetPopup);
  }
  TellListReading(kSide, dialog, status);
  StartWithTable(kSide, dialog, run);
  ResetCostEntryPopup(dialog, run);
  ShowCurrentName(kSide, dialog, run, status);
  ShowSettingsFitted(dialog, kSide.items, status);
  return true;
}

uint16_t RebuildFromPropertyObjects(int16_t dialog, CostDialogRun& run) {
  if (!GoAheadDespiteChanges(run)) return kClear;
  ReadCostRelationsFromObjects();
  ForgetDeletionsOfTableNames(costLinks.relations);
  ResetCostEntryPopup(dialog, run);
  uint16_t status = kClear;
  ShowTableUnselected(kSide, dialog, run, status);
  SetItemLong(dialog, kSetPopup, costLinks.listDataSet);
  return status;
}

// A click on an item only this dialog has.
int16_t Clicked(int16_t dialog, CostDialogRun& run, int16_t item, uint16_t& status) {
  switch (item) {
    case kNamesList:
      TakeSelectedName(kSide, dialog, run);
      status = kKeep;  // a refused rename's text stays
      return 0;
    case kRebuild:
      status = RebuildFromPropertyObjects(dialog, run);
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
      return RenameSelectedName(kSide, dialog, run);
    case kNamesList:
      ShowSelectedName(kSide, dialog, run);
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

const LinkDialogHandlers<CostDialogRun> kHandlers = {
    .init = &LayoutCostDialog,
    .firstLoad = &FirstLoad,
    .reload = &ReloadAfterFolderChange,
    .clicked = &Clicked,
    .changed = &Changed,
    .loadPending = costDeferredLoadPending,
};

}  // namespace

int16_t CostLinkDialogCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData) {
  return GuardedDialogMessage(
      message, [&] { return HandleLinkDialogMessage(kSide, kHandlers, message, dialog, item, userData); });
}

bool OpenCostLinkDialog(UniString& text) {
  return RunLinkDialog<CostDialogRun>(kDialog, &CostLinkDialogCallback, text);
}

}  // namespace mv
