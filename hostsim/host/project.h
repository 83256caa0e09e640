// The files of a project folder that the host reads at start: the settings
// file, the list data and the library part files (*.lpo).
#pragma once

#include <merivo/records.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace merivo::host {

// Bytes as a message may show them on a terminal: printable characters of
// valid UTF-8 as they are; control characters (C0, DEL, C1), bytes that are
// not UTF-8 and the backslash as \xNN (the backslash as \\).
std::string EscapeBytes(std::string_view bytes);

// The bytes of a file; nullopt when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

// A project file that cannot be read or holds a bad line. The message may
// quote bytes of a damaged file, so it is kept escaped.
class ProjectError : public std::runtime_error {
 public:
  explicit ProjectError(const std::string& what) : std::runtime_error(EscapeBytes(what)) {}
};

struct ProjectSettings {
  std::string language;  // empty: not set
  bool refuseServiceEnable = false;
  MvGuid builtInPartMain{};
  MvGuid builtInPartRevision{};
  uint32_t hostVersion = 1;
  std::string listDataFile = "listdata.txt";  // relative to the project folder

  ProjectSettings();
  // Reads <project>/project.ini; a missing file gives the defaults.
  static ProjectSettings Load(const std::filesystem::path& projectFolder);
};

// List data: sets with entries of kinds 1 to 3. Texts are Windows-1252, as
// the records carry them; they are cut to the record fields only on copying.
struct ListDataEntry {
  std::string code;
  std::string text;
  std::string second;  // kind 3: the code of its kind-2 entry
};
struct ListDataSet {
  std::string name;
  std::vector<ListDataEntry> entries[3];  // by kind - 1
};
// Reads the list-data file (UTF-8); an empty file gives no sets. A file that
// is missing or not a regular file is a ProjectError: a project's catalogue
// never silently comes out empty.
std::vector<ListDataSet> LoadListData(const std::filesystem::path& file);

// One library part as the host keeps it.
struct LibPartSection {
  uint32_t type = 0;
  std::u16string text;
};
struct LibPart {
  std::u16string location;  // full path of the part without ".lpo"
  int32_t typeCode = 0;
  std::u16string name;
  std::string parentId;  // 8-bit text
  uint8_t creationFlag = 0;
  std::vector<LibPartSection> sections;

  std::filesystem::path File() const;  // location + ".lpo"
};
// Writes the part's file (a new file renamed over the old one); false when
// the folder does not exist or the file cannot be written.
bool WriteLibPartFile(const LibPart& part, std::string* error);
// Reads one part file; nullopt with *error on a malformed file.
std::optional<LibPart> ReadLibPartFile(const std::filesystem::path& file, std::string* error);

// A section type as its four characters ("PRSC"), or 0x and eight hex digits.
std::string SectionTypeText(uint32_t type);

// Paths as the module sees them (UTF-16) and as the transcript shows them
// (UTF-8), never through the ANSI code page of Windows.
std::u16string PathToU16(const std::filesystem::path& path);
std::filesystem::path U16ToPath(std::u16string_view path);
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path Utf8ToPath(std::string_view path);

}  // namespace merivo::host
