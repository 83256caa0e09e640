// The items of the AVA definition files and the table that holds them.
//
// An item is its five texts. The file an item comes from is kept by the
// table, once for each run of consecutive items of the same file (a file's
// items are read one after the other), so that an item takes 40 bytes, not
// 48: the table of a large read is a sixth smaller and faults in a sixth
// fewer pages.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "base/memory_blocks.h"
#include "base/uni_string.h"

namespace mv {

// The texts of one item of an AVA definition file.
struct AVAItemRec {
  UniString keyText;
  UniString text1;
  UniString text2;
  UniString text3;
  UniString factorText;
};
// Nothing but the texts: the table of a large read is this size an item.
static_assert(sizeof(AVAItemRec) == 5 * sizeof(UniString));

// An item with the name of its file, as a table is given items one by one.
struct NamedAVAItem {
  UniString fileName;
  AVAItemRec item;
};

// The items in table order, and the file name of every row.
class AVAItemTable {
  using Items = std::vector<AVAItemRec, LargeBlockAllocator<AVAItemRec>>;

 public:
  using iterator = Items::iterator;
  using const_iterator = Items::const_iterator;

  AVAItemTable() = default;
  AVAItemTable(std::initializer_list<NamedAVAItem> items);

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  size_t capacity() const { return items_.capacity(); }
  void reserve(size_t n) { items_.reserve(n); }
  void clear() noexcept;
  void shrink_to_fit();
  void swap(AVAItemTable& other) noexcept;

  AVAItemRec* data() { return items_.data(); }
  const AVAItemRec* data() const { return items_.data(); }
  AVAItemRec& operator[](size_t row) { return items_[row]; }
  const AVAItemRec& operator[](size_t row) const { return items_[row]; }
  const AVAItemRec& at(size_t row) const { return items_.at(row); }
  AVAItemRec& front() { return items_.front(); }
  const AVAItemRec& front() const { return items_.front(); }
  AVAItemRec& back() { return items_.back(); }
  const AVAItemRec& back() const { return items_.back(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }

  // Appends an item of no texts from file `fileName` and answers it; the
  // table is as it was when memory runs short (std::bad_alloc).
  AVAItemRec& emplace_back(const UniString& fileName) {
    // Most items continue the last run (its name's storage answers at once).
    if (!runs_.empty() && items_.size() < items_.capacity() && runs_.back().name.Compare(fileName) == 0)
      return items_.emplace_back();
    return AppendItem(fileName);
  }
  void push_back(const NamedAVAItem& item);
  void pop_back() noexcept;

  // The name of the file row `row` comes from.
  const UniString& FileName(size_t row) const;
  // Moves row `row` to the file `fileName`.
  void SetFileName(size_t row, const UniString& fileName);

  // The runs of rows of one file: run k holds rows RunStart(k) up to
  // RunStart(k + 1) (the table's size for the last run), all of RunName(k).
  size_t RunCount() const { return runs_.size(); }
  size_t RunStart(size_t k) const { return runs_[k].first; }
  const UniString& RunName(size_t k) const { return runs_[k].name; }

 private:
  struct Run {
    size_t first = 0;
    UniString name;
  };
  // emplace_back where the table grows or a run begins.
  AVAItemRec& AppendItem(const UniString& fileName);
  // The run that holds `row`.
  size_t RunOf(size_t row) const;
  // Makes a run start at `row` (below size()).
  void StartRunAt(size_t row);
  // Joins neighbouring runs of the same name.
  void JoinRuns() noexcept;

  Items items_;
  std::vector<Run> runs_;  // ascending `first`; the first run starts at row 0
  // The run found last: rows are mostly asked for in order. Only a guess,
  // checked before use (the add-on's one thread asks).
  mutable size_t lastRun_ = 0;
};

}  // namespace mv
