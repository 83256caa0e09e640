#include "ava_rows.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "definition_file_dialog.h"
#include "host/dialogs.h"
#include "link_dialog_blocks.h"
#include "link_dialog_rows.h"
#include "model/item_index.h"
#include "propertyobjects/popup_tables.h"

namespace mv {
namespace {

using namespace ava;

int16_t SelectedRow(int16_t dialog) { return ListGetSelected(dialog, kRowsList, 1); }

// Index into avaLinks.defFiles of the first file of that name, or -1.
int32_t DefinitionFileIndex(const UniString& fileName) {
  const std::vector<AVADefFileRec>& files = avaLinks.defFiles;
  // Names are compared unit by unit, so a difference in case alone is no match.
  for (size_t i = 0; i < files.size(); ++i)
    if (DefinitionFileName(files[i]) == fileName) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

const LinkDialogItems kAvaLinkDialog = {
    .dialog = kDialog,
    .statusItem = kStatusItem,
    .statusList = kStatusList,
    .namesList = kNamesList,
    .nameEdit = kNameEdit,
    .rowsList = kRowsList,
    .rowEditors = {{kFilePopup, 1}, {kText1Popup, 2}, {kText2Popup, 3}, {kTypePopup, 7}, {kFieldPopup, 8}},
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

void LayoutAvaDialog(int16_t dialog) {
  EnableMessage(dialog);
  LayoutNamesList(dialog, kAvaLinkDialog);

  for (int16_t item = kFilePopup; item <= kFieldPopup; ++item) HideItem(dialog, item);
  int32_t w23 = ListGetItemWidth(dialog, kRowsList);
  ItemRect list = GetItemRect(dialog, kRowsList);
  ItemRect r18 = GetItemRect(dialog, kFilePopup), r19 = GetItemRect(dialog, kText1Popup);
  ItemRect r20 = GetItemRect(dialog, kText2Popup), r21 = GetItemRect(dialog, kTypePopup);
  ItemRect r22 = GetItemRect(dialog, kFieldPopup);
  int32_t w18 = r18.right - r18.left, w19 = r19.right - r19.left, w20 = r20.right - r20.left;
  int32_t w21 = r21.right - r21.left, w22 = r22.right - r22.left;
  ListSetItemHeight(dialog, kRowsList, static_cast<int16_t>(r18.bottom - r19.top + 2));

  int32_t d = 18 + w18 + w19 + w20;
  int32_t end7 = d + 113 + w21;
  int32_t end8 = end7 + 4 + w22;
  std::vector<ListTabData> columns = {
      TabColumn(10, 10 + w18, Truncation::kEnd),        TabColumn(14 + w18, 14 + w18 + w19, Truncation::kEnd),
      TabColumn(18 + w18 + w19, d, Truncation::kMiddle),   TabColumn(d + 4, d + 44, Truncation::kEnd),
      TabColumn(d + 48, d + 98, Truncation::kEnd),      TabColumn(d + 102, d + 109, Truncation::kEnd),
      TabColumn(d + 113, end7, Truncation::kEnd),       TabColumn(end7 + 4, end8, Truncation::kMiddle),
      TabColumn(end8 + 4, end8 + 44, Truncation::kEnd),
  };
  // The room left over widens column 8 and its editor, so that the last
  // column ends at the list's usable width.
  int32_t extra = w23 - columns[8].end;
  GrowItem(dialog, kFieldPopup, static_cast<int16_t>(extra), 0);
  int16_t begin8 = columns[7].begin;
  columns[7].end = static_cast<int16_t>(columns[7].end + extra);
  columns[8].begin = static_cast<int16_t>(columns[8].begin + extra);
  columns[8].end = static_cast<int16_t>(columns[8].end + extra);
  ListSetTabData(dialog, kRowsList, columns);

  const int32_t headingBegins[] = {columns[0].begin, columns[6].begin, begin8};
  MoveHeadings(dialog, kFirstHeading, list.left, headingBegins);
  ForgetItemPopupFile();
}

void DrawAvaRow(int16_t dialog, int16_t listRow, const AVARelationRec& row) {
  if (listRow < 1) return;
  const AVAItemRec* found = FindAVAItem(row.fileName, row.itemOccurrence);
  const AVAItemRec none;
  const AVAItemRec& item = found ? *found : none;
  // A found item's file is the one the row names.
  const UniString fileName = found ? row.fileName : UniString();
  const UniString* texts[] = {&fileName, &item.text1, &item.text2, &item.text3, &item.factorText};
  for (int16_t column = 1; column <= 5; ++column)
    ListSetTabItemText(dialog, kRowsList, listRow, column, *texts[column - 1]);
  ListSetTabItemText(dialog, kRowsList, listRow, 6, UniString(u"/"));
  if (row.quantityField >= quantityFields.size()) return;
  const MengenfeldRec& field = quantityFields[row.quantityField];
  ListSetTabItemIcon(dialog, kRowsList, listRow, 7, field.elementIcon);
  ListSetTabItemText(dialog, kRowsList, listRow, 8, field.name);
  ListSetTabItemText(dialog, kRowsList, listRow, 9, field.secondText);
}

void DrawSelectedAvaRow(int16_t dialog, const AvaDialogRun& run) {
  const int16_t listRow = SelectedRow(dialog);
  if (const AVARelationRec* row = WorkingRow(run, listRow)) DrawAvaRow(dialog, listRow, *row);
}

void ShowAvaRowEditors(int16_t dialog, const AvaDialogRun& run) {
  const AVARelationRec* row = AttachEditorsToSelectedRow(kAvaLinkDialog, dialog, run);
  if (!row) return;
  int32_t file = DefinitionFileIndex(row->fileName);
  if (file < 0) return;
  // The pop-ups must hold this file's entries before a position is set in them. Occurrence 4, for
  // example, is entry 5 in both.
  FillItemPopups(dialog, row->fileName);
  SetItemLong(dialog, kFilePopup, file + 1);
  int32_t position = static_cast<int32_t>(row->itemOccurrence) + 1;
  SetItemLong(dialog, kText1Popup, position);
  SetItemLong(dialog, kText2Popup, position);
  ShowQuantityField(row->quantityField, dialog, kTypePopup, kFieldPopup);
}

// Works on a copy and writes it back at the end; a value the editors cannot supply stays as the
// row had it.
void StoreAvaRowEditors(int16_t dialog, AvaDialogRun& run) {
  AVARelationRec* row = WorkingRow(run, SelectedRow(dialog));
  if (!row) return;
  AVARelationRec stored = *row;
  stored.objectName.Clear();
  int32_t file = GetItemLong(dialog, kFilePopup) - 1;
  // Only the second text pop-up is read, so a choice made in the first must be copied across
  // before storing.
  int32_t position = GetItemLong(dialog, kText2Popup);
  // An item pop-up without entries answers 0: the row then keeps its item
  // rather than pointing at occurrence 4294967295 (or at no file).
  if (file >= 0 && static_cast<size_t>(file) < avaLinks.defFiles.size() && position >= 1) {
    stored.fileName = DefinitionFileName(avaLinks.defFiles[static_cast<size_t>(file)]);
    stored.itemOccurrence = static_cast<uint32_t>(position - 1);
  }
  uint32_t field = row->quantityField;
  if (QuantityFieldIndex(static_cast<uint16_t>(GetItemLong(dialog, kTypePopup)), GetItemLong(dialog, kFieldPopup),
                         field))
    stored.quantityField = field;
  *row = std::move(stored);
}

void FillDefinitionFilePopup(int16_t dialog) {
  const std::vector<AVADefFileRec>& files = avaLinks.defFiles;
  IconPopupTable table;
  bool ok = table.Allocate(files.size());
  if (ok) {
    table.Header().entryWidth = 128;
    table.Header().one = 1;
    table.Header().entryCount = static_cast<uint32_t>(files.size());
    // Files that are not loaded stay in the table, greyed, so that entry i + 1 still stands for
    // defFiles[i].
    for (size_t i = 0; i < files.size(); ++i)
      table.SetTextEntry(i, DefinitionFileName(files[i]),
                         files[i].loaded ? MV_ICON_POPUP_FLAGS_TEXT : MV_ICON_POPUP_FLAGS_GREYED,
                         static_cast<uint32_t>(i + 1));
  }
  SetTextPopupTable(dialog, kFilePopup, ok ? &table : nullptr);
}

namespace {

// The table both item pop-ups are filled from, one after the other, and again
// whenever their file changes: the control copies what it is handed, and a
// file's table is large (3,488 bytes an entry), so its memory is faulted in
// once for the dialog rather than twice a fill.
IconPopupTable itemPopupTable;
// The file whose items pop-ups 19 and 20 show.
UniString popupFileName;

}  // namespace

void FillItemPopups(int16_t dialog, const UniString& fileName) {
  if (fileName == popupFileName) return;
  popupFileName = fileName;
  // The text2 table differs from the text1 table in its texts only.
  const bool built1 = BuildAVAItemTable(fileName, ItemText::Text1, itemPopupTable);
  SetTextPopupTable(dialog, kText1Popup, built1 ? &itemPopupTable : nullptr);
  const bool built2 = BuildAVAItemTable(fileName, ItemText::Text2, itemPopupTable, built1);
  SetTextPopupTable(dialog, kText2Popup, built2 ? &itemPopupTable : nullptr);
}

// The table outlives each dialog run, so OpenAvaLinkDialog calls this once the run has ended.
void ReleaseItemPopupTable() { itemPopupTable.Release(); }

void ForgetItemPopupFile() { popupFileName.Clear(); }

bool MakeDefaultAvaRow(AVARelationRec& row) {
  // The file of the item pop-ups, else the first definition file whose first
  // item has a text: a file that gave no item leaves the others to link.
  UniString file;
  if (DefinitionFileIndex(popupFileName) >= 0 && !GetAVAItemText(popupFileName, 0).IsEmpty()) {
    file = popupFileName;
  } else {
    for (const AVADefFileRec& def : avaLinks.defFiles) {
      UniString name = DefinitionFileName(def);
      if (name.IsEmpty() || GetAVAItemText(name, 0).IsEmpty()) continue;
      file = std::move(name);
      break;
    }
  }
  // A row always names a quantity field that exists.
  if (file.IsEmpty() || quantityFields.empty()) return false;
  row = AVARelationRec();
  row.fileName = file;
  row.itemOccurrence = 0;
  row.quantityField = 0;
  return true;
}

uint16_t AvaEditorChanged(int16_t dialog, AvaDialogRun& run, int16_t item) {
  switch (item) {
    case kFilePopup: {
      int32_t file = GetItemLong(dialog, kFilePopup) - 1;
      if (file >= 0 && static_cast<size_t>(file) < avaLinks.defFiles.size())
        FillItemPopups(dialog, DefinitionFileName(avaLinks.defFiles[static_cast<size_t>(file)]));
      SetItemLong(dialog, kText1Popup, 1);
      SetItemLong(dialog, kText2Popup, 1);
      break;
    }
    case kText1Popup:
      SetItemLong(dialog, kText2Popup, GetItemLong(dialog, kText1Popup));
      break;
    case kText2Popup:
      SetItemLong(dialog, kText1Popup, GetItemLong(dialog, kText2Popup));
      break;
    case kTypePopup:
      ElementTypeChosen(dialog, kAvaLinkDialog);
      break;
    case kFieldPopup:
      break;
    default:
      return kClear;
  }
  StoreAvaRowEditors(dialog, run);
  DrawSelectedAvaRow(dialog, run);
  return kClear;
}

}  // namespace mv
