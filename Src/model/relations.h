// Table operations shared by the readers, the generators and the dialogs.
#pragma once

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "records.h"

namespace mv {

// Strict orderings over every field, object name first. Texts compare in
// mode 0; a factor that is not a number sorts after every number.
bool CostRelationLess(const CostRelationRec& a, const CostRelationRec& b);
bool AVARelationLess(const AVARelationRec& a, const AVARelationRec& b);

// Replaces all relations of `oldName` with `newRelations` under `newName`
// and leaves the table sorted: the result is that of removing the old name's
// relations, appending the new ones and sorting the whole table, but only the
// two names' runs are touched. The table must be in the order of the sort
// below, as every reader, rebuild and replace leaves it. Does nothing when
// either name is empty.
void ReplaceCostRelations(std::vector<CostRelationRec>& table, const std::vector<CostRelationRec>& newRelations,
                          const UniString& oldName, const UniString& newName);
void ReplaceAVARelations(std::vector<AVARelationRec>& table, const std::vector<AVARelationRec>& newRelations,
                         const UniString& oldName, const UniString& newName);

// Sorts a table into the order above. Every reader and rebuild of a relation
// table ends with this.
void SortCostRelations(std::vector<CostRelationRec>& table);
void SortAVARelations(std::vector<AVARelationRec>& table);

// The relations of one object name, in table order.
template <typename Rec>
class NameRelations {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Rec;
    using difference_type = std::ptrdiff_t;
    using pointer = const Rec*;
    using reference = const Rec&;

    Iterator() = default;
    Iterator(const Rec* at, const Rec* end, const UniString* name) : at_(at), end_(end), name_(name) { Skip(); }
    const Rec& operator*() const { return *at_; }
    const Rec* operator->() const { return at_; }
    Iterator& operator++() {
      ++at_;
      Skip();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    void Skip() {
      while (at_ != end_ && !(at_->objectName == *name_)) ++at_;
    }
    const Rec* at_ = nullptr;
    const Rec* end_ = nullptr;
    const UniString* name_ = nullptr;
  };

  // Rows [first, last) that hold every relation of the name, and maybe others.
  NameRelations(const Rec* first, const Rec* last, UniString name)
      : first_(first), last_(last), name_(std::move(name)) {}
  Iterator begin() const { return Iterator(first_, last_, &name_); }
  Iterator end() const { return Iterator(last_, last_, &name_); }

 private:
  const Rec* first_;
  const Rec* last_;
  UniString name_;
};

// The relations of `name` in `table`: exactly those a walk over the table
// finds, in table order, whatever order the table is in. On a table in name
// order they are one run, found by binary search; otherwise the whole table
// is walked. Whether the table is in name order is checked once for its
// storage and size and noted: a table that grows, shrinks or moves is checked
// again, and a neighbour of the run out of order makes the lookup walk. A
// table edited in place that keeps its size and storage must stay in order,
// as the sort and replace operations above leave it.
NameRelations<CostRelationRec> RelationsOf(const std::vector<CostRelationRec>& table, const UniString& name);
NameRelations<AVARelationRec> RelationsOf(const std::vector<AVARelationRec>& table, const UniString& name);

// The spelling under which the table holds `name`: the object name of the
// first record that is SameObjectName, passing over the records of
// `renamed` (that exact spelling); null when there is none. Walks the table.
const UniString* SpellingOf(const std::vector<CostRelationRec>& table, const UniString& name,
                            const UniString& renamed = UniString());
const UniString* SpellingOf(const std::vector<AVARelationRec>& table, const UniString& name,
                            const UniString& renamed = UniString());

// Gives every record the spelling of its name that comes first in the table,
// so that names equal but for letter case become one. The readers call it on
// a table in the order read, before sorting it: the first spelling read wins.
void MergeNameSpellings(std::vector<CostRelationRec>& table);
void MergeNameSpellings(std::vector<AVARelationRec>& table);

// Appends an entry without looking for an existing one; it keeps the side's
// data folder of now. An entry is of one spelling: a rename in letter case
// only leaves one for the old spelling, and the unload then gives the file to
// the name that lives on instead of deleting it (RespellPropertyObjectFile).
void AddDeletedObject(const UniString& name, bool costSide);
// Whether the entry is the deletion of that name on that side in the side's
// data folder of now.
bool IsDeletedHere(const DeletedPORec& deleted, const UniString& name, bool costSide);
// Removes the first entry that IsDeletedHere, if any.
void RemoveDeletedObject(const UniString& name, bool costSide);
// Removes every entry that IsDeletedHere for a name the table holds: a name
// that is back (rebuilt from its property object, or its kept lines found
// their items again) keeps its property object.
void ForgetDeletionsOfTableNames(const std::vector<CostRelationRec>& table);
void ForgetDeletionsOfTableNames(const std::vector<AVARelationRec>& table);

}  // namespace mv
