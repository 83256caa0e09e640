// What changed in a side's relation list since the newest version of it kept
// in History (list_history.h), and the file Changes.csv that lists it.
//
// The lists are compared as a save writes them, line by line: a name that
// only one version has is added or removed (with each of its links); of a
// name both have, the links that differ are paired where they differ in one
// thing only, which then is the change (the cost entry, the AVA item with
// its definition file, the quantity field or the factor); the rest are links
// added or removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/location.h"
#include "base/uni_string.h"
#include "model/records.h"

namespace mv {

enum class ListChangeKind : uint8_t {
  kNameAdded,
  kNameRemoved,
  kLinkAdded,
  kLinkRemoved,
  kEntryChanged,  // the cost entry, or the AVA item (its text or definition file)
  kFieldChanged,
  kFactorChanged,
};

// One change; its link as the newer version has it (the older for a removed
// one), 8-bit texts as the list holds them. `before` is the older value of
// what changed; empty for the other kinds. A name's line has no link.
struct ListChange {
  ListChangeKind kind = ListChangeKind::kLinkAdded;
  std::string name;
  std::string entryOrItem;
  std::string definitionFile;  // AVA side
  std::string quantityField;   // its number
  std::string factor;          // cost side
  std::string before;
};

// The changes between two versions of a side's list, given as their lines
// without the set name line: by name in byte order, of a name its own line
// first, then its links removed, changed and added.
std::vector<ListChange> ListChanges(LinkSide side, std::span<const std::string> older,
                                    std::span<const std::string> newer);

struct SideListPlace {
  LinkSide side;
  Location dataFolder;
  Location listFile;
};

struct CsvFileWritten {
  Location file;
  size_t lines = 0;  // without the heading line
};

// Writes Changes.csv into each distinct data folder of `sides`, listing the
// changes of the sides kept there in their order (csv_text.h), headings and
// kinds in the language of the add-on's resources. A side whose list has no
// kept version lists nothing; a list that is gone since counts as empty.
// false when a folder's file could not be written, or a side's list or its
// kept version does not read as a relation list (that folder gets none);
// `written` lists the files written.
// A cost link's entry is shown by the code `codes` gives for its number (an
// empty code, or no `codes`: the number), its quantity field by its name.
using CostEntryCodes = std::function<UniString(int32_t entry)>;
[[nodiscard]] bool WriteChangesCsv(const std::vector<SideListPlace>& sides, std::vector<CsvFileWritten>& written,
                                   const CostEntryCodes& codes = {});

}  // namespace mv
