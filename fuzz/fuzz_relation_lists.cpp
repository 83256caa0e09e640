// Reads arbitrary bytes as a cost and as an AVA relation list, checks what the
// readers let through, and writes and reads the tables back.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "files/relation_lists.h"
#include "fuzz_support.h"
#include "host/host_calls.h"
#include "model/item_index.h"
#include "model/object_names.h"
#include "model/records.h"

namespace {

// The host's list-data sets, as this target's stand-in host answers them.
constexpr const char* kSets[] = {"S", "Set two", "\xE4\x80;"};
int32_t SetCount(uint64_t) { return static_cast<int32_t>(std::size(kSets)); }
// Indices run from 1, so index 1 answers "S" and index 3 the last name. A null record, 0 or 4
// answers -1 before anything is written.
int32_t GetSet(uint64_t, MvListDataSetRecord* set) {
  if (!set || set->setIndex < 1 || set->setIndex > SetCount(0)) return -1;
  std::strncpy(set->name, kSets[set->setIndex - 1], sizeof set->name - 1);
  return 0;
}

// The tables are global and one process runs many inputs, so the fixed rows go in a single time. A
// second fill would double the items and shift what the occurrence numbers of relations mean.
void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  MvHostFunctionTable table{};
  table.entries[MvHostIndex_GetListDataSetCount] = reinterpret_cast<MvHostAnyFn>(&SetCount);
  table.entries[MvHostIndex_GetListDataSet] = reinterpret_cast<MvHostAnyFn>(&GetSet);
  mv::ReceiveHostTable(&table);
  // Seven rows with 0, a repeated 3 and the greatest 32-bit number, so a lookup by number meets
  // both limits and a tie. Valid row indices are 0 to 6.
  for (uint32_t number : {0u, 1u, 2u, 3u, 3u, 10u, 4294967295u}) {
    mv::MengenfeldRec row;
    row.number = number;
    mv::quantityFields.push_back(row);
  }
  const char16_t* texts[] = {u"A", u"B", u"A", u"", u"x y", u"\u00e4"};
  // The remainders by 3, 4 and 6 mix file names, keys and texts so that some rows agree in all
  // three. Rows 1 and 7 both come out as "a.txt", no key, "B", and rows 3 and 9 as "b;c" with
  // neither key nor text.
  for (int i = 0; i < 12; ++i) {
    mv::NamedAVAItem item;
    item.fileName = mv::UniString(i % 3 ? u"a.txt" : u"b;c");
    item.item.keyText = mv::UniString(i % 4 ? u"" : u"K");
    item.item.text1 = mv::UniString(texts[i % 6]);
    mv::avaLinks.items.push_back(item);
  }
  // The rows were pushed straight into the table, so the change is announced here, before the
  // first FindAVAItem.
  mv::AVAItemsChanged();
}

}  // namespace

// Both readers get the same bytes. Links read for one input stay in place for the next, so a
// refused list is compared with the state just before it, not with empty tables.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetUpOnce();
  mv::Location list = mv::fuzz::WriteScratch("list.txt", data, size);
  mv::Location copy = mv::Location::FromUtf8Path(mv::fuzz::ScratchPath("copy.txt").string());

  // A list that is not read leaves the side as it was.
  const std::vector<mv::CostRelationRec> costBefore = mv::costLinks.relations;
  const std::vector<std::string> costRefusedBefore = mv::costLinks.refusedNameLines;
  const int32_t costSetBefore = mv::costLinks.listDataSet;
  if (mv::ReadCostRelationList(list)) {
    // A copy, because reading the written list back fills this same table again.
    std::vector<mv::CostRelationRec> read = mv::costLinks.relations;
    for (const mv::CostRelationRec& r : read)
      if (!mv::IsUsableObjectName(r.objectName) || !std::isfinite(r.factor) || r.quantityField >= mv::quantityFields.size())
        __builtin_trap();
    // The order of the operands matters: the copy must be written before it is read.
    if (!mv::WriteCostRelationList(copy, mv::costLinks.listDataSet) || !mv::ReadCostRelationList(copy)) __builtin_trap();
    const auto& back = mv::costLinks.relations;
    if (back.size() != read.size()) __builtin_trap();
    // The factor may lose digits in the text, so it is compared with a tolerance that grows with
    // it: 0.005 at 0 and 0.505 at 100. The other fields must match exactly.
    for (size_t i = 0; i < read.size(); ++i)
      if (back[i].objectName != read[i].objectName || back[i].costEntry != read[i].costEntry ||
          back[i].quantityField != read[i].quantityField || std::fabs(back[i].factor - read[i].factor) > 0.005 * (1 + std::fabs(read[i].factor)))
        __builtin_trap();
  } else if (mv::costLinks.relations.size() != costBefore.size() || mv::costLinks.refusedNameLines != costRefusedBefore ||
             mv::costLinks.listDataSet != costSetBefore) {
    // Relations are compared by count alone, the refused lines and the set by value.
    __builtin_trap();
  }

  bool unmatched = false;
  const size_t avaBefore = mv::avaLinks.relations.size();
  const std::vector<std::string> keptBefore = mv::avaLinks.unmatchedLines;
  const int32_t avaSetBefore = mv::avaLinks.listDataSet;
  if (!mv::ReadAVARelationList(list, &unmatched)) {
    if (mv::avaLinks.relations.size() != avaBefore || mv::avaLinks.unmatchedLines != keptBefore ||
        mv::avaLinks.listDataSet != avaSetBefore)
      __builtin_trap();
  } else {
    // Both results are copied, since the second read replaces them and the checks below need the
    // first.
    std::vector<mv::AVARelationRec> read = mv::avaLinks.relations;
    std::vector<std::string> kept = mv::avaLinks.unmatchedLines;
    for (const mv::AVARelationRec& r : read)
      if (!mv::IsUsableObjectName(r.objectName) || !mv::FindAVAItem(r.fileName, r.itemOccurrence))
        __builtin_trap();
    // The reader links the last item of a text, so its own output reads back
    // the same; the lines that found no item are written back after the
    // relations, unchanged, and are kept again.
    if (!mv::WriteAVARelationList(copy, mv::avaLinks.listDataSet) || !mv::ReadAVARelationList(copy, &unmatched) ||
        unmatched != !kept.empty() || mv::avaLinks.unmatchedLines != kept)
      __builtin_trap();
    const auto& back = mv::avaLinks.relations;
    if (back.size() != read.size()) __builtin_trap();
    for (size_t i = 0; i < read.size(); ++i)
      if (back[i].objectName != read[i].objectName || back[i].fileName != read[i].fileName ||
          back[i].itemOccurrence != read[i].itemOccurrence || back[i].quantityField != read[i].quantityField)
        __builtin_trap();
  }
  return 0;
}
