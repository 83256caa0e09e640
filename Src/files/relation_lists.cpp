#include "relation_lists.h"

#include <algorithm>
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

// Reads the lines of an AVA relation list, a batch at a time: a batch is
// parsed, the items its lines name are looked up side by side, then its lines
// are taken in order. A line that finds its item becomes a relation of
// `relations`; one that names its object and quantity field rightly but
// finds no item is kept in `unmatchedLines`; `unmatched` tells whether the
// last of the two kinds was a kept one. With `keepBadLines`, lines that are
// no relation at all are kept too.
class AVALineReader {
 public:
  AVALineReader(std::vector<AVARelationRec>& relations, std::vector<std::string>& unmatchedLines, bool keepBadLines)
      : relations_(relations), unmatchedLines_(unmatchedLines), keepBadLines_(keepBadLines) {}

  void Add(std::string_view line) {
    lines_.push_back(line);
    if (lines_.size() == kBatch) Flush();
  }
  // Takes the lines added so far.
  void Flush() {
    const size_t n = lines_.size();
    read_.assign(n, false);
    pending_.resize(n);
    queries_.clear();
    for (size_t i = 0; i < n; ++i) {
      AVAItemQuery8 query;
      read_[i] = Parse(lines_[i], pending_[i], query);
      if (read_[i]) queries_.push_back(query);
    }
    FindLastAVAItemOccurrences8(queries_);
    for (size_t i = 0, q = 0; i < n; ++i) {
      if (!read_[i]) {
        if (keepBadLines_) unmatchedLines_.emplace_back(lines_[i]);
        continue;
      }
      AVAItemQuery8& query = queries_[q++];
      if (query.found) {
        unmatched = false;
        pending_[i].itemOccurrence = query.occurrence;
        // The file name as the items hold it, shared with them.
        pending_[i].fileName = std::move(query.itemFileName);
        relations_.push_back(std::move(pending_[i]));
      } else {
        unmatched = true;
        // Its item may come back (a definition file not read yet, renamed
        // or removed): the line is kept rather than lost.
        unmatchedLines_.emplace_back(lines_[i]);
      }
    }
    lines_.clear();
  }

  bool unmatched = false;

 private:
  static constexpr size_t kBatch = 1024;

  // The relation but for its item, and the item's query; false for a bad line.
  bool Parse(std::string_view line, AVARelationRec& relation, AVAItemQuery8& query) {
    std::string_view fields[4];
    if (!SplitFields(line, fields)) return false;
    // The lines of one object name usually follow each other: their name is
    // converted and checked once.
    if (!haveName_ || fields[0] != nameBytes_) {
      nameUsable_ = ObjectNameFrom(fields[0], name_);
      nameBytes_.assign(fields[0]);
      haveName_ = true;
    }
    if (!nameUsable_) return false;
    relation.objectName = name_;
    uint32_t number = 0;
    if (!TextToUInt32(fields[1], number) || !FindQuantityField(relation.quantityField, number)) return false;
    query.fileName = fields[3];
    query.displayText = fields[2];
    return true;
  }

  std::vector<AVARelationRec>& relations_;
  std::vector<std::string>& unmatchedLines_;
  bool keepBadLines_;
  std::vector<std::string_view> lines_;
  std::vector<bool> read_;
  std::vector<AVARelationRec> pending_;
  std::vector<AVAItemQuery8> queries_;
  std::string nameBytes_;
  UniString name_;
  bool nameUsable_ = false;
  bool haveName_ = false;
};

