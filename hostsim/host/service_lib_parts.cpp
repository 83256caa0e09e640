// The host's library parts: the *.lpo files of the project folder, which is
// the host's library, found at load; a part is made, given its sections and
// saved, or has a section updated; the add-on reads them back by index.
#include "service_table.h"

#include <merivo/result_codes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "faults.h"
#include "host_paths.h"
#include "service_common.h"

namespace merivo::host {
namespace fs = std::filesystem;
namespace {

// A guard against a runaway text without terminator in foreign memory.
constexpr std::size_t kMaxTextUnits = std::size_t{1} << 26;
constexpr std::size_t kMaxPathUnits = 32768;

// A part has one section of a type: a new one replaces the old in its place.
void PutSection(std::vector<LibPartSection>& sections, LibPartSection section) {
  auto it = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.type == section.type; });
  if (it != sections.end()) {
    *it = std::move(section);
  } else {
    sections.push_back(std::move(section));
  }
}

}  // namespace

void HostServices::LoadLibParts() {
  std::vector<fs::path> below, files;
  std::string error;
  if (!FilesBelow(project_, below, &error)) throw ProjectError(error);
  for (fs::path& f : below) {
    if (f.extension() == ".lpo") files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::string error;
    auto part = ReadLibPartFile(f, &error);
    if (!part) throw ProjectError(error);
    parts_.push_back(std::move(*part));
  }
}

// The project folder is the host's library: a part's file must lie below
// it, also after resolving "..", and links of the folders that exist.
bool HostServices::Inside(const fs::path& file) const {
  std::error_code ec;
  fs::path root = fs::weakly_canonical(project_, ec);
  if (ec) return false;
  fs::path target = fs::weakly_canonical(file.lexically_normal(), ec);
  if (ec) return false;
  auto [r, t] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  return r == root.end() && t != target.end();
}

LibPart* HostServices::PartAt(int32_t index) {
  if (index < 1 || static_cast<std::size_t>(index) > parts_.size()) return nullptr;
  return &parts_[static_cast<std::size_t>(index) - 1];
}

int32_t HostServices::SearchLibPart(MvLibPartRecord* record) {
  if (!record) return MV_ERR_GENERAL;
  std::u16string name = ReadU16(record->name, MV_LIBPART_NAME_UNITS);
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (parts_[i].name != name) continue;
    if (!AllocationSucceeds("location object of SearchLibPart")) return MV_ERR_GENERAL;
    record->index = static_cast<int32_t>(i + 1);
    record->location = NewLocation(parts_[i].location + u".lpo", this, "SearchLibPart");
    return MV_NO_ERROR;
  }
  return MV_ERR_LIBPART_NOT_FOUND;
}

int32_t HostServices::CreateLibPart(MvLibPartRecord* record) {
  if (!record || !record->location || !record->location->path) return MV_ERR_GENERAL;
  std::u16string path = ReadU16(record->location->path, kMaxPathUnits);
  if (path.empty() || !U16ToPath(path).is_absolute()) return MV_ERR_GENERAL;
  if (!Inside(U16ToPath(path))) {
    Log("host: CreateLibPart refused: " + Quote(U8(path)) + " is outside the project's library " +
        Quote(PathToUtf8(project_)));
    return MV_ERR_GENERAL;
  }
  if (!AllocationSucceeds("location object of CreateLibPart")) return MV_ERR_GENERAL;
  if (pending_) Log("library part " + Quote(U8(pending_->name)) + " discarded: never saved");
  LibPart part;
  part.location = path;
  part.typeCode = record->typeCode;
  part.name = ReadU16(record->name, MV_LIBPART_NAME_UNITS);
  part.parentId = ReadField8(record->parentId, sizeof record->parentId);
  part.creationFlag = record->creationFlag;
  pending_ = std::move(part);
  // The record gets a copy of the caller's location, owned by the caller
  // from now on; the caller's own object stays untouched.
  record->location = NewLocation(path, this, "CreateLibPart");
  Log("library part create: " + Quote(U8(pending_->name)) + " type " + std::to_string(pending_->typeCode) +
      " at " + U8(path));
  return MV_NO_ERROR;
}

