#include "relation_lists.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <system_error>

#include "base/codepage.h"
#include "base/file.h"
#include "base/memory_blocks.h"
#include "base/number.h"
#include "base/utf8.h"
#include "codepage_text.h"
#include "host/host_calls.h"
#include "model/item_index.h"
#include "model/list_data_sets.h"
#include "model/object_names.h"
#include "model/records.h"
#include "model/relations.h"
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

// Finds the set named by line 1 of a list's bytes, into `set`. A host that
// fails to answer says nothing of the list: it cannot be read now.
ListReadFailure OpenListText(TextBuffer buffer, std::unique_ptr<OpenedList>& list, int32_t& set) {
  list = std::make_unique<OpenedList>(std::move(buffer));
  std::string_view setName;
  list->lines.Next(setName);
  const ListDataSetLookup lookup = LookUpListDataSet(std::string(setName));
  set = lookup.index;
  if (lookup.hostFailed) return ListReadFailure::kSetNotLookedUp;
  return lookup.Found() ? ListReadFailure::kNone : ListReadFailure::kNotARelationList;
}

// Reads the list and opens it as OpenListText does; `seen` gets the bytes
// read, before they are cut into lines, for the side's baseline. The side's
// baseline changes only where what this session saw of the file changes
// without its table: a list not there leaves no baseline, and one whose set
// is not found (set aside, or refused: never written over as it stands) is
// the baseline a save compares with. Everything else waits for the table.
ListReadFailure OpenList(const Location& file, std::unique_ptr<OpenedList>& list, int32_t& set, std::string& seen,
                         RelationListBaseline& baseline) {
  if (!file.IsFile()) {
    baseline = RelationListBaseline();
    return ListReadFailure::kNotFound;
  }
  bool heldOpen = false;
  std::optional<TextBuffer> buffer = ReadWholeFile(file, &heldOpen);
  if (!buffer) return heldOpen ? ListReadFailure::kHeldOpen : ListReadFailure::kCannotOpen;
  seen.assign(buffer->View());
  const ListReadFailure failure = OpenListText(std::move(*buffer), list, set);
  if (failure == ListReadFailure::kNotARelationList) {
    baseline.file = file;
    baseline.bytes.swap(seen);
  }
  return failure;
}

// A copy of `bytes` that can be cut into lines in place.
std::optional<TextBuffer> CopyOfText(std::string_view bytes) {
  ByteBlock block = AllocateByteBlock(bytes.size() + 1);
  if (!block) return std::nullopt;
  std::memcpy(block.get(), bytes.data(), bytes.size());
  block[bytes.size()] = '\0';
  return TextBuffer(std::move(block), bytes.size());
}

bool ObjectNameFrom(std::string_view field, UniString& name) {
  name = TextFromFile(field);
  return IsUsableObjectName(name);
}

// A list written while a UTF-8 definition file was read as 8-bit text holds
// its texts' UTF-8 bytes. A line that finds no item by its text looks again
// for the text those bytes mean, where the host's code can hold it (as the
// list, once written again, holds it).
void FindAgainAsUtf8(std::span<AVAItemQuery8> queries) {
  std::vector<std::string> texts;
  std::vector<size_t> which;
  std::u16string units;
  for (size_t i = 0; i < queries.size(); ++i) {
    if (queries[i].found || !IsNonAsciiUtf8(queries[i].displayText)) continue;
    units.resize(queries[i].displayText.size());
    units.resize(Utf8ToUnits(queries[i].displayText, units.data()));
    if (!IsCodePageText(units)) continue;
    texts.push_back(Utf16ToCodePage(units));
    which.push_back(i);
  }
  if (which.empty()) return;
  std::vector<AVAItemQuery8> again;
  again.reserve(which.size());
  for (size_t k = 0; k < which.size(); ++k) again.emplace_back(queries[which[k]].fileName, texts[k]);
  FindLastAVAItemOccurrences8(again);
  for (size_t k = 0; k < which.size(); ++k) {
    if (!again[k].found) continue;
    AVAItemQuery8& query = queries[which[k]];
    query.found = true;
    query.occurrence = again[k].occurrence;
    query.itemFileName = std::move(again[k].itemFileName);
  }
}

