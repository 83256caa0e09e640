// Lookups over avaLinks.items and quantityFields.
//
// An AVA item is addressed by (file name, occurrence): the occurrence-th item,
// from 0, among the items of avaLinks.items with that file name, in table
// order. The lookups answer exactly what a walk over the table would answer,
// but from an index so that they stay fast on large tables: the rows of each
// file, and per file (built on the first text lookup in it) an open-addressing
// table from the hash of a display text to its last occurrence, whose hits
// are checked against the items' texts.
//
// Index rule: the index is built on the first lookup and rebuilt on the first
// lookup after AVAItemsChanged(). Every operation that changes avaLinks.items
// (appending, clearing, reordering, editing a file name, key text or text1)
// calls AVAItemsChanged() when it is done. As a safety net the index is also
// rebuilt when the table's size or storage differs from the one it was built
// for, and whenever an answer from it does not match the table; but an edit
// in place that keeps the size is seen only through AVAItemsChanged().
//
// The quantity field table is small (one row per quantity field resource), so
// FindQuantityField walks it and needs no index.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "records.h"

namespace mv {

// Marks the index of avaLinks.items as out of date.
void AVAItemsChanged();
// Forgets the index and gives its memory back; the next lookup builds it anew.
void ReleaseAVAItemIndex();

// The display text of an item: keyText when it is not empty, else text1.
const UniString& AVAItemDisplayText(const AVAItemRec& item);

// The item (fileName, occurrence) in avaLinks.items, or null. The pointer is
// valid until avaLinks.items changes.
const AVAItemRec* FindAVAItem(const UniString& fileName, uint32_t occurrence);
// Copies the item into `item`; leaves `item` untouched when there is none.
void GetAVAItem(const UniString& fileName, uint32_t occurrence, AVAItemRec& item);
// The item's display text; empty when there is no such item.
UniString GetAVAItemText(const UniString& fileName, uint32_t occurrence);
// Number of items with that file name; 0 for an empty file name.
uint32_t CountAVAItems(const UniString& fileName);
// Rows of avaLinks.items with that file name, in table order (row k is
// occurrence k).
std::vector<uint32_t> AVAItemRowsOfFile(const UniString& fileName);
// The occurrence of the last item of that file whose display text equals
// `displayText`; false when the file has no such item.
bool FindLastAVAItemOccurrence(const UniString& fileName, const UniString& displayText, uint32_t& occurrence);
// The same for texts given as 8-bit text in the host's default character code
// (as a relation list holds them), without converting them; `itemFileName`,
// when given, receives the file name as the items hold it.
bool FindLastAVAItemOccurrence8(std::string_view fileName, std::string_view displayText, uint32_t& occurrence,
                                UniString* itemFileName = nullptr);

// One lookup of FindLastAVAItemOccurrence8 and its answer.
struct AVAItemQuery8 {
  AVAItemQuery8() = default;
  AVAItemQuery8(std::string_view file, std::string_view text) : fileName(file), displayText(text) {}
  std::string_view fileName;
  std::string_view displayText;
  bool found = false;
  uint32_t occurrence = 0;
  UniString itemFileName;
};
// Answers every query as FindLastAVAItemOccurrence8 does, looking them up
// side by side so that their memory accesses overlap (a relation list names
// items all over the table).
void FindLastAVAItemOccurrences8(std::span<AVAItemQuery8> queries);

// Row of the first quantity field with that number. `row` is set to 0 first;
// false when no row has the number.
bool FindQuantityField(uint32_t& row, uint32_t number);

}  // namespace mv
