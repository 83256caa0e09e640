#include "link_dialog_blocks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/file.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "model/list_data_sets.h"
#include "model/project_settings.h"
#include "model/relations.h"
#include "model/resource_ids.h"

namespace mv {

namespace {

constexpr int32_t kIconPopupStyle = 16;

}  // namespace

void SetItemEnabled(int16_t dialog, int16_t item, bool enabled) {
  if (enabled) {
    EnableItem(dialog, item);
  } else {
    DisableItem(dialog, item);
  }
}

// `chosen` is written only after the dialog was confirmed, so a cancel leaves the caller's
// location as it was.
bool ChooseFolder(const Location* preset, Location& chosen) {
  FolderDialog folderDialog;
  if (preset) folderDialog.SetFolder(*preset);
  if (!folderDialog.Invoke()) return false;
  chosen = folderDialog.GetFolder();
  return true;
}

Location RelationListIn(const Location& folder, int32_t fileItem) {
  std::string name;
  if (!GetResourceString8(kTextListId, fileItem, name, 255)) name.clear();
  Location file = folder;
  // A folder that cannot take the name yields the location "?" instead of an error, so callers get
  // a Location in either case. A string missing from the resources arrives here as an empty name.
  if (!file.AppendToLocal(Name(UniString::FromCodePage(name)))) return Location(UniString(u"?"));
  return file;
}

void ShowStatus(int16_t dialog, int16_t item, int32_t listId, uint16_t code) {
  // This test comes first, so list 0 empties the line even with a code that would otherwise keep
  // the text.
  if (listId == 0 || code == 0) {
    SetItemText(dialog, item, UniString());
    return;
  }
  if (listId < 1 || static_cast<int16_t>(code) < 1) return;
  std::string text;
  if (!GetResourceString8(listId, code, text, 255)) return;
  SetItemText(dialog, item, UniString::FromCodePage(text));
}

bool ShowStatusWithTexts(int16_t dialog, int16_t item, int32_t listId, uint16_t code,
                         std::initializer_list<UniString> parts) {
  std::string format;
  if (!GetResourceString8(listId, code, format, 255)) return false;
  UniString shown;
  size_t from = 0;
  for (const UniString& part : parts) {
    const size_t at = format.find("%T", from);
    if (at == std::string::npos) break;
    shown.Append(UniString::FromCodePage(std::string_view(format).substr(from, at - from))).Append(part);
    from = at + 2;
  }
  shown.Append(UniString::FromCodePage(std::string_view(format).substr(from)));
  SetItemText(dialog, item, shown);
  return true;
}

void ShowUnreadListStatus(int16_t dialog, const LinkDialogItems& items, const ListReadNote& note) {
  UniString why;
  if (!GetResourceString(kReadFailureListId, static_cast<int32_t>(note.why), why)) return;
  // The list's path and the reason take the places of the two "%T" in turn.
  ShowStatusWithTexts(dialog, items.statusItem, items.statusList, linkdialog::kUnreadListRefused,
                      {note.file.FullPath(), why});
}

void ShowSettingsFitted(int16_t dialog, LinkSide side, const LinkDialogItems& items, uint16_t& status) {
  const bool costSide = side == LinkSide::kCost;
  using namespace linkdialog;
  const bool lineFree =
      status == kClear || (status == kKeep && GetItemText(dialog, items.statusItem).IsEmpty());
  if (!lineFree) return;
  SettingsFitted& fitted = settingsFitted;
  const bool folder = costSide ? fitted.costFolder : fitted.avaFolder;
  const bool files = !costSide && fitted.definitionFiles > 0;
  if (!folder && !files) return;
  const uint16_t code = folder && files ? kOwnFolderAndFilesUsed : folder ? kOwnDataFolderUsed : kOwnDefinitionFilesUsed;
  std::string text;
  if (!GetResourceString8(items.statusList, code, text, 255)) return;
  // The folder's path takes the place of "%T"; the text is not a format, so
  // nothing else in it is read as one.
  const size_t at = text.find("%T");
  UniString shown = UniString::FromCodePage(text.substr(0, at));
  if (at != std::string::npos) {
    shown.Append((costSide ? costLinks.dataFolder : avaLinks.dataFolder).FullPath());
    shown.Append(UniString::FromCodePage(text.substr(at + 2)));
  }
  SetItemText(dialog, items.statusItem, shown);
  status = kKeep;
  if (costSide) {
    fitted.costFolder = false;
  } else {
    fitted.avaFolder = false;
    fitted.definitionFiles = 0;
  }
}

void ShowStatusWithCount(int16_t dialog, int16_t item, int32_t listId, uint16_t code, uint16_t countCode,
                         uint32_t count) {
  std::string lead, counted;
  if (code != 0 && !GetResourceString8(listId, code, lead, 255)) lead.clear();
  if (!GetResourceString8(listId, countCode, counted, 255)) counted.clear();
  // The number goes in by replacement, not as a format: a text of the
  // resources is never a template for other arguments.
  if (size_t at = counted.find("%ld"); at != std::string::npos) counted.replace(at, 3, std::to_string(count));
  if (!lead.empty() && !counted.empty()) lead += ' ';
  SetItemText(dialog, item, UniString::FromCodePage(lead + counted));
}

int16_t NameInsertPosition(int16_t dialog, int16_t list, const UniString& name) {
  int16_t count = ListGetItemCount(dialog, list);
  if (name.IsEmpty() || count < 1) return -1;
  // Rows are 1-based. With rows A, C, E and the name D, middle 2 (C) sets low and position to 3,
  // then middle 3 (E) sets high to 2 and leaves position at 3, so D goes before E. For F, row 3
  // compares lower and position becomes 4, past the count of 3, which is answered as -1.
  int low = 1, high = count, position = 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    position = middle;
    // The comparison must stay ordinal like the one in RowsOfName; with another order the search
    // would miss names that are in the list.
    int c = ListGetTabItemText(dialog, list, static_cast<int16_t>(middle), 1).Compare(name, CompareMode::Ordinal);
    if (c < 0) {
      low = middle + 1;
      position = middle + 1;
    } else if (c > 0) {
      high = middle - 1;
    } else {
      break;
    }
  }
  return position > count ? -1 : static_cast<int16_t>(position);
}

