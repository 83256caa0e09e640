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

enum class AVALine { kBad, kUnmatched, kMatched };

// One line of an AVA relation list; `relation` is set when its item was found.
AVALine ReadAVALine(std::string_view line, AVARelationRec& relation) {
  std::string_view fields[4];
  if (!SplitFields(line, fields)) return AVALine::kBad;
  if (!ObjectNameFrom(fields[0], relation.objectName)) return AVALine::kBad;
  uint32_t number = 0;
  if (!TextToUInt32(fields[1], number) || !FindQuantityField(relation.quantityField, number)) return AVALine::kBad;
  relation.fileName = TextFromFile(fields[3]);
  if (!FindLastAVAItemOccurrence(relation.fileName, TextFromFile(fields[2]), relation.itemOccurrence))
    return AVALine::kUnmatched;
  return AVALine::kMatched;
}

bool ReadAVARelationListUnguarded(const Location& file, bool* unmatched) {
  avaLinks.relations.clear();
  avaLinks.unmatchedLines.clear();
  std::unique_ptr<OpenedList> list = OpenList(file, avaLinks.listDataSet);
  if (!list) return false;

  bool flag = false;
  std::string_view line;
  while (list->lines.Next(line)) {
    AVARelationRec relation;
    switch (ReadAVALine(line, relation)) {
      case AVALine::kBad:
        break;
      case AVALine::kUnmatched:
        flag = true;
        // Its item may come back (a definition file not read yet, renamed
        // or removed): the line is kept rather than lost.
        avaLinks.unmatchedLines.emplace_back(line);
        break;
      case AVALine::kMatched:
        flag = false;
        avaLinks.relations.push_back(std::move(relation));
        break;
    }
  }
  if (unmatched) *unmatched = flag;
  return true;
}

// Nothing changes until every line was looked at: memory running out on the
// way leaves the table and the kept lines as they were.
bool MatchUnmatchedAVALinesUnguarded() {
  std::vector<AVARelationRec> matched;
  std::vector<std::string> still;
  for (const std::string& line : avaLinks.unmatchedLines) {
    AVARelationRec relation;
    if (ReadAVALine(line, relation) == AVALine::kMatched) {
      matched.push_back(std::move(relation));
    } else {
      still.push_back(line);
    }
  }
  avaLinks.relations.reserve(avaLinks.relations.size() + matched.size());
  for (AVARelationRec& r : matched) avaLinks.relations.push_back(std::move(r));
  avaLinks.unmatchedLines.swap(still);
  return avaLinks.unmatchedLines.empty();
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
  // The code page maps every byte to its own unit and back, so a kept line
  // is written byte for byte as it was read.
  for (const std::string& line : avaLinks.unmatchedLines) {
    text.Append(TextFromFile(line));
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

bool MatchUnmatchedAVALines() {
  bool all = false;
  try {
    all = MatchUnmatchedAVALinesUnguarded();
  } catch (const std::bad_alloc&) {
  }
  SortAVARelations(avaLinks.relations);
  return all;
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
