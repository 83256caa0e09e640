/*
 * Judges a project folder after a run by comparing two snapshots of its bytes with the journal of
 * what the run put in place or removed. TakeSnapshot, ReadJournal and ReadModuleFacts gather the
 * evidence, and CheckProject weighs it file by file, passing relation lists to CheckRelationList
 * and library parts to the host's own reader. Snapshot and journal must use the same relative path
 * form, since files are matched by that text. The second snapshot has to show the folder as it
 * still is on disk, because some checks read the files again.
 */
#include "project_files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <tuple>

#include "project.h"
#include "resource_store.h"
#include "service_table.h"
#include "text.h"

namespace merivo::sweep {
namespace fs = std::filesystem;
namespace {

// A file that cannot be opened gives the same empty string as an empty file.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool IsTemporary(const std::string& name) {
  return name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// Works on the path text alone, without touching the disk, so it also serves for files that no
// longer exist. A file outside the project comes out with leading ".." parts.
std::string Relative(const fs::path& file, const fs::path& project) {
  return file.lexically_relative(project).generic_string();
}

// The views point into the caller's bytes, which must outlive them. One line without CR LF clears
// the flag for the whole text: "a\r\nb" gives the lines "a" and "b" and false. Empty input gives
// no lines and leaves the flag true.
std::vector<std::string_view> Lines(std::string_view bytes, bool* crlf) {
  std::vector<std::string_view> lines;
  *crlf = true;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      *crlf = false;
      lines.push_back(bytes);
      break;
    }
    std::string_view line = bytes.substr(0, end);
    if (line.empty() || line.back() != '\r') {
      *crlf = false;
    } else {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

// The four fields of a line, split at the first three ';'.
std::optional<std::vector<std::string_view>> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (int i = 0; i < 3; ++i) {
    std::size_t semicolon = line.find(';');
    if (semicolon == std::string_view::npos) return std::nullopt;
    fields.push_back(line.substr(0, semicolon));
    line.remove_prefix(semicolon + 1);
  }
  // Further semicolons stay in the last field: "a;1;2;3;4" ends with the field "3;4".
  fields.push_back(line);
  return fields;
}

// Takes the whole text or nothing: "12" gives 12, while "12x" and the empty text give no value.
// Leading blanks and a sign are accepted, as strtoll does.
std::optional<long long> Integer(std::string_view text) {
  std::string s(text);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  long long value = std::strtoll(s.c_str(), &end, 10);
  if (*end) return std::nullopt;
  return value;
}

std::string Shown(std::string_view bytes) {
  std::string out;
  // The limit counts input bytes, so escapes can make the result longer than 80 characters. The
  // unsigned type keeps a byte such as 0xE9 from being sign-extended, so it prints as \xE9.
  for (unsigned char c : bytes.substr(0, 80)) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return bytes.size() > 80 ? out + "..." : out;
}

}  // namespace

Snapshot TakeSnapshot(const fs::path& project) {
  Snapshot snapshot;
  std::error_code ec;
  // An error while opening or advancing ends the walk, and the snapshot keeps what was read until
  // then.
  for (auto it = fs::recursive_directory_iterator(project, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string relative = Relative(it->path(), project);
    if (IsTemporary(it->path().filename().string())) {
      snapshot.temporaries.push_back(relative);
    } else {
      snapshot.files[relative] = ReadBytes(it->path());
    }
  }
  // Directory order is unspecified; sorting makes the list repeatable, as the map already does for
  // the files.
  std::sort(snapshot.temporaries.begin(), snapshot.temporaries.end());
  return snapshot;
}

Journal ReadJournal(const fs::path& folder, const fs::path& project) {
  Journal journal;
  std::error_code ec;
  // Journaled paths are compared as text, so the project path is resolved first; otherwise a
  // symbolic link in it could make the project's own files look outside.
  const fs::path root = fs::weakly_canonical(project, ec);
  std::ifstream index(folder / "index", std::ios::binary);
  std::string line;
  while (std::getline(index, line)) {
    std::vector<std::string> parts;
    std::stringstream fields(line);
    for (std::string part; std::getline(fields, part, '\t');) parts.push_back(part);
    const bool damaged = parts.size() >= 3 && parts[0] == "damaged";
    // Accepted lines are tab-separated: "removed" and a path, "damaged" with a path and a reason,
    // or a version's number and a path. Anything else is skipped.
    if (parts.size() < 2 || (parts[0] != "removed" && !damaged && parts.size() != 2)) continue;
    const std::string path = Relative(parts[1], root);
    // Tested before the kind of entry, so outside files never enter the maps that CheckProject
    // looks up by relative path.
    if (path.empty() || path.rfind("..", 0) == 0) {
      journal.outside.push_back(parts[1]);
    } else if (parts[0] == "removed") {
      journal.removed.insert(path);
    } else if (damaged) {
      journal.damaged.push_back(path + " (" + parts[2] + ")");
    } else {
      // The number names the file with the saved content: an entry "3" reads 3.version. Several
      // versions of one path are kept in journal order.
      journal.versions[path].push_back(ReadBytes(folder / (parts[0] + ".version")));
    }
  }
  return journal;
}

std::optional<ModuleFacts> ReadModuleFacts(const fs::path& module, std::string* error) {
  auto resources = platform::ReadResourceFile(platform::LocalisedResourcePath(module, "en"));
  if (!resources) {
    if (error) *error = "cannot read the resources of " + module.string();
    return std::nullopt;
  }
  ModuleFacts facts;
  // The quantity fields: one string list each from 32650 on, item 5 the number.
  for (int32_t id = 32650; id <= 32733; ++id) {
    auto list = resources->stringLists.find(id);
    // An absent or short list adds no row, so a row is a position among the numbers collected, not
    // the list's id minus 32650.
    if (list == resources->stringLists.end() || list->second.size() < 5) continue;
    auto number = Integer(host::Utf16ToUtf8(list->second[4]));
    if (number) facts.quantityNumbers.push_back(static_cast<uint32_t>(*number));
  }
  auto names = resources->stringLists.find(32600);
  if (names == resources->stringLists.end() || names->second.size() < 5 || facts.quantityNumbers.empty()) {
    if (error) *error = "the resources of " + module.string() + " lack the quantity fields or the file names";
    return std::nullopt;
  }
  facts.costListName = host::Utf16ToUtf8(names->second[0]);
  facts.avaListName = host::Utf16ToUtf8(names->second[4]);
  return facts;
}

std::vector<std::string> CheckRelationList(std::string_view bytes, bool costSide, const ModuleFacts& facts) {
  std::vector<std::string> problems;
  bool crlf = false;
  std::vector<std::string_view> lines = Lines(bytes, &crlf);
  // The first line is tested for presence alone; the loop below starts at the second, so it is
  // never split into fields.
  if (lines.empty() || lines[0].empty()) problems.push_back("no list-data set on line 1");
  if (!crlf) problems.push_back("a line does not end with CR LF (cut short?)");
  // The cost table's order: name (UTF-16 units), quantity field row, cost
  // entry, factor. A file carries the field's number; its row is the first
  // row with that number.
  using Key = std::tuple<std::u16string, std::size_t, long long, double>;
  std::optional<Key> previous;
  std::set<std::string_view> seen;
  const auto& numbers = facts.quantityNumbers;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string where = "line " + std::to_string(i + 1) + " '" + Shown(lines[i]) + "'";
    auto fields = Fields(lines[i]);
    if (!fields) {
      problems.push_back(where + ": fewer than four fields");
      continue;
    }
    // Compares the whole line byte for byte. The order test further down cannot find repeats,
    // because equal keys are not out of order.
    if (!seen.insert(lines[i]).second) problems.push_back(where + ": the same relation twice");
    // The number is the third field of a cost list and the second of the other list.
    auto number = Integer((*fields)[costSide ? 2 : 1]);
    auto row = number ? std::find(numbers.begin(), numbers.end(), static_cast<uint32_t>(*number)) : numbers.end();
    if (row == numbers.end()) {
      problems.push_back(where + ": no quantity field has this number");
      continue;
    }
    // The other list has no order to keep, so its lines are done here.
    if (!costSide) continue;
    auto entry = Integer((*fields)[1]);
    char* end = nullptr;
    const std::string factorText((*fields)[3]);
    const double factor = std::strtod(factorText.c_str(), &end);
    if (!entry || *end) {
      problems.push_back(where + ": the cost entry or the factor is not a number");
      continue;
    }
    // With the numbers {7, 3}, the line "Wall;12;3;1.5" gets the key (Wall, 1, 12, 1.5), so
    // "Wall;9;7;2" after it is out of order: its row is 0. The name is converted because code page
    // bytes sort differently: the euro sign is 0x80, below 0xE9, but U+20AC is above U+00E9.
    Key key{host::Utf8ToUtf16(host::Cp1252ToUtf8((*fields)[0])), static_cast<std::size_t>(row - numbers.begin()),
            *entry, factor};
    if (previous && key < *previous) problems.push_back(where + ": out of the table's order");
    // Updated even after a complaint, so each line is measured against its neighbour: rows 0, 5,
    // 1, 2 under one name give a single problem, at row 1.
    previous = key;
  }
  return problems;
}

// Takes the union of both snapshots, so vanished and newly appeared files are judged too. The
// journal's damaged and outside lists are not consulted here; content decides.
FileCheck CheckProject(const fs::path& project, const Snapshot& before, const Snapshot& after, const Journal& journal,
                       const ModuleFacts& facts) {
  FileCheck check;
  std::set<std::string> paths;
  for (const auto& [path, bytes] : before.files) paths.insert(path);
  for (const auto& [path, bytes] : after.files) paths.insert(path);
  for (const std::string& path : paths) {
    ++check.checked;
    auto was = before.files.find(path);
    auto is = after.files.find(path);
    auto versions = journal.versions.find(path);
    bool sound = false;
    if (is == after.files.end()) {
      // Gone: sound when it was never there, or the run removed it on purpose.
      sound = was == before.files.end() || journal.removed.count(path) != 0;
    } else {
      // Any journaled version will do, not just the last, since a later replacement may have
      // failed. A new file has no earlier bytes to match and must equal a version.
      sound = (was != before.files.end() && was->second == is->second) ||
              (versions != journal.versions.end() &&
               std::find(versions->second.begin(), versions->second.end(), is->second) != versions->second.end());
    }
    if (!sound) {
      std::string now = is == after.files.end()
                            ? std::string("missing")
                            : std::to_string(is->second.size()) + " bytes '" + Shown(is->second) + "'";
      check.lost.push_back(path + ": " + now + ", neither as before the run nor a version put in place whole");
    }
    // A missing file has no content to read, even when its removal was sound.
    if (is == after.files.end()) continue;
    const std::string name = fs::path(path).filename().string();
    if (name == facts.costListName || name == facts.avaListName) {
      for (const std::string& problem : CheckRelationList(is->second, name == facts.costListName, facts)) {
        check.unreadable.push_back(path + ": " + problem);
      }
    } else if (fs::path(path).extension() == ".lpo") {
      std::string error;
      if (!host::ReadLibPartFile(project / path, &error)) check.unreadable.push_back(path + ": " + error);
    }
  }
  // The host reads the project the next time as it does now: the list data,
  // the preferences and every library part.
  try {
    // Constructing the host's services is the whole test; an exception becomes one more unreadable
    // entry instead of ending the check.
    host::HostServices next(project);
  } catch (const std::exception& e) {
    check.unreadable.push_back(std::string("the host cannot load the project again: ") + e.what());
  }
  return check;
}

}  // namespace merivo::sweep
