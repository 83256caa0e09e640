#include "part_scripts.h"

#include <cstring>

#include "host/host_calls.h"
#include "propertyobjects/script_format.h"

namespace mv {

void PartScripts::Load() {
  byName_.clear();
  int32_t count = 0;
  if (GetLibPartCount(count) != 0) return;
  byName_.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t i = 1; i <= count; ++i) {
    MvLibPartRecord record{};
    record.index = i;
    int32_t result = GetLibPart(record);
    DestroyHostLocation(record, nullptr);
    if (result != 0) continue;
    size_t length = 0;
    while (length < MV_LIBPART_NAME_UNITS && record.name[length]) ++length;
    byName_.emplace(std::u16string(reinterpret_cast<const char16_t*>(record.name), length), i);
  }
}

int32_t PartScripts::IndexOf(const UniString& name) const {
  auto found = byName_.find(std::u16string(name.View()));
  return found == byName_.end() ? 0 : found->second;
}

bool PartScripts::ScriptOf(int32_t index, std::string& script) {
  MvLibPartSectionHeader header{};
  header.sectionType = MV_SECTION_PROPERTY_SCRIPT;
  char* text = nullptr;
  int32_t result = GetLibPartSection(index, header, text);
  if (result != 0 || !text) {
    if (text) DisposeHandle(text);
    return false;
  }
  try {
    script.assign(text, std::strlen(text));
  } catch (...) {
    DisposeHandle(text);
    throw;
  }
  DisposeHandle(text);
  return true;
}

std::vector<std::string_view> LinkLinesOf(std::string_view script) {
  using namespace scriptlines;
  std::vector<std::string_view> lines;
  size_t at = 0;
  while (at < script.size()) {
    size_t end = script.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(at, end - at);
    if (line.starts_with(kSetStart) || line.starts_with(kComponentStart) || line.starts_with(kReference) ||
        line.starts_with(kCommentedReference) || line.starts_with(kLeftOutStart))
      lines.push_back(line);
    at = end;
    while (at < script.size() && (script[at] == '\r' || script[at] == '\n')) ++at;
  }
  return lines;
}

}  // namespace mv