int16_t FindNameRow(int16_t dialog, int16_t list, const UniString& name) {
  int16_t row = NameInsertPosition(dialog, list, name);
  if (row == -1) return -1;
  // The search also answers a row when the name is absent, namely the one it would be inserted
  // before, so the text has to be compared.
  return ListGetTabItemText(dialog, list, row, 1) == name ? row : -1;
}

int16_t GetSelectedName(int16_t dialog, int16_t list, UniString& name) {
  int16_t row = ListGetSelected(dialog, list, 1);
  if (row != 0) {
    name = ListGetTabItemText(dialog, list, row, 1);
  } else {
    name.Clear();
  }
  return row;
}

void InsertNameSorted(int16_t dialog, int16_t list, const UniString& name) {
  // The position may be -1 for an append, so the text and the selection use the row number the
  // insertion returns.
  int16_t row = ListInsertItem(dialog, list, NameInsertPosition(dialog, list, name));
  ListSetTabItemText(dialog, list, row, 1, name);
  ListSelectItem(dialog, list, row);
}

ListTabData TabColumn(int32_t begin, int32_t end, Truncation truncation) {
  ListTabData tab{};
  tab.begin = static_cast<int16_t>(begin);
  tab.end = static_cast<int16_t>(end);
  tab.justification = 0;
  tab.truncation = static_cast<uint16_t>(truncation);
  return tab;
}

void LayoutNamesList(int16_t dialog, const LinkDialogItems& items) {
  HideItem(dialog, items.nameEdit);
  ItemRect edit = GetItemRect(dialog, items.nameEdit);
  int32_t width = ListGetItemWidth(dialog, items.namesList);
  ListSetItemHeight(dialog, items.namesList, static_cast<int16_t>(edit.bottom - edit.top + 2));
  ListSetTabData(dialog, items.namesList,
                 {TabColumn(10, width - 20, Truncation::kEnd), TabColumn(width - 16, width - 12, Truncation::kEnd)});
  GrowItem(dialog, items.nameEdit, static_cast<int16_t>(edit.left - edit.right + width - 20), 0);
}

void MoveHeadings(int16_t dialog, int16_t firstHeading, int32_t listLeft, std::span<const int32_t> begins) {
  for (size_t k = 0; k < begins.size(); ++k) {
    int16_t heading = static_cast<int16_t>(firstHeading + k);
    int32_t left = listLeft + begins[k];
    // MoveItem takes a distance, so the heading's present left edge is subtracted. A heading at 60
    // with its target at 70 moves by 10, and a repeated call moves it by 0.
    MoveItem(dialog, heading, static_cast<int16_t>(left - GetItemRect(dialog, heading).left), 0);
  }
}

