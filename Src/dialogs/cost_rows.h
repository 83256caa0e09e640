// The rows list of the cost link dialog (list 22) and its row editors: the
// cost entry pop-up 18, the factor field 19, the element type pop-up 20 and
// the quantity field pop-up 21, placed over the selected row's columns 1, 2,
// 5 and 6. Every change in an editor is written into the working row, drawn
// and committed to costLinks.relations at once.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/dialogs.h"
#include "link_dialog_state.h"
#include "model/records.h"

namespace mv {

namespace cost {

using namespace linkdialog;

constexpr int16_t kDialog = 32501;
constexpr int16_t kStatusItem = 3;
constexpr int16_t kSetPopup = 6;
constexpr int16_t kFolderButton = 7;
constexpr int16_t kNameEdit = 10;
constexpr int16_t kNamesList = 11;
constexpr int16_t kNewName = 12;
constexpr int16_t kDeleteName = 13;
constexpr int16_t kSave = 14;
constexpr int16_t kGenerateAll = 15;
constexpr int16_t kRebuild = 16;
constexpr int16_t kEntryPopup = 18;
constexpr int16_t kFactorField = 19;
constexpr int16_t kTypePopup = 20;
constexpr int16_t kFieldPopup = 21;
constexpr int16_t kRowsList = 22;
constexpr int16_t kAddRow = 23;
constexpr int16_t kRemoveRow = 24;
constexpr int16_t kFirstHeading = 25;  // 25 to 28, over columns 1, 2, 5 and 6

constexpr int32_t kStatusList = 32601;

// The status code of this side only (text of string list 32601); the others
// are those of both sides.
constexpr uint16_t kNameDeleted = 2;
// The list-data set offers no cost entry (the set's name and the two group
// prefixes take its "%T").
constexpr uint16_t kNoEntryInSet = 30;
// The rebuild from the property objects could not read them now (the host
// failed to answer): the table is unchanged.
constexpr uint16_t kObjectsNotReadNow = 32;

}  // namespace cost

// One run of dialog 32501.
struct CostDialogRun : LinkDialogRun<CostRelationRec> {
  // The kind-1 entry index of every entry of pop-up 18 in order, -1 for a
  // separator: the pop-up's value v stands for entryAtPosition[v - 1].
  std::vector<int32_t> entryAtPosition;
};

// Names list columns, rows list columns and headings, from the editors' sizes.
void LayoutCostDialog(int16_t dialog);

// Draws `row` into row `listRow` of list 22.
void DrawCostRow(int16_t dialog, int16_t listRow, const CostRelationRec& row);
// Draws the selected row of list 22 from its working row; nothing when none.
void DrawSelectedCostRow(int16_t dialog, const CostDialogRun& run);

// Places the editors over the selected row and sets them from its working
// row; removes them when no row is selected. A row whose cost entry is not
// listed in pop-up 18 leaves the editors as they were.
void ShowCostRowEditors(int16_t dialog, const CostDialogRun& run);
// Writes the editors into the selected working row (the entry the pop-up's
// position was built from); nothing when the pop-up's value names no entry.
void StoreCostRowEditors(int16_t dialog, CostDialogRun& run);

// Refills pop-up 18 with the cost entries of costLinks.listDataSet.
void ResetCostEntryPopup(int16_t dialog, CostDialogRun& run);

// The row a new link starts with: the first listed cost entry, factor 1 and
// the first quantity field. false when the pop-up lists no entry or there is
// no quantity field.
bool MakeDefaultCostRow(CostRelationRec& row);

// The rows of `name` in costLinks.relations, in table order, found by binary
// search in the sorted table.
std::vector<CostRelationRec> CostRowsOf(const UniString& name);

// A change of one of the editors 18 to 21: written into the working row and
// drawn; the dialog commits the rows (CommitRows). Answers the status code it
// leaves.
uint16_t CostEditorChanged(int16_t dialog, CostDialogRun& run, int16_t item);

}  // namespace mv
