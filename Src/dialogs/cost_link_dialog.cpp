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

void DrawRow(int16_t dialog, const CostRelationRec& row) {
  DrawCostRow(dialog, ListGetSelected(dialog, kRowsList, 1), row);
}

const LinkDialogSide<CostDialogRun> kSide = {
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
    .drawRow = &DrawRow,
    .drawSelectedRow = &DrawSelectedCostRow,
    .showRowEditors = &ShowCostRowEditors,
    .enableSetAndNew = &EnableSetPopup,
    .rowAdded = nullptr,
};

// After the data folder changed from `previousFolder`: the new folder's list
// replaces the table. A missing list is written new from an empty table; a
// list that exists but cannot be read is never written over
// (RefuseUnreadableList).
uint16_t ReloadAfterFolderChange(int16_t dialog, CostDialogRun& run, const Location& previousFolder) {
  Location file = RelationListOf(kSide);
  bool exists = file.IsFile();
  if (!exists) {
    costLinks.relations.clear();
    EnableItem(dialog, kSetPopup);
  }
  int32_t setBefore = costLinks.listDataSet;
  TakeSnapshot(kSide, run);
  uint16_t status = kClear;
  if (ReadCostRelationList(file)) {
    SetItemLong(dialog, kSetPopup, costLinks.listDataSet);
    DisableItem(dialog, kSetPopup);
    // Cancel brings back what this folder holds, never the previous folder's table.
    TakeSnapshot(kSide, run);
  } else if (!exists) {
    costLinks.relations = run.state.snapshot;
    SaveAndTakeSnapshot(kSide, dialog, run);
    status = kKeep;
  } else {
    costLinks.relations = run.state.snapshot;
    status = RefuseUnreadableList(kSide, dialog, file, previousFolder, setBefore);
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
    // As after a change of folder: a list there that cannot be read is never
    // written over, and the set chosen stays (RefuseUnreadableList).
    Location file = RelationListOf(kSide);
    bool exists = file.IsFile();
    std::vector<CostRelationRec> before = costLinks.relations;
    int32_t setBefore = costLinks.listDataSet;
    if (ReadCostRelationList(file)) {
      DisableItem(dialog, kSetPopup);
    } else if (exists) {
      costLinks.relations = std::move(before);
      status = RefuseUnreadableList(kSide, dialog, file, Location(), setBefore);
    }
  }
  StartWithTable(kSide, dialog, run);
  ResetCostEntryPopup(dialog, run);
  ShowCurrentName(kSide, dialog, run, status);
  return true;
}

uint16_t RebuildFromPropertyObjects(int16_t dialog, CostDialogRun& run) {
  if (!GoAheadDespiteChanges(run)) return kClear;
  ReadCostRelationsFromObjects();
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
  return HandleLinkDialogMessage(kSide, kHandlers, message, dialog, item, userData);
}

bool OpenCostLinkDialog(UniString& text) {
  return RunLinkDialog<CostDialogRun>(kDialog, &CostLinkDialogCallback, text);
}

}  // namespace mv