// Reads the lines of an AVA relation list, a batch at a time: a batch is
// parsed, the items its lines name are looked up side by side, then its lines
// are taken in order. A line that finds its item becomes a relation of
// `relations`; one that names its object and quantity field rightly but
// finds no item is kept in `unmatchedLines`; `unmatched` tells whether the
// last of the two kinds was a kept one. A line that is a relation but for an
// object name the name rule refuses goes to `refusedNameLines` when given.
// With `keepBadLines`, lines that are no relation at all (those of refused
// names too, without `refusedNameLines`) are kept in `unmatchedLines`.
class AVALineReader {
 public:
  AVALineReader(std::vector<AVARelationRec>& relations, std::vector<std::string>& unmatchedLines,
                std::vector<std::string>* refusedNameLines, bool keepBadLines)
      : relations_(relations),
        unmatchedLines_(unmatchedLines),
        refusedNameLines_(refusedNameLines),
        keepBadLines_(keepBadLines) {}

  void Add(std::string_view line) {
    lines_.push_back(line);
    if (lines_.size() == kBatch) Flush();
  }
  // Takes the lines added so far.
  void Flush() {
    const size_t n = lines_.size();
    read_.assign(n, LineKind::kBad);
    pending_.resize(n);
    queries_.clear();
    for (size_t i = 0; i < n; ++i) {
      AVAItemQuery8 query;
      read_[i] = Parse(lines_[i], pending_[i], query);
      if (read_[i] == LineKind::kRelation) queries_.push_back(query);
    }
    FindLastAVAItemOccurrences8(queries_);
    FindAgainAsUtf8(queries_);
    for (size_t i = 0, q = 0; i < n; ++i) {
      if (read_[i] == LineKind::kRefusedName && refusedNameLines_) {
        refusedNameLines_->emplace_back(lines_[i]);
        continue;
      }
      if (read_[i] != LineKind::kRelation) {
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
  enum class LineKind : uint8_t { kBad, kRefusedName, kRelation };

  // The relation but for its item, and the item's query, of a relation line.
  LineKind Parse(std::string_view line, AVARelationRec& relation, AVAItemQuery8& query) {
    std::string_view fields[4];
    if (!SplitFields(line, fields)) return LineKind::kBad;
    uint32_t number = 0;
    if (!TextToUInt32(fields[1], number) || !FindQuantityField(relation.quantityField, number)) return LineKind::kBad;
    // The lines of one object name usually follow each other: their name is
    // converted and checked once.
    if (!haveName_ || fields[0] != nameBytes_) {
      nameUsable_ = ObjectNameFrom(fields[0], name_);
      nameBytes_.assign(fields[0]);
      haveName_ = true;
    }
    if (!nameUsable_) return LineKind::kRefusedName;
    relation.objectName = name_;
    query.fileName = fields[3];
    query.displayText = fields[2];
    return LineKind::kRelation;
  }

  std::vector<AVARelationRec>& relations_;
  std::vector<std::string>& unmatchedLines_;
  std::vector<std::string>* refusedNameLines_;
  bool keepBadLines_;
  std::vector<std::string_view> lines_;
  std::vector<LineKind> read_;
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

ListReadFailure ReadAVARelationListUnguarded(const Location& file, bool* unmatched) {
  std::unique_ptr<OpenedList> list;
  int32_t set = 0;
  std::string seen;
  if (ListReadFailure failure = OpenList(file, list, set, seen, avaLinks.listBaseline);
      failure != ListReadFailure::kNone)
    return failure;

  std::vector<AVARelationRec> relations;
  std::vector<std::string> kept, refusedNames;
  std::string_view line;
  AVALineReader reader(relations, kept, &refusedNames, false);
  while (list->lines.Next(line)) reader.Add(line);
  reader.Flush();
  // Names equal but for letter case are one name, spelt as read first.
  MergeNameSpellings(relations);
  SortReadAVARelations(relations);
  // Nothing below allocates: the side changes whole or not at all.
  avaLinks.relations.swap(relations);
  avaLinks.unmatchedLines.swap(kept);
  avaLinks.refusedNameLines.swap(refusedNames);
  avaLinks.listDataSet = set;
  avaLinks.listBaseline.file = file;
  avaLinks.listBaseline.bytes.swap(seen);
  if (unmatched) *unmatched = reader.unmatched;
  return ListReadFailure::kNone;
}

// Nothing changes until every line was looked at: memory running out on the
// way leaves the table and the kept lines as they were.
bool MatchUnmatchedAVALinesUnguarded() {
  std::vector<AVARelationRec> matched;
  std::vector<std::string> still;
  // A kept line stays kept until it finds its item, whatever else it lacks now.
  AVALineReader reader(matched, still, nullptr, true);
  for (const std::string& line : avaLinks.unmatchedLines) reader.Add(line);
  reader.Flush();
  avaLinks.relations.reserve(avaLinks.relations.size() + matched.size());
  for (AVARelationRec& r : matched) avaLinks.relations.push_back(std::move(r));
  // A line found again takes its name's spelling of the table.
  MergeNameSpellings(avaLinks.relations);
  avaLinks.unmatchedLines.swap(still);
  return avaLinks.unmatchedLines.empty();
}

// The relations of the lines after the set line, appended to `relations`;
// lines of object names the name rule refuses to `refusedNames`.
void ReadCostLines(LineCursor& lines, std::vector<CostRelationRec>& relations, std::vector<std::string>& refusedNames) {
  std::string_view line;
  std::string_view fields[4];
  while (lines.Next(line)) {
    if (!SplitFields(line, fields)) continue;
    CostRelationRec relation;
    uint32_t number = 0;
    if (!TextToInt32(fields[1], relation.costEntry) || !TextToUInt32(fields[2], number) ||
        !TextToDouble(fields[3], relation.factor) || !std::isfinite(relation.factor) ||
        !FindQuantityField(relation.quantityField, number))
      continue;
    if (!ObjectNameFrom(fields[0], relation.objectName)) {
      refusedNames.emplace_back(line);
      continue;
    }
    relations.push_back(std::move(relation));
  }
  // Names equal but for letter case are one name, spelt as read first.
  MergeNameSpellings(relations);
}

ListReadFailure ReadCostRelationListUnguarded(const Location& file) {
  std::unique_ptr<OpenedList> list;
  int32_t set = 0;
  std::string seen;
  if (ListReadFailure failure = OpenList(file, list, set, seen, costLinks.listBaseline);
      failure != ListReadFailure::kNone)
    return failure;
  std::vector<CostRelationRec> relations;
  std::vector<std::string> refusedNames;
  ReadCostLines(list->lines, relations, refusedNames);
  SortCostRelations(relations);
  // Nothing below allocates: the side changes whole or not at all.
  costLinks.relations.swap(relations);
  costLinks.refusedNameLines.swap(refusedNames);
  costLinks.listDataSet = set;
  costLinks.listBaseline.file = file;
  costLinks.listBaseline.bytes.swap(seen);
  return ListReadFailure::kNone;
}

}  // namespace

// Out of memory ends an operation with false. Lines come in any order: the
// table read is left in the table's own order.
ListRead ReadAVARelationList(const Location& file, bool* unmatched) {
  try {
    return {ReadAVARelationListUnguarded(file, unmatched)};
  } catch (const std::bad_alloc&) {
    return {ListReadFailure::kOutOfMemory};
  }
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

ListRead ReadCostRelationList(const Location& file) {
  try {
    return {ReadCostRelationListUnguarded(file)};
  } catch (const std::bad_alloc&) {
    return {ListReadFailure::kOutOfMemory};
  }
}

// ---- Lists in memory, apart from the side's tables ----------------------------

ListRead ParseCostRelationList(std::string_view bytes, CostListContent& content) {
  content.relations.clear();
  content.refusedNameLines.clear();
  try {
    std::optional<TextBuffer> text = CopyOfText(bytes);
    if (!text) return {ListReadFailure::kOutOfMemory};
    std::unique_ptr<OpenedList> list;
    if (ListReadFailure failure = OpenListText(std::move(*text), list, content.listDataSet);
        failure != ListReadFailure::kNone)
      return {failure};
    ReadCostLines(list->lines, content.relations, content.refusedNameLines);
  } catch (const std::bad_alloc&) {
    return {ListReadFailure::kOutOfMemory};
  }
  return {};
}

ListRead ParseAVARelationList(std::string_view bytes, AVAListContent& content) {
  content.relations.clear();
  content.unmatchedLines.clear();
  content.refusedNameLines.clear();
  try {
    std::optional<TextBuffer> text = CopyOfText(bytes);
    if (!text) return {ListReadFailure::kOutOfMemory};
    std::unique_ptr<OpenedList> list;
    if (ListReadFailure failure = OpenListText(std::move(*text), list, content.listDataSet);
        failure != ListReadFailure::kNone)
      return {failure};
    std::string_view line;
    AVALineReader reader(content.relations, content.unmatchedLines, &content.refusedNameLines, false);
    while (list->lines.Next(line)) reader.Add(line);
    reader.Flush();
  } catch (const std::bad_alloc&) {
    return {ListReadFailure::kOutOfMemory};
  }
  return {};
}

}  // namespace mv
