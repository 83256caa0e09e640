// What a run with a fault left in its project folder, and whether that is
// sound: every file either as it was before the run or as one of the
// versions the run put in place whole, the relation lists and library parts
// readable, and the relation lists in their table's order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace merivo::sweep {

// The regular files of a project folder, by path relative to it ('/'
// separated), with their bytes. The temporaries of a replace (".NAME.*.tmp")
// are listed apart: a temporary left behind is litter, not a lost file.
struct Snapshot {
  std::map<std::string, std::string> files;
  std::vector<std::string> temporaries;
};
Snapshot TakeSnapshot(const std::filesystem::path& project);

// The file fault shim's journal of one run (see hostsim/shim/fault_shim.h).
struct Journal {
  std::map<std::string, std::vector<std::string>> versions;  // relative path -> each content put in place
  std::set<std::string> removed;
  std::vector<std::string> damaged;  // "PATH (why)"
  std::vector<std::string> outside;  // files put in place or removed outside the project folder
};
Journal ReadJournal(const std::filesystem::path& folder, const std::filesystem::path& project);

// What the add-on's resources say about its files.
struct ModuleFacts {
  std::vector<uint32_t> quantityNumbers;  // the number of each quantity field row
  std::string costListName;               // file names of the relation lists
  std::string avaListName;
};
std::optional<ModuleFacts> ReadModuleFacts(const std::filesystem::path& module, std::string* error);

// The problems of one relation list's bytes, none when it is sound: a first
// line (the list-data set), lines that end with CR LF, four fields a line, a
// quantity field number the module has; a cost list in its table's order
// (name, quantity field row, cost entry, factor) without identical lines.
std::vector<std::string> CheckRelationList(std::string_view bytes, bool costSide, const ModuleFacts& facts);

struct FileCheck {
  std::size_t checked = 0;              // files looked at
  std::vector<std::string> lost;        // not as before and not a version put in place whole
  std::vector<std::string> unreadable;  // a relation list, library part or the preferences that do not read
};
// Compares the folder after a run with the one before it and the run's
// journal, and reads what the host and the add-on will read next time.
FileCheck CheckProject(const std::filesystem::path& project, const Snapshot& before, const Snapshot& after,
                       const Journal& journal, const ModuleFacts& facts);

}  // namespace merivo::sweep
