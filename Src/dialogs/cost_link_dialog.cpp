#include "cost_link_dialog.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "cost_rows.h"
#include "files/list_save.h"
#include "files/relation_lists.h"
#include "host/dialogs.h"
#include "host/host_calls.h"
#include "link_dialog_blocks.h"
#include "link_dialog_callback.h"
#include "link_dialog_names.h"
#include "link_dialog_side.h"
#include "model/records.h"
#include "model/relations.h"
#include "model/resource_ids.h"
#include "model/resource_texts.h"
#include "propertyobjects/property_objects.h"
#include "propertyobjects/script_reader.h"

namespace mv {
namespace {

using namespace cost;

// The set pop-up can be changed only while no relation names a set's entries.
void EnableSetPopup(int16_t dialog) { SetItemEnabled(dialog, kSetPopup, costLinks.relations.empty()); }

bool FirstLoad(int16_t dialog, CostDialogRun& run, uint16_t& status);
bool ShowOwnStatus(int16_t dialog, uint16_t status);
uint16_t Reload(int16_t dialog, CostDialogRun& run, const Location& previousFolder);
int16_t Clicked(int16_t dialog, CostDialogRun& run, int16_t item, uint16_t& status);
uint16_t Changed(int16_t dialog, CostDialogRun& run, int16_t item);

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
    .init = &LayoutCostDialog,
    .firstLoad = &FirstLoad,
    .reload = &Reload,
    .clicked = &Clicked,
    .changed = &Changed,
    .showOwnStatus = &ShowOwnStatus,
};

// When the set's entry pop-up lists nothing, the status line names the set
// and says which entries are offered, so that the user knows what to add to
// it; answers whether it did.
bool ShowNoEntryInSet(int16_t dialog) {
  if (costLinks.firstListedEntry >= 0) return false;
  MvListDataSetRecord record{};
  record.setIndex = costLinks.listDataSet;
  UniString setName;
  if (GetListDataSet(record) == 0)
    setName = UniString::FromCodePage(std::string_view(record.name, strnlen(record.name, sizeof record.name)));
  return ShowStatusWithTexts(dialog, kStatusItem, kStatusList, kNoEntryInSet,
                             {setName, UniString::FromCodePage(resourceTexts.groupPrefix1),
                              UniString::FromCodePage(resourceTexts.groupPrefix2)});
}

// No row and no new name for want of a cost entry: the set is named.
bool ShowOwnStatus(int16_t dialog, uint16_t status) { return status == kNoDefaultRow && ShowNoEntryInSet(dialog); }

// After the data folder changed from `previousFolder`: the new folder's list
// replaces the table (ReadChosenFolderList). A missing list is written new
// from an empty table.
uint16_t Reload(int16_t dialog, CostDialogRun& run, const Location& previousFolder) {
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
  ShowSettingsFitted(dialog, kSide.side, kSide.items, status);
  // Only over a line the first load left empty.
  if ((status == kClear || (status == kKeep && GetItemText(dialog, kStatusItem).IsEmpty())) &&
      ShowNoEntryInSet(dialog))
    status = kKeep;
  return true;
}

// Remakes the table from the property objects of the data folder. A host
// that failed to answer on the way leaves the table short of what the objects
// hold, and a save would drop those links: the table stays as it was then.
uint16_t RebuildFromPropertyObjects(int16_t dialog, CostDialogRun& run) {
  if (!GoAheadDespiteChanges(run)) return kClear;
  std::vector<CostRelationRec> before = costLinks.relations;
  const int32_t setBefore = costLinks.listDataSet;
  if (!ReadCostRelationsFromObjects()) {
    costLinks.relations.swap(before);
    costLinks.listDataSet = setBefore;
    return kObjectsNotReadNow;
  }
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
      // A refused rename's text stays for as long as the user clicks on the
      // names list: the cost dialog's names list is clicked again to go on
      // editing the name, where the AVA dialog clears the text after once.
      status = kKeep;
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
      return ShowNoEntryInSet(dialog) ? kKeep : kClear;
    case kNameEdit:
      return RenameSelectedName(kSide, dialog, run);
    case kNamesList:
      ShowSelectedName(kSide, dialog, run);
      return kKeep;
    case kEntryPopup:
    case kFactorField:
    case kTypePopup:
    case kFieldPopup: {
      const uint16_t status = CostEditorChanged(dialog, run, item);
      CommitRows(kSide, run);
      return status;
    }
    default:
      return kClear;
  }
}

}  // namespace

int16_t CostLinkDialogCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData) {
  return GuardedDialogMessage(
      message, [&] { return HandleLinkDialogMessage(kSide, message, dialog, item, userData); });
}

bool OpenCostLinkDialog(UniString& text) {
  return RunLinkDialog<CostDialogRun>(kDialog, &CostLinkDialogCallback, text);
}

}  // namespace mv
