/*
 * Copies go to the first free name in the list's own folder; keeping an unreadable list first
 * reads it whole into memory, then takes the same path.
 */
#include "kept_lists.h"

#include <new>
#include <optional>

#include "base/file.h"
#include "text_lines.h"

namespace mv {
namespace {

// Counts the unnumbered name too, so the last one tried ends in "-99"; when all are taken, nothing
// is written.
constexpr int kKeptCopyNames = 99;

}  // namespace

bool KeepBesideList(const Location& file, const char* suffix, std::string_view bytes) {
  Name name;
  if (!file.GetLastLocalName(name)) return false;
  for (int n = 1; n <= kKeptCopyNames; ++n) {
    UniString keptName = n == 1 ? UniString::Printf("%T.%s", &name.Text(), suffix)
                                : UniString::Printf("%T.%s-%ld", &name.Text(), suffix, static_cast<long>(n));
    Location kept = file;
    if (!kept.DeleteLastLocalName() || !kept.AppendToLocal(Name(keptName))) return false;
    if (kept.Exists()) continue;
    // A failed write ends the search with false; later numbers are not tried.
    return File::ReplaceWhole(kept, bytes);
  }
  return false;
}

// Memory short for the copy makes no copy, and says so.
bool KeepUnreadableList(const Location& file) {
  try {
    std::optional<TextBuffer> bytes = ReadWholeFile(file);
    return bytes && KeepBesideList(file, "unreadable", bytes->View());
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace mv
