/*
 * Fills icon pop-up tables from two sources: the item rows of a definition file and the cost
 * entries of a host list-data set. The item table knows its size beforehand and can rewrite just
 * its texts. The cost table filters while it walks, so it starts with spare room, grows when full
 * and is cut to size at the end. In both, a separator takes up a position like any other entry,
 * which keeps values and positions in step. The cost walk also leaves its current group and first
 * listed index in shared state.
 */
#include "popup_tables.h"

#include <cstring>

#include "host/host_calls.h"
#include "list_data_entries.h"
#include "model/item_index.h"
#include "model/records.h"
#include "model/resource_texts.h"

namespace mv {

std::string currentGroupText;

namespace {

constexpr size_t kGroupGrowth = 5;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool IsSeparatorItem(const AVAItemRec& item) {
  return item.keyText.IsEmpty() && item.text1.IsEmpty() && item.text2.IsEmpty() && item.text3.IsEmpty() &&
         item.factorText.IsEmpty();
}

}  // namespace

// Entries lie 3,488 bytes apart, each on a page of its own, which the
// processor does not fetch ahead by itself: the lines an entry is written in
// are asked for while the entry this many places before it is written.
constexpr size_t kWriteAhead = 12;

void PrefetchForWrite(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p, 1);
#else
  (void)p;
#endif
}

bool BuildAVAItemTable(const UniString& fileName, ItemText which, IconPopupTable& table, bool textsOnly) {
  std::vector<uint32_t> rows = fileName.IsEmpty() ? std::vector<uint32_t>() : AVAItemRowsOfFile(fileName);
  // The size and count checks only prove that the table has the right shape; that it was built for
  // the same file is up to the caller. On a mismatch the full build below runs instead.
  if (textsOnly && table.Size() == IconPopupTableBytes(rows.size()) && table.Header().entryCount == rows.size()) {
    for (size_t k = 0; k < rows.size(); ++k) {
      if (k + kWriteAhead < rows.size()) PrefetchForWrite(table.Entry(k + kWriteAhead).text);
      const AVAItemRec& item = avaLinks.items[rows[k]];
      table.SetEntryText(k, which == ItemText::Text1 ? item.text1 : item.text2);
    }
    return true;
  }
  if (!table.Reuse(rows.size())) return false;
  MvIconPopupHeader& header = table.Header();
  header.entryWidth = 128;
  header.one = 1;
  header.entryCount = static_cast<uint32_t>(rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    // With 20 rows, row 0 asks for entry 12 and row 7 for entry 19; from row 8 on there is nothing
    // left to ask for.
    if (k + kWriteAhead < rows.size()) {
      MvIconPopupEntry& ahead = table.Entry(k + kWriteAhead);
      PrefetchForWrite(ahead.text);
      PrefetchForWrite(&ahead.flags);
      PrefetchForWrite(&ahead.value);
    }
    const AVAItemRec& item = avaLinks.items[rows[k]];
    bool separator = IsSeparatorItem(item);
    table.SetTextEntry(k, which == ItemText::Text1 ? item.text1 : item.text2,
                       separator ? MV_ICON_POPUP_FLAGS_SEPARATOR : MV_ICON_POPUP_FLAGS_TEXT,
                       static_cast<uint32_t>(k + 1));
  }
  return true;
}

std::optional<IconPopupTable> BuildCostEntryTable(int32_t set, std::vector<int32_t>* entryAtPosition) {
  if (entryAtPosition) entryAtPosition->clear();
  int32_t count = 0;
  if (GetListDataEntryCount(set, kCostEntryKind, count) != 0) return std::nullopt;
  // A negative count would turn into a huge size in the cast below.
  if (count < 0) count = 0;
  // A count of 10 gives room for 15 entries and lets the walk try indexes 1 to 15; one growth
  // raises both limits to 20.
  size_t capacity = static_cast<size_t>(count) + kGroupGrowth;
  IconPopupTable table;
  if (!table.Allocate(capacity)) return std::nullopt;
  table.Header().entryWidth = 128;
  table.Header().one = 1;
  table.Header().entryCount = static_cast<uint32_t>(capacity);
  size_t p = 0;
  const std::string& prefix1 = resourceTexts.groupPrefix1;
  const std::string& prefix2 = resourceTexts.groupPrefix2;

  // Makes room for one more entry; false when memory runs out.
  auto room = [&]() {
    if (p < capacity) return true;
    capacity += kGroupGrowth;
    return table.Resize(capacity);
  };

  // The walk runs to the capacity, which grows with the table.
  for (int32_t index = 1; static_cast<size_t>(index) <= capacity; ++index) {
    MvListDataEntryRecord entry{};
    entry.kind = kCostEntryKind;
    entry.setIndex = set;
    entry.entryIndex = index;
    if (GetListDataEntry(entry) != 0) continue;
    if (FindComponentEntry(set, index) == -1) continue;
    std::string code(entry.code, strnlen(entry.code, sizeof entry.code));
    bool in1 = StartsWith(code, prefix1), in2 = StartsWith(code, prefix2);
    if (!in1 && !in2) continue;

    // With prefixes K and L, listed codes K1, K2 and L1 in that order give K1 and K2 the values 1
    // and 2, a separator 3 and L1 the value 4. No separator precedes K1, because currentGroupText
    // is still empty then.
    bool sameGroup = (!in1 || StartsWith(currentGroupText, prefix1)) && (!in2 || StartsWith(currentGroupText, prefix2));
    if (!sameGroup) {
      if (!currentGroupText.empty()) {
        // Every group switch gets its separator: the table grows first when full.
        if (!room()) return std::nullopt;
        table.SetTextEntry(p, UniString(), MV_ICON_POPUP_FLAGS_SEPARATOR, static_cast<uint32_t>(p + 1));
        if (entryAtPosition) entryAtPosition->push_back(-1);
        ++p;
      }
      currentGroupText = code.substr(0, 31);
    }
    if (costLinks.firstListedEntry < 0) costLinks.firstListedEntry = index;
    // Asked for again, as a separator written just above may have taken the last free place.
    if (!room()) return std::nullopt;
    std::string text(entry.text, strnlen(entry.text, sizeof entry.text));
    table.SetTextEntry(p, UniString::FromCodePage(text), MV_ICON_POPUP_FLAGS_TEXT, static_cast<uint32_t>(p + 1));
    if (entryAtPosition) entryAtPosition->push_back(index);
    ++p;
  }
  // The header held the starting capacity until now, but only the first p entries were written.
  table.Header().entryCount = static_cast<uint32_t>(p);
  if (p < capacity && !table.Resize(p)) return std::nullopt;
  return table;
}

}  // namespace mv