// Puts the table into the order of SortAVARelations, faster for a table as a
// list is read: the lines of one object name mostly follow each other, so
// the runs of equal names are put in the order of their names, and only the
// records of each name are sorted among themselves. The order covers every
// field, so the result is the one order. A table in order stays as it is.
void SortReadAVARelations(std::vector<AVARelationRec>& table) {
  if (std::is_sorted(table.begin(), table.end(), AVARelationLess)) return;
  try {
    struct Run {
      size_t begin, end;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < table.size(); ++i) {
      if (i > 0 && table[i].objectName == table[i - 1].objectName)
        runs.back().end = i + 1;
      else
        runs.push_back({i, i + 1});
    }
    std::sort(runs.begin(), runs.end(), [&table](const Run& a, const Run& b) {
      return table[a.begin].objectName.Compare(table[b.begin].objectName, CompareMode::Ordinal) < 0;
    });
    std::vector<AVARelationRec> sorted;
    sorted.reserve(table.size());
    // Nothing below allocates: the table is whole whatever happens above.
    for (size_t r = 0; r < runs.size();) {
      const size_t first = sorted.size();
      const UniString name = table[runs[r].begin].objectName;
      for (; r < runs.size() && table[runs[r].begin].objectName == name; ++r)
        for (size_t i = runs[r].begin; i < runs[r].end; ++i) sorted.push_back(std::move(table[i]));
      std::sort(sorted.begin() + static_cast<std::ptrdiff_t>(first), sorted.end(), AVARelationLess);
    }
    table.swap(sorted);
  } catch (const std::bad_alloc&) {
    SortAVARelations(table);
  }
}

bool ReadAVARelationListUnguarded(const Location& file, bool* unmatched) {
  avaLinks.relations.clear();
  avaLinks.unmatchedLines.clear();
  std::unique_ptr<OpenedList> list = OpenList(file, avaLinks.listDataSet);
  if (!list) return false;

  std::string_view line;
  AVALineReader reader(avaLinks.relations, avaLinks.unmatchedLines, false);
  while (list->lines.Next(line)) reader.Add(line);
  reader.Flush();
  MergeNameSpellings(avaLinks.relations);
  if (unmatched) *unmatched = reader.unmatched;
  return true;
}

// Nothing changes until every line was looked at: memory running out on the
// way leaves the table and the kept lines as they were.
bool MatchUnmatchedAVALinesUnguarded() {
  std::vector<AVARelationRec> matched;
  std::vector<std::string> still;
  // A kept line stays kept until it finds its item, whatever else it lacks now.
  AVALineReader reader(matched, still, true);
  for (const std::string& line : avaLinks.unmatchedLines) reader.Add(line);
  reader.Flush();
  avaLinks.relations.reserve(avaLinks.relations.size() + matched.size());
  for (AVARelationRec& r : matched) avaLinks.relations.push_back(std::move(r));
  // A line found again takes its name's spelling of the table.
  MergeNameSpellings(avaLinks.relations);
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
  MergeNameSpellings(costLinks.relations);
  return true;
}

// The line of an AVA relation in its list (without the line end); false for
// a relation whose quantity field is no row, which the list leaves out.
bool AVARelationLine(const AVARelationRec& r, UniString& line) {
  if (r.quantityField >= quantityFields.size()) return false;
  UniString itemText = GetAVAItemText(r.fileName, r.itemOccurrence);
  // The field number is unsigned 32-bit; std::to_string keeps it so where long has 32 bits.
  std::string number = std::to_string(quantityFields[r.quantityField].number);
  line = UniString::Printf("%T;%s;%T;%T", &r.objectName, number.c_str(), &itemText, &r.fileName);
  return true;
}

bool WriteAVARelationListUnguarded(const Location& file, int32_t listDataSet) {
  UniString text;
  if (!SetName(listDataSet, text)) return false;
  text.Append(kLineEnd);
  UniString line;
  for (const AVARelationRec& r : avaLinks.relations) {
    if (!AVARelationLine(r, line)) continue;
    text.Append(line);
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
  SortReadAVARelations(avaLinks.relations);
  return read;
}

bool MatchUnmatchedAVALines() {
  bool all = false;
  try {
    all = MatchUnmatchedAVALinesUnguarded();
  } catch (const std::bad_alloc&) {
  }
  SortReadAVARelations(avaLinks.relations);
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

bool KeepAVARelationsAsLines() {
  try {
    std::vector<std::string> lines;
    lines.reserve(avaLinks.relations.size() + avaLinks.unmatchedLines.size());
    UniString line;
    // As a save writes them, so that a kept line is written back as it was.
    for (const AVARelationRec& r : avaLinks.relations)
      if (AVARelationLine(r, line)) lines.push_back(line.ToCodePage());
    lines.insert(lines.end(), avaLinks.unmatchedLines.begin(), avaLinks.unmatchedLines.end());
    avaLinks.unmatchedLines.swap(lines);
  } catch (const std::bad_alloc&) {
    return false;
  }
  avaLinks.relations.clear();
  return true;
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