template <typename Rec>
std::vector<Rec> RowsOfName(const std::vector<Rec>& table, const UniString& name) {
  // Every change of the table keeps it sorted, so the name's rows are one run.
  auto below = [](const Rec& r, const UniString& n) { return r.objectName.Compare(n, CompareMode::Ordinal) < 0; };
  // A name the table lacks gives an iterator at which the run below ends at once, so the result is
  // an empty vector.
  auto first = std::lower_bound(table.begin(), table.end(), name, below);
  auto last = first;
  while (last != table.end() && last->objectName == name) ++last;
  return std::vector<Rec>(first, last);
}

// The template bodies are in this source file, so other files can link only to the record types
// instantiated here. A further record type needs its own line, here and for the two fill functions
// below.
template std::vector<AVARelationRec> RowsOfName<AVARelationRec>(const std::vector<AVARelationRec>&, const UniString&);
template std::vector<CostRelationRec> RowsOfName<CostRelationRec>(const std::vector<CostRelationRec>&,
                                                                  const UniString&);

template <typename Rec>
void FillRowsList(const LinkDialogItems& items, const LinkDialogState<Rec>& state, DrawListRow<Rec> draw) {
  ListDeleteItem(items.dialog, items.rowsList, 0);
  for (const Rec& row : state.rows) {
    const int16_t listRow = ListInsertItem(items.dialog, items.rowsList, -1);
    ListSelectItem(items.dialog, items.rowsList, -1);
    if (draw && listRow >= 1) draw(items.dialog, listRow, row);
  }
}

template <typename Rec>
bool FillNamesList(const LinkDialogItems& items, LinkDialogState<Rec>& state, const std::vector<Rec>& table,
                   DrawListRow<Rec> draw) {
  int16_t dialog = items.dialog;
  ListDeleteItem(dialog, items.rowsList, 0);
  ListDeleteItem(dialog, items.namesList, 0);
  UniString previous;
  int16_t select = 0;
  bool complete = true;
  for (const Rec& r : table) {
    if (r.objectName != previous) {
      // A full list (rows are 16-bit) keeps the names it has.
      int16_t row = ListInsertItem(dialog, items.namesList, -1);
      if (row < 1) {
        complete = false;
        break;
      }
      ListSetTabItemText(dialog, items.namesList, row, 1, r.objectName);
      previous = r.objectName;
    }
    if (select == 0 && r.objectName == state.currentName) select = ListGetItemCount(dialog, items.namesList);
  }
  if (select == 0) return complete;
  ListSelectItem(dialog, items.namesList, select);
  state.rows.clear();
  for (const Rec& r : table)
    if (r.objectName == state.currentName) state.rows.push_back(r);
  FillRowsList(items, state, draw);
  return complete;
}

template void FillRowsList<AVARelationRec>(const LinkDialogItems&, const AvaLinkDialogState&,
                                           DrawListRow<AVARelationRec>);
template void FillRowsList<CostRelationRec>(const LinkDialogItems&, const CostLinkDialogState&,
                                            DrawListRow<CostRelationRec>);
template bool FillNamesList<AVARelationRec>(const LinkDialogItems&, AvaLinkDialogState&,
                                            const std::vector<AVARelationRec>&, DrawListRow<AVARelationRec>);
template bool FillNamesList<CostRelationRec>(const LinkDialogItems&, CostLinkDialogState&,
                                             const std::vector<CostRelationRec>&,
                                             DrawListRow<CostRelationRec>);

void AttachRowEditors(const LinkDialogItems& items, bool on) {
  // Item 0 detaches the editor from its column.
  for (const RowEditor& e : items.rowEditors)
    ListSetItemOnTabField(items.dialog, items.rowsList, e.column, on ? e.item : 0);
}

void PlaceNameEditField(const LinkDialogItems& items, const UniString& name) {
  if (name.IsEmpty()) {
    ListSetItemOnTabField(items.dialog, items.namesList, 1, 0);
    return;
  }
  ListSetItemOnTabField(items.dialog, items.namesList, 1, items.nameEdit);
  SetItemText(items.dialog, items.nameEdit, name);
}

void FillListDataSetPopup(int16_t dialog, int16_t item) {
  int32_t next = 1;
  ForEachListDataSet([&](const MvListDataSetRecord& set) {
    // Sets the host could not return keep their entry number with a placeholder.
    for (; next < set.setIndex; ++next) {
      PopupInsertItem(dialog, item, -1);
      PopupSetItemText(dialog, item, -1, UniString::Printf("(%ld)", static_cast<long>(next)));
    }
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // not read past its end.
    std::string name(set.name, strnlen(set.name, sizeof set.name));
    PopupInsertItem(dialog, item, -1);
    PopupSetItemText(dialog, item, -1, UniString::FromCodePage(name));
    next = set.setIndex + 1;
  });
}

