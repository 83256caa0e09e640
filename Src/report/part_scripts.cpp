/*
 * Maps part names to the host's indices and compares two property scripts by their link lines
 * alone. Load has to run before IndexOf, which answers from the map that walk filled. The index
 * then goes to WithScript, and SameLinkLines compares two such texts by stepping through both with
 * NextLinkLine, copying neither.
 */
#include "part_scripts.h"

#include "propertyobjects/script_format.h"

namespace mv {
namespace {

bool IsLinkLine(std::string_view line) {
  using namespace scriptlines;
  return line.starts_with(kSetStart) || line.starts_with(kComponentStart) || line.starts_with(kReference) ||
         line.starts_with(kCommentedReference) || line.starts_with(kLeftOutStart);
}

// The next link line at or after `at`, which moves past it; false at the end.
bool NextLinkLine(std::string_view script, size_t& at, std::string_view& line) {
  while (at < script.size()) {
    size_t end = script.find('\n', at);
    if (end == std::string_view::npos) end = script.size();
    line = script.substr(at, end - at);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // For "a\r\n\r\nb" the line ends at 2 and loses its '\r'; the skip then moves `at` over 2 to
    // 4, onto b at 5.
    at = end;
    while (at < script.size() && (script[at] == '\r' || script[at] == '\n')) ++at;
    if (IsLinkLine(line)) return true;
  }
  return false;
}

}  // namespace

void PartScripts::Load() {
  // Cleared before the count is asked for, so after a failed count IndexOf answers 0 for every
  // name.
  byName_.clear();
  int32_t count = 0;
  if (GetLibPartCount(count) != 0) return;
  byName_.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t i = 1; i <= count; ++i) {
    MvLibPartRecord record{};
    record.index = i;
    int32_t result = GetLibPart(record);
    // Runs before the result is tested, so a failed part's record passes through it too.
    DestroyHostLocation(record, nullptr);
    if (result != 0) continue;
    size_t length = 0;
    while (length < MV_LIBPART_NAME_UNITS && record.name[length]) ++length;
    // emplace leaves an existing key alone: of parts 3 and 7 with one name, 3 stays.
    byName_.emplace(std::u16string(reinterpret_cast<const char16_t*>(record.name), length), i);
  }
}

int32_t PartScripts::IndexOf(const UniString& name) const {
  auto found = byName_.find(std::u16string(name.View()));
  return found == byName_.end() ? 0 : found->second;
}

bool SameLinkLines(std::string_view a, std::string_view b) {
  size_t atA = 0, atB = 0;
  std::string_view lineA, lineB;
  for (;;) {
    const bool moreA = NextLinkLine(a, atA, lineA), moreB = NextLinkLine(b, atB, lineB);
    if (moreA != moreB) return false;
    if (!moreA) return true;
    if (lineA != lineB) return false;
  }
}

}  // namespace mv
