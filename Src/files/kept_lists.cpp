#include "kept_lists.h"

#include <new>
#include <optional>

#include "base/file.h"
#include "text_lines.h"

namespace mv {
namespace {

constexpr int kKeptCopyNames = 99;

bool KeepCopy(const Location& file) {
  std::optional<TextBuffer> bytes = ReadWholeFile(file);
  Name name;
  if (!bytes || !file.GetLastLocalName(name)) return false;
  for (int n = 1; n <= kKeptCopyNames; ++n) {
    UniString keptName = n == 1 ? UniString::Printf("%T.unreadable", &name.Text())
                                : UniString::Printf("%T.unreadable-%ld", &name.Text(), static_cast<long>(n));
    Location kept = file;
    if (!kept.DeleteLastLocalName() || !kept.AppendToLocal(Name(keptName))) return false;
    if (kept.Exists()) continue;
    return File::ReplaceWhole(kept, bytes->View());
  }
  return false;
}

}  // namespace

// Memory short for the copy makes no copy, and says so.
bool KeepUnreadableList(const Location& file) {
  try {
    return KeepCopy(file);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace mv