int32_t HostServices::AddLibPartSection(const MvLibPartSectionHeader* header, const MvChar16* text) {
  if (!pending_ || !header || !text) return MV_ERR_GENERAL;
  PutSection(pending_->sections, LibPartSection{header->sectionType, ReadU16(text, kMaxTextUnits)});
  return MV_NO_ERROR;
}

int32_t HostServices::SaveLibPart(MvLibPartRecord* record) {
  if (!record || !pending_) return MV_ERR_GENERAL;
  LibPart part = std::move(*pending_);
  pending_.reset();
  std::string error;
  if (!WriteLibPartFile(part, &error)) {
    Log("library part " + Quote(U8(part.name)) + " not saved: " + error);
    return MV_ERR_GENERAL;
  }
  std::size_t index = 0;
  for (; index < parts_.size(); ++index) {
    if (parts_[index].location == part.location) break;
  }
  const bool replaced = index < parts_.size();
  if (replaced) {
    parts_[index] = std::move(part);
  } else {
    parts_.push_back(std::move(part));
  }
  record->index = static_cast<int32_t>(index + 1);
  const LibPart& saved = parts_[index];
  Log("library part saved: #" + std::to_string(index + 1) + " " + Quote(U8(saved.name)) + " -> " +
      PathToUtf8(saved.File()) + (replaced ? " (replaced)" : ""));
  return MV_NO_ERROR;
}

int32_t HostServices::UpdateLibPartSection(int32_t index, const MvLibPartSectionHeader* header,
                                           const MvChar16* text) {
  LibPart* part = PartAt(index);
  if (!part || !header || !text) return MV_ERR_GENERAL;
  LibPart updated = *part;
  PutSection(updated.sections, LibPartSection{header->sectionType, ReadU16(text, kMaxTextUnits)});
  std::string error;
  if (!WriteLibPartFile(updated, &error)) {
    Log("library part #" + std::to_string(index) + " not updated: " + error);
    return MV_ERR_GENERAL;
  }
  *part = std::move(updated);
  Log("library part updated: #" + std::to_string(index) + " " + Quote(U8(part->name)) + " -> " +
      PathToUtf8(part->File()));
  return MV_NO_ERROR;
}

int32_t HostServices::GetLibPartCount(int32_t* count) {
  if (!count) return MV_ERR_GENERAL;
  *count = static_cast<int32_t>(parts_.size());
  return MV_NO_ERROR;
}

int32_t HostServices::GetLibPart(MvLibPartRecord* record) {
  if (!record) return MV_ERR_GENERAL;
  const LibPart* part = PartAt(record->index);
  if (!part) return MV_ERR_GENERAL;
  if (!AllocationSucceeds("location object of GetLibPart")) return MV_ERR_GENERAL;
  record->typeCode = part->typeCode;
  WriteFieldU16(record->name, MV_LIBPART_NAME_UNITS, part->name);
  WriteField8(record->parentId, sizeof record->parentId, part->parentId);
  record->creationFlag = part->creationFlag;
  record->location = NewLocation(part->location + u".lpo", this, "GetLibPart");
  return MV_NO_ERROR;
}

int32_t HostServices::GetLibPartSection(int32_t index, MvLibPartSectionHeader* header, char** text) {
  const LibPart* part = PartAt(index);
  if (!part || !header || !text) return MV_ERR_GENERAL;
  for (const auto& s : part->sections) {
    if (s.type != header->sectionType) continue;
    std::string bytes = Utf16ToCp1252(s.text);
    if (!AllocationSucceeds("text handle of GetLibPartSection")) return MV_ERR_GENERAL;
    char* handle = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (!handle) return MV_ERR_GENERAL;
    std::memcpy(handle, bytes.data(), bytes.size());
    handle[bytes.size()] = 0;
    textHandles_.emplace(handle, "part #" + std::to_string(index) + " section " + SectionTypeText(s.type) + " (" +
                                     Quote(U8(part->name)) + ")");
    *text = handle;
    return MV_NO_ERROR;
  }
  return MV_ERR_GENERAL;
}

int32_t HostServices::GetBuiltInLibPartId(int32_t number, MvGuid* mainId, MvGuid* revisionId) {
  if (number != 147 || !mainId || !revisionId) return MV_ERR_GENERAL;
  *mainId = settings_.builtInPartMain;
  *revisionId = settings_.builtInPartRevision;
  return MV_NO_ERROR;
}

}  // namespace merivo::host
