#include "save_status.h"

#include <string>

#include "host/dialogs.h"
#include "host/resources.h"
#include "link_dialog_blocks.h"

namespace mv {
namespace {

// The line has room for a few names; the copy beside the list holds them all.
constexpr size_t kNamesShown = 8;

UniString NamesText(const std::vector<UniString>& names) {
  UniString text;
  const UniString separator(u", ");
  for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
    if (i > 0) text.Append(separator);
    text.Append(names[i]);
  }
  if (names.size() > kNamesShown) text.Append(UniString(u", ..."));
  return text;
}

}  // namespace

// The save's own text, then, when the replaced version could not be kept,
// the sentence that says so.
void ShowSaveOutcome(int16_t dialog, const LinkDialogItems& items, const ListSave& saved) {
  using namespace linkdialog;
  const bool withConflicts = saved && saved.merged && !saved.conflicts.empty();
  if (!withConflicts && !saved.versionNotKept) {
    uint16_t code = !saved ? kSaveFailed : saved.merged ? kSavedMerged : kSaved;
    ShowStatus(dialog, items.statusItem, items.statusList, code);
    return;
  }
  const uint16_t code = withConflicts ? kSavedWithConflicts : saved.merged ? kSavedMerged : kSaved;
  std::string pattern;
  if (!GetResourceString8(items.statusList, code, pattern, 255)) return;
  // The names stand where the text has %T.
  const size_t at = withConflicts ? pattern.find("%T") : std::string::npos;
  UniString text = UniString::FromCodePage(pattern.substr(0, at));
  if (at != std::string::npos) {
    text.Append(NamesText(saved.conflicts));
    text.Append(UniString::FromCodePage(pattern.substr(at + 2)));
  }
  std::string notKept;
  if (saved.versionNotKept && GetResourceString8(items.statusList, kVersionNotKept, notKept, 255)) {
    text.Append(u' ');
    text.Append(UniString::FromCodePage(notKept));
  }
  SetItemText(dialog, items.statusItem, text);
}

}  // namespace mv
