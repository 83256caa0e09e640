/*
 * Lays out and draws the rows list of the cost links and moves values between the selected row's
 * editors and its working row. ResetCostEntryPopup fills the entry pop-up together with
 * run.entryAtPosition, and showing and storing a row both translate through that map, so it must
 * run before them and again after the list-data set changes. An edit goes from the editors into
 * the working row and from there to the list; the table in costLinks is not written here.
 */
#include "cost_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "host/host_calls.h"
#include "link_dialog_blocks.h"
#include "link_dialog_rows.h"
#include "model/resource_texts.h"
#include "propertyobjects/list_data_entries.h"
#include "propertyobjects/popup_tables.h"

namespace mv {
namespace {

using namespace cost;

// The text of a row whose cost entry the host cannot give.
const UniString kUnreadable(u"###");

int16_t SelectedRow(int16_t dialog) { return ListGetSelected(dialog, kRowsList, 1); }

}  // namespace

// Each rowEditors pair is an editor item and the list column it lies over, so the numbers must
// agree with the columns LayoutCostDialog builds.
const LinkDialogItems kCostLinkDialog = {
    .dialog = kDialog,
    .statusItem = kStatusItem,
    .statusList = kStatusList,
    .namesList = kNamesList,
    .nameEdit = kNameEdit,
    .rowsList = kRowsList,
    .rowEditors = {{kEntryPopup, 1}, {kFactorField, 2}, {kTypePopup, 5}, {kFieldPopup, 6}},
    .setPopup = kSetPopup,
    .typePopup = kTypePopup,
    .fieldPopup = kFieldPopup,
    .folderButton = kFolderButton,
    .newName = kNewName,
    .deleteName = kDeleteName,
    .save = kSave,
    .generateAll = kGenerateAll,
    .addRow = kAddRow,
    .removeRow = kRemoveRow,
};

void LayoutCostDialog(int16_t dialog) {
  EnableMessage(dialog);
  LayoutNamesList(dialog, kCostLinkDialog);

  // Relies on the four editors having consecutive item numbers, 18 to 21.
  for (int16_t item = kEntryPopup; item <= kFieldPopup; ++item) HideItem(dialog, item);
  ItemRect list = GetItemRect(dialog, kRowsList);
  ItemRect r18 = GetItemRect(dialog, kEntryPopup), r19 = GetItemRect(dialog, kFactorField);
  ItemRect r20 = GetItemRect(dialog, kTypePopup), r21 = GetItemRect(dialog, kFieldPopup);
  int32_t w18 = r18.right - r18.left, w19 = r19.right - r19.left;
  int32_t w20 = r20.right - r20.left, w21 = r21.right - r21.left;
  // The row height comes from two different editors, so moving either one in the dialog resource
  // changes it.
  ListSetItemHeight(dialog, kRowsList, static_cast<int16_t>(r18.bottom - r20.top + 2));

  // m is the right end of column 2, and neighbouring columns stand 4 apart. With widths 100, 50,
  // 40 and 80, m is 164, column 5 runs from 223 to 263 (end5) and column 6 from 267 to 347 (end6).
  int32_t m = 14 + w18 + w19;
  int32_t end5 = m + 59 + w20;
  int32_t end6 = end5 + 4 + w21;
  std::vector<ListTabData> columns = {
      TabColumn(10, 10 + w18, Truncation::kMiddle),        TabColumn(14 + w18, m, Truncation::kEnd),  TabColumn(m + 4, m + 44, Truncation::kEnd),
      TabColumn(m + 48, m + 55, Truncation::kEnd),      TabColumn(m + 59, end5, Truncation::kEnd), TabColumn(end5 + 4, end6, Truncation::kMiddle),
      TabColumn(end6 + 4, end6 + 44, Truncation::kEnd),
  };
  ListSetTabData(dialog, kRowsList, columns);

  // The indices count from 0: columns 3, 4 and 7 have no heading.
  const int32_t headingBegins[] = {columns[0].begin, columns[1].begin, columns[4].begin, columns[5].begin};
  MoveHeadings(dialog, kFirstHeading, list.left, headingBegins);
}

void DrawCostRow(int16_t dialog, int16_t listRow, const CostRelationRec& row) {
  if (listRow < 1) return;
  int32_t set = costLinks.listDataSet;
  MvListDataEntryRecord entry;
  // An unreadable entry marks only columns 1 and 3; the factor and the quantity field are still
  // drawn.
  if (ReadListDataEntry(kCostEntryKind, set, row.costEntry, entry)) {
    ListSetTabItemText(dialog, kRowsList, listRow, 1, EntryLabel(entry));
    ListSetTabItemText(dialog, kRowsList, listRow, 3, UnitLabelOf(set, row.costEntry));
  } else {
    ListSetTabItemText(dialog, kRowsList, listRow, 1, kUnreadable);
    ListSetTabItemText(dialog, kRowsList, listRow, 3, kUnreadable);
  }
  // The row shows the factor in the resources' language; the relation list
  // and the script keep writing it with a point.
  UniString factor = UniString::Printf("%.2f", row.factor);
  // Only the drawn text is rounded and changed: with a comma as mark, 1.234 shows as 1,23 while
  // the row keeps 1.234.
  if (resourceTexts.decimalMark != u'.') factor.ReplaceFirst(u'.', resourceTexts.decimalMark);
  ListSetTabItemText(dialog, kRowsList, listRow, 2, factor);
  ListSetTabItemText(dialog, kRowsList, listRow, 4, UniString(u"/"));
  // An index past the table must not be read; columns 5 to 7 then keep what they showed.
  if (row.quantityField >= quantityFields.size()) return;
  const MengenfeldRec& field = quantityFields[row.quantityField];
  ListSetTabItemIcon(dialog, kRowsList, listRow, 5, field.elementIcon);
  ListSetTabItemText(dialog, kRowsList, listRow, 6, field.name);
  ListSetTabItemText(dialog, kRowsList, listRow, 7, field.secondText);
}

void DrawSelectedCostRow(int16_t dialog, const CostDialogRun& run) {
  int16_t listRow = SelectedRow(dialog);
  if (const CostRelationRec* row = WorkingRow(run, listRow)) DrawCostRow(dialog, listRow, *row);
}

// Every check comes before the first value is set, so the editors never show a mix of two rows.
void ShowCostRowEditors(int16_t dialog, const CostDialogRun& run) {
  const CostRelationRec* row = AttachEditorsToSelectedRow(kCostLinkDialog, dialog, run);
  if (!row) return;
  MvListDataEntryRecord entry;
  if (!ReadListDataEntry(kCostEntryKind, costLinks.listDataSet, row->costEntry, entry)) return;
  const std::vector<int32_t>& entries = run.entryAtPosition;
  auto at = std::find(entries.begin(), entries.end(), row->costEntry);
  if (at == entries.end()) return;
  // Pop-up values count from 1: an entry found at index 2 gives the value 3.
  SetItemLong(dialog, kEntryPopup, static_cast<int32_t>(at - entries.begin()) + 1);
  SetItemDouble(dialog, kFactorField, row->factor);
  ShowQuantityField(row->quantityField, dialog, kTypePopup, kFieldPopup);
}

void StoreCostRowEditors(int16_t dialog, CostDialogRun& run) {
  CostRelationRec* row = WorkingRow(run, SelectedRow(dialog));
  if (!row) return;
  int32_t position = GetItemLong(dialog, kEntryPopup);
  MvIconPopupEntry shown;
  // The position must exist both in the pop-up and in entryAtPosition before it is used as an
  // index.
  if (position < 1 || !IconPopupGetEntry(dialog, kEntryPopup, static_cast<size_t>(position) - 1, shown)) return;
  if (static_cast<size_t>(position) > run.entryAtPosition.size()) return;
  int32_t entryIndex = run.entryAtPosition[static_cast<size_t>(position) - 1];
  MvListDataEntryRecord entry;
  // A separator is held as -1 and is no entry, so choosing one leaves the row unchanged.
  if (entryIndex < 0 || !ReadListDataEntry(kCostEntryKind, costLinks.listDataSet, entryIndex, entry)) return;

  // Built apart and moved in whole at the end; a field not set here gets its default value.
  CostRelationRec stored;
  stored.costEntry = entryIndex;
  stored.factor = GetItemDouble(dialog, kFactorField);
  // Starts as the row's present field, which also stays when type and field pop-up give no index.
  uint32_t field = row->quantityField;
  stored.quantityField = QuantityFieldIndex(static_cast<uint16_t>(GetItemLong(dialog, kTypePopup)),
                                            GetItemLong(dialog, kFieldPopup), field)
                             ? field
                             : row->quantityField;
  *row = std::move(stored);
}

void ResetCostEntryPopup(int16_t dialog, CostDialogRun& run) {
  // Reset before the build so that nothing of the previous set remains; while it is -1,
  // MakeDefaultCostRow refuses to make a row.
  costLinks.firstListedEntry = -1;
  currentGroupText.clear();
  std::optional<IconPopupTable> table = BuildCostEntryTable(costLinks.listDataSet, &run.entryAtPosition);
  // With an empty map StoreCostRowEditors rejects every position, so old positions cannot reach a
  // row.
  if (!table) run.entryAtPosition.clear();
  SetTextPopupTable(dialog, kEntryPopup, table ? &*table : nullptr);
}

// On false, `row` is left untouched.
bool MakeDefaultCostRow(CostRelationRec& row) {
  if (costLinks.firstListedEntry < 0 || quantityFields.empty()) return false;
  row = CostRelationRec();
  row.costEntry = costLinks.firstListedEntry;
  row.quantityField = 0;
  row.factor = 1.0;
  return true;
}

std::vector<CostRelationRec> CostRowsOf(const UniString& name) { return RowsOfName(costLinks.relations, name); }

uint16_t CostEditorChanged(int16_t dialog, CostDialogRun& run, int16_t item) {
  // The type is handled first because the store reads the type and field pop-ups as a pair;
  // drawing comes last because it reads the stored row.
  if (item == kTypePopup) ElementTypeChosen(dialog, kCostLinkDialog);
  StoreCostRowEditors(dialog, run);
  DrawSelectedCostRow(dialog, run);
  return kClear;
}

}  // namespace mv