void SetIconPopupTable(int16_t dialog, int16_t item, const IconPopupTable* table) {
  IconPopupSetData(dialog, item, table);
}

void SetTextPopupTable(int16_t dialog, int16_t item, const IconPopupTable* table) {
  SetIconPopupTable(dialog, item, table);
  IconPopupSetType(dialog, item, MV_ICON_POPUP_TYPE_TEXT);
  IconPopupSetStyle(dialog, item, kIconPopupStyle);
}

void FillElementTypePopup(int16_t dialog, int16_t item) {
  IconPopupTable table;
  // One entry per quantity field is the upper limit; entryCount is later set to the number really
  // filled.
  bool ok = table.Allocate(quantityFields.size());
  if (ok) {
    size_t added = 0;
    int32_t previous = -1;
    for (const MengenfeldRec& f : quantityFields) {
      // Only neighbours are compared, so a type whose fields were not adjacent in quantityFields
      // would be listed more than once.
      if (f.elementIcon == previous) continue;
      table.SetIconEntry(added++, f.elementIcon, f.elementIcon);
      previous = f.elementIcon;
    }
    table.Header().entryWidth = 40;
    table.Header().one = 1;
    table.Header().entryCount = static_cast<uint32_t>(added);
  }
  SetIconPopupTable(dialog, item, ok ? &table : nullptr);
  IconPopupSetType(dialog, item, MV_ICON_POPUP_TYPE_ICONS);
  IconPopupSetStyle(dialog, item, kIconPopupStyle);
}

void FillQuantityFieldPopup(int16_t dialog, int16_t item, uint16_t elementType) {
  IconPopupTable table;
  bool ok = table.Allocate(quantityFields.size());
  if (ok) {
    size_t added = 0;
    for (const MengenfeldRec& f : quantityFields) {
      if (f.elementIcon != elementType) continue;
      // The entry's value is its 1-based position within the type, the number QuantityFieldIndex
      // turns back into a table index.
      table.SetTextEntry(added, f.name, MV_ICON_POPUP_FLAGS_TEXT, static_cast<uint32_t>(added + 1));
      ++added;
    }
    table.Header().entryWidth = 128;
    table.Header().one = 1;
    table.Header().entryCount = static_cast<uint32_t>(added);
  }
  SetTextPopupTable(dialog, item, ok ? &table : nullptr);
}

void ShowQuantityField(uint32_t fieldIndex, int16_t dialog, int16_t typeItem, int16_t fieldItem) {
  if (fieldIndex >= quantityFields.size()) return;
  uint16_t type = quantityFields[fieldIndex].elementIcon;
  // The field pop-up is refilled only when the type differs; otherwise it is taken to list this
  // type's fields already.
  if (GetItemLong(dialog, typeItem) != type) {
    SetItemLong(dialog, typeItem, type);
    FillQuantityFieldPopup(dialog, fieldItem, type);
  }
  int32_t before = 0;
  // Counts the fields of the same type directly before this one. With types 5, 5, 7, 7, 7 and
  // index 4 that is 2, so position 3 is selected. This agrees with the pop-up only while a type's
  // fields are adjacent.
  for (uint32_t i = fieldIndex; i > 0 && quantityFields[i - 1].elementIcon == type; --i) ++before;
  SetItemLong(dialog, fieldItem, before + 1);
}

void ElementTypeChosen(int16_t dialog, const LinkDialogItems& items) {
  // The type pop-up's value is the elementIcon number itself, not a position, so it can be used
  // directly as the filter.
  FillQuantityFieldPopup(dialog, items.fieldPopup, static_cast<uint16_t>(GetItemLong(dialog, items.typePopup)));
  SetItemLong(dialog, items.fieldPopup, 1);
}

bool QuantityFieldIndex(uint16_t elementType, int32_t position, uint32_t& index) {
  // The position counts the rows of the type as the field pop-up lists them;
  // a position outside them names no field of the type.
  if (position < 1) return false;
  int32_t seen = 0;
  for (size_t i = 0; i < quantityFields.size(); ++i) {
    // The short circuit makes `seen` count only fields of the wanted type. With types 5, 5, 7, 7,
    // 7, type 7 and position 3, it reaches 3 at index 4, the reverse of ShowQuantityField.
    if (quantityFields[i].elementIcon != elementType || ++seen != position) continue;
    index = static_cast<uint32_t>(i);
    return true;
  }
  return false;
}

}  // namespace mv
