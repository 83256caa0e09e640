#include "relations.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>

#include "object_names.h"

namespace mv {
namespace {

// -1, 0, 1 with NaN after every number and equal to itself.
int CompareFactor(double a, double b) {
  bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return a < b ? -1 : (a > b ? 1 : 0);
}

template <typename T>
int CompareNumber(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The run of records named `name` in a table sorted by name first.
template <typename Rec>
std::pair<size_t, size_t> NameRange(const std::vector<Rec>& table, const UniString& name) {
  auto below = [](const Rec& r, const UniString& n) { return r.objectName.Compare(n, CompareMode::Ordinal) < 0; };
  auto above = [](const UniString& n, const Rec& r) { return n.Compare(r.objectName, CompareMode::Ordinal) < 0; };
  auto first = std::lower_bound(table.begin(), table.end(), name, below);
  auto last = std::upper_bound(first, table.end(), name, above);
  return {static_cast<size_t>(first - table.begin()), static_cast<size_t>(last - table.begin())};
}

// Puts `rows` in the place of table[first, last), moving the records behind
// only by the difference in count.
template <typename Rec>
void ReplaceRange(std::vector<Rec>& table, size_t first, size_t last, std::vector<Rec>&& rows) {
  size_t overlap = std::min(last - first, rows.size());
  std::move(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(overlap),
            table.begin() + static_cast<ptrdiff_t>(first));
  auto at = table.begin() + static_cast<ptrdiff_t>(first + overlap);
  if (rows.size() > overlap) {
    table.insert(at, std::make_move_iterator(rows.begin() + static_cast<ptrdiff_t>(overlap)),
                 std::make_move_iterator(rows.end()));
  } else {
    table.erase(at, table.begin() + static_cast<ptrdiff_t>(last));
  }
}

// The table is in the order of the sort (every reader, rebuild and replace
// leaves it so), which puts a name's records in one run: the old name's run
// is found by binary search and the new records are merged into the new
// name's run. The result is the table that removing, appending and sorting
// the whole table would give, at the cost of one name's records and one move
// of the records behind them.
template <typename Rec, typename Less>
void Replace(std::vector<Rec>& table, const std::vector<Rec>& newRelations, const UniString& oldName,
             const UniString& newName, Less less) {
  if (oldName.IsEmpty() || newName.IsEmpty()) return;
  // Copy first: newRelations may be a view of table's own records.
  std::vector<Rec> added = newRelations;
  for (Rec& r : added) r.objectName = newName;
  std::sort(added.begin(), added.end(), less);
  auto [oldFirst, oldLast] = NameRange(table, oldName);
  if (oldName == newName) {
    ReplaceRange(table, oldFirst, oldLast, std::move(added));
    return;
  }
  table.erase(table.begin() + static_cast<ptrdiff_t>(oldFirst), table.begin() + static_cast<ptrdiff_t>(oldLast));
  auto [first, last] = NameRange(table, newName);
  std::vector<Rec> merged;
  merged.reserve(last - first + added.size());
  std::merge(std::make_move_iterator(table.begin() + static_cast<ptrdiff_t>(first)),
             std::make_move_iterator(table.begin() + static_cast<ptrdiff_t>(last)),
             std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()), std::back_inserter(merged),
             less);
  ReplaceRange(table, first, last, std::move(merged));
}

// What the last check learnt of one table's name order; it holds while the
// table keeps that storage and size.
struct NameOrderNote {
  const void* table = nullptr;
  const void* storage = nullptr;
  size_t size = 0;
  bool inOrder = false;
};

template <typename Rec>
NameOrderNote& NoteOf() {
  static NameOrderNote note;
  return note;
}

template <typename Rec>
void Note(const std::vector<Rec>& table, bool inOrder) {
  NoteOf<Rec>() = {&table, table.data(), table.size(), inOrder};
}

template <typename Rec>
bool NamesInOrder(const std::vector<Rec>& table) {
  const NameOrderNote& note = NoteOf<Rec>();
  if (note.table != &table || note.storage != table.data() || note.size != table.size()) {
    auto nameLess = [](const Rec& a, const Rec& b) {
      return a.objectName.Compare(b.objectName, CompareMode::Ordinal) < 0;
    };
    Note(table, std::is_sorted(table.begin(), table.end(), nameLess));
  }
  return note.inOrder;
}

template <typename Rec>
NameRelations<Rec> FindRelations(const std::vector<Rec>& table, const UniString& name) {
  const Rec* begin = table.data();
  const Rec* end = begin + table.size();
  if (NamesInOrder(table)) {
    auto below = [](const Rec& r, const UniString& n) { return r.objectName.Compare(n, CompareMode::Ordinal) < 0; };
    const Rec* first = std::lower_bound(begin, end, name, below);
    const Rec* last = first;
    while (last != end && last->objectName == name) ++last;
    // A table in order has only smaller names before the run and only greater
    // ones behind it; anything else was changed in place since its check.
    bool inOrder = (first == begin || below(first[-1], name)) &&
                   (last == end || name.Compare(last->objectName, CompareMode::Ordinal) < 0);
    if (inOrder) return NameRelations<Rec>(first, last, name);
    Note(table, false);
  }
  return NameRelations<Rec>(begin, end, name);
}

template <typename Rec>
const UniString* FindSpelling(const std::vector<Rec>& table, const UniString& name, const UniString& renamed) {
  // A name's records mostly follow each other and share their text: each run
  // is compared once.
  const UniString* checked = nullptr;
  for (const Rec& r : table) {
    if (r.objectName.Length() != name.Length() || (checked && r.objectName == *checked)) continue;
    checked = &r.objectName;
    if ((renamed.IsEmpty() || !(r.objectName == renamed)) && SameObjectName(r.objectName, name)) return checked;
  }
  return nullptr;
}

template <typename Rec>
void MergeSpellings(std::vector<Rec>& table) {
  std::unordered_map<std::u16string, UniString> spellings;
  // A name's records mostly follow each other: its key is made once a run.
  UniString runName, runSpelling;
  for (Rec& r : table) {
    if (runName.IsEmpty() || !(r.objectName == runName)) {
      runName = r.objectName;
      runSpelling = spellings.try_emplace(ObjectNameKey(r.objectName), r.objectName).first->second;
    }
    r.objectName = runSpelling;
  }
}

template <typename Rec, typename Less>
void Sort(std::vector<Rec>& table, Less less) {
  std::sort(table.begin(), table.end(), less);
  Note(table, true);
}

}  // namespace

bool CostRelationLess(const CostRelationRec& a, const CostRelationRec& b) {
  int c = a.objectName.Compare(b.objectName, CompareMode::Ordinal);
  if (c == 0) c = CompareNumber(a.quantityField, b.quantityField);
  if (c == 0) c = CompareNumber(a.costEntry, b.costEntry);
  if (c == 0) c = CompareFactor(a.factor, b.factor);
  return c < 0;
}

bool AVARelationLess(const AVARelationRec& a, const AVARelationRec& b) {
  int c = a.objectName.Compare(b.objectName, CompareMode::Ordinal);
  if (c == 0) c = a.fileName.Compare(b.fileName, CompareMode::Ordinal);
  if (c == 0) c = CompareNumber(a.quantityField, b.quantityField);
  if (c == 0) c = CompareNumber(a.itemOccurrence, b.itemOccurrence);
  return c < 0;
}

void ReplaceCostRelations(std::vector<CostRelationRec>& table, const std::vector<CostRelationRec>& newRelations,
                          const UniString& oldName, const UniString& newName) {
  Replace(table, newRelations, oldName, newName, CostRelationLess);
}

void ReplaceAVARelations(std::vector<AVARelationRec>& table, const std::vector<AVARelationRec>& newRelations,
                         const UniString& oldName, const UniString& newName) {
  Replace(table, newRelations, oldName, newName, AVARelationLess);
}

void SortCostRelations(std::vector<CostRelationRec>& table) { Sort(table, CostRelationLess); }

void SortAVARelations(std::vector<AVARelationRec>& table) { Sort(table, AVARelationLess); }

NameRelations<CostRelationRec> RelationsOf(const std::vector<CostRelationRec>& table, const UniString& name) {
  return FindRelations(table, name);
}

NameRelations<AVARelationRec> RelationsOf(const std::vector<AVARelationRec>& table, const UniString& name) {
  return FindRelations(table, name);
}

const UniString* SpellingOf(const std::vector<CostRelationRec>& table, const UniString& name,
                            const UniString& renamed) {
  return FindSpelling(table, name, renamed);
}

const UniString* SpellingOf(const std::vector<AVARelationRec>& table, const UniString& name, const UniString& renamed) {
  return FindSpelling(table, name, renamed);
}

void MergeNameSpellings(std::vector<CostRelationRec>& table) { MergeSpellings(table); }

void MergeNameSpellings(std::vector<AVARelationRec>& table) { MergeSpellings(table); }

namespace {
const Location& SideFolder(bool costSide) { return costSide ? costLinks.dataFolder : avaLinks.dataFolder; }
}  // namespace

void AddDeletedObject(const UniString& name, bool costSide) {
  deletedObjects.push_back({name, costSide, SideFolder(costSide)});
}

bool IsDeletedHere(const DeletedPORec& deleted, const UniString& name, bool costSide) {
  return deleted.name == name && deleted.costSide == costSide && deleted.folder == SideFolder(costSide);
}

void RemoveDeletedObject(const UniString& name, bool costSide) {
  for (auto it = deletedObjects.begin(); it != deletedObjects.end(); ++it) {
    if (IsDeletedHere(*it, name, costSide)) {
      deletedObjects.erase(it);
      return;
    }
  }
}

namespace {

template <typename Rec>
void ForgetDeletionsOf(const std::vector<Rec>& table, bool costSide) {
  std::erase_if(deletedObjects, [&](const DeletedPORec& deleted) {
    if (!IsDeletedHere(deleted, deleted.name, costSide)) return false;
    const NameRelations<Rec> relations = RelationsOf(table, deleted.name);
    return relations.begin() != relations.end();
  });
}

}  // namespace

void ForgetDeletionsOfTableNames(const std::vector<CostRelationRec>& table) { ForgetDeletionsOf(table, true); }
void ForgetDeletionsOfTableNames(const std::vector<AVARelationRec>& table) { ForgetDeletionsOf(table, false); }

}  // namespace mv
