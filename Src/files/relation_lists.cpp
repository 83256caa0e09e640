#include "relation_lists.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "codepage_text.h"
#include "host/host_calls.h"
#include "base/number.h"
#include "model/item_index.h"
#include "model/list_data_sets.h"
#include "model/object_names.h"
#include "model/records.h"
#include "model/relations.h"
#include "text_file.h"
#include "text_lines.h"

namespace mv {
namespace {

constexpr char kFieldSeparator = ';';

// Splits at the first three ';'; false for fewer.
bool SplitFields(std::string_view line, std::string_view (&fields)[4]) {
  for (int k = 0; k < 3; ++k) {
    size_t sep = line.find(kFieldSeparator);
    if (sep == std::string_view::npos) return false;
    fields[k] = line.substr(0, sep);
    line.remove_prefix(sep + 1);
  }
  fields[3] = line;
  return true;
}

// An opened list, positioned after its set name line.
struct OpenedList {
  explicit OpenedList(TextBuffer text) : buffer(std::move(text)), lines(buffer) {}
  TextBuffer buffer;
  LineCursor lines;
};

// Reads the list and finds the set named by line 1. Null when reading cannot
// go on; a missing set sets the side's set index to 1.
std::unique_ptr<OpenedList> OpenList(const Location& file, int32_t& listDataSet) {
  std::optional<TextBuffer> buffer = ReadWholeFile(file);
  if (!buffer) return nullptr;
  auto list = std::make_unique<OpenedList>(std::move(*buffer));
  std::string_view setName;
  list->lines.Next(setName);
  listDataSet = FindListDataSet(std::string(setName));
  if (listDataSet == -1) {
    listDataSet = 1;
    return nullptr;
  }
  return list;
}

bool ObjectNameFrom(std::string_view field, UniString& name) {
  name = TextFromFile(field);
  return IsUsableObjectName(name);
}

// The set's name as the host gives it; false when the host cannot return it.
bool SetName(int32_t listDataSet, UniString& name) {
  MvListDataSetRecord record{};
  record.setIndex = listDataSet;
  if (GetListDataSet(record) != 0) return false;
  name = UniString::FromCodePage(std::string_view(record.name, strnlen(record.name, sizeof record.name)));
  return true;
}

const UniString kLineEnd(u"\r\n");

bool ReadAVARelationListUnguarded(const Location& file, bool* unmatched) {
  avaLinks.relations.clear();
  std::unique_ptr<OpenedList> list = OpenList(file, avaLinks.listDataSet);
  if (!list) return false;

  bool flag = false;
  std::string_view line;
  std::string_view fields[4];
  while (list->lines.Next(line)) {
    if (!SplitFields(line, fields)) continue;
    AVARelationRec relation;
    if (!ObjectNameFrom(fields[0], relation.objectName)) continue;
    uint32_t number = 0;
    if (!TextToUInt32(fields[1], number) || !FindQuantityField(relation.quantityField, number)) continue;
    flag = true;
    relation.fileName = TextFromFile(fields[3]);
    if (!FindLastAVAItemOccurrence(relation.fileName, TextFromFile(fields[2]), relation.itemOccurrence)) continue;
    flag = false;
    avaLinks.relations.push_back(std::move(relation));
  }
  if (unmatched) *unmatched = flag;
  return true;
}

bool ReadCostRelationListUnguarded(const Location& file) {
  costLinks.relations.clear();
  std::unique_ptr<OpenedList> list = OpenList(file, costLinks.listDataSet);
  if (!list) return false;

  std::string_view line;
  std::string_view fields[4];
  while (list->lines.Next(line)) {
    if (!SplitFields(line, fields)) continue;
    CostRelationRec relation;
    uint32_t number = 0;
    if (!TextToInt32(fields[1], relation.costEntry) || !TextToUInt32(fields[2], number) ||
        !TextToDouble(fields[3], relation.factor) || !std::isfinite(relation.factor) ||
        !FindQuantityField(relation.quantityField, number))
      continue;
    if (!ObjectNameFrom(fields[0], relation.objectName)) continue;
    costLinks.relations.push_back(std::move(relation));
  }
  return true;
}

bool WriteAVARelationListUnguarded(const Location& file, int32_t listDataSet) {
  UniString text;
  if (!SetName(listDataSet, text)) return false;
  text.Append(kLineEnd);
  for (const AVARelationRec& r : avaLinks.relations) {
    if (r.quantityField >= quantityFields.size()) continue;
    UniString itemText = GetAVAItemText(r.fileName, r.itemOccurrence);
    // The field number is unsigned 32-bit; std::to_string keeps it so where long has 32 bits.
    std::string number = std::to_string(quantityFields[r.quantityField].number);
    text.Append(UniString::Printf("%T;%s;%T;%T", &r.objectName, number.c_str(), &itemText, &r.fileName));
    text.Append(kLineEnd);
  }
  return WriteTextFile(file, text);
}

bool WriteCostRelationListUnguarded(const Location& file, int32_t listDataSet) {
  UniString text;
  if (!SetName(listDataSet, text)) return false;
  text.Append(kLineEnd);
  for (const CostRelationRec& r : costLinks.relations) {
    if (r.quantityField >= quantityFields.size()) continue;
    std::string number = std::to_string(quantityFields[r.quantityField].number);
    text.Append(UniString::Printf("%T;%ld;%s;%.2f", &r.objectName, static_cast<long>(r.costEntry), number.c_str(),
                                  r.factor));
    text.Append(kLineEnd);
  }
  return WriteTextFile(file, text);
}

}  // namespace

// Out of memory ends an operation with false; a table being read keeps the
// relations read so far. Lines come in any order: the table read is left in
// the table's own order (sorting moves records and allocates nothing).
bool ReadAVARelationList(const Location& file, bool* unmatched) {
  bool read = false;
  try {
    read = ReadAVARelationListUnguarded(file, unmatched);
  } catch (const std::bad_alloc&) {
  }
  SortAVARelations(avaLinks.relations);
  return read;
}

bool ReadCostRelationList(const Location& file) {
  bool read = false;
  try {
    read = ReadCostRelationListUnguarded(file);
  } catch (const std::bad_alloc&) {
  }
  SortCostRelations(costLinks.relations);
  return read;
}

bool WriteAVARelationList(const Location& file, int32_t listDataSet) {
  try {
    return WriteAVARelationListUnguarded(file, listDataSet);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool WriteCostRelationList(const Location& file, int32_t listDataSet) {
  try {
    return WriteCostRelationListUnguarded(file, listDataSet);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace mv
