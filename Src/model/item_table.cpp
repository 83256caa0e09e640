/*
 * Stores items by row and, beside them, one file name for each run of consecutive rows. A run
 * records just its first row, so it ends where the next begins. Appending extends the last run or
 * opens a new one; renaming a row splits its run, renames the piece and joins equal neighbours
 * again.
 */
#include "item_table.h"

#include <algorithm>
#include <utility>

namespace mv {

namespace {

// Equal names: the same storage answers at once (every item of a read
// appends with its file's one name).
bool SameName(const UniString& a, const UniString& b) { return a.Compare(b, CompareMode::Ordinal) == 0; }

}  // namespace

AVAItemTable::AVAItemTable(std::initializer_list<NamedAVAItem> items) {
  items_.reserve(items.size());
  for (const NamedAVAItem& item : items) push_back(item);
}

void AVAItemTable::clear() noexcept {
  items_.clear();
  runs_.clear();
}

void AVAItemTable::shrink_to_fit() {
  items_.shrink_to_fit();
  runs_.shrink_to_fit();
}

void AVAItemTable::swap(AVAItemTable& other) noexcept {
  items_.swap(other.items_);
  runs_.swap(other.runs_);
}

AVAItemRec& AVAItemTable::AppendItem(const UniString& fileName) {
  AVAItemRec& item = items_.emplace_back();
  if (runs_.empty() || !SameName(runs_.back().name, fileName)) {
    try {
      // The item is already in, so its row is size() - 1; if adding the run fails, the item is
      // taken out again and no row is left without a run.
      runs_.push_back(Run{items_.size() - 1, fileName});
    } catch (...) {
      items_.pop_back();
      throw;
    }
  }
  return item;
}

void AVAItemTable::push_back(const NamedAVAItem& item) {
  AVAItemRec copy = item.item;
  emplace_back(item.fileName) = std::move(copy);
}

void AVAItemTable::pop_back() noexcept {
  items_.pop_back();
  // With four rows and runs at 0 and 3, popping leaves size 3: the run at 3 is empty and goes.
  if (runs_.back().first == items_.size()) runs_.pop_back();
}

size_t AVAItemTable::RunOf(size_t row) const {
  // The run found last, or the one after it (rows asked for in order), else a binary search.
  for (size_t k = lastRun_; k < runs_.size() && k <= lastRun_ + 1; ++k)
    if (runs_[k].first <= row && (k + 1 == runs_.size() || row < runs_[k + 1].first)) return lastRun_ = k;
  const auto after =
      std::upper_bound(runs_.begin(), runs_.end(), row, [](size_t r, const Run& run) { return r < run.first; });
  // Runs at 0, 3 and 5, row 4: the first start above 4 has index 2, so run 1 holds it.
  return lastRun_ = static_cast<size_t>(after - runs_.begin()) - 1;
}

const UniString& AVAItemTable::FileName(size_t row) const { return runs_[RunOf(row)].name; }

void AVAItemTable::StartRunAt(size_t row) {
  const size_t k = RunOf(row);
  if (runs_[k].first != row) runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(k + 1), Run{row, runs_[k].name});
}

void AVAItemTable::SetFileName(size_t row, const UniString& fileName) {
  // Room for both splits is taken before the first one changes the runs.
  runs_.reserve(runs_.size() + 2);
  StartRunAt(row);
  if (row + 1 < items_.size()) StartRunAt(row + 1);
  runs_[RunOf(row)].name = fileName;
  JoinRuns();
}

void AVAItemTable::JoinRuns() noexcept {
  size_t kept = 0;
  for (size_t k = 0; k < runs_.size(); ++k) {
    // The earlier run stays, as its lower start covers the rows of both.
    if (kept > 0 && SameName(runs_[kept - 1].name, runs_[k].name)) continue;
    if (kept != k) runs_[kept] = std::move(runs_[k]);
    ++kept;
  }
  runs_.resize(kept);
}

}  // namespace mv
