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

void ShowSaveOutcome(int16_t dialog, const LinkDialogItems& items, const ListSave& saved) {
  using namespace linkdialog;
  if (!saved || !saved.merged || saved.conflicts.empty()) {
    uint16_t code = !saved ? kSaveFailed : saved.merged ? kSavedMerged : kSaved;
    ShowStatus(dialog, items.statusItem, items.statusList, code);
    return;
  }
  std::string pattern;
  if (!GetResourceString8(items.statusList, kSavedWithConflicts, pattern, 255)) return;
  // The names stand where the text has %T.
  const size_t at = pattern.find("%T");
  UniString text = UniString::FromCodePage(pattern.substr(0, at));
  if (at != std::string::npos) {
    text.Append(NamesText(saved.conflicts));
    text.Append(UniString::FromCodePage(pattern.substr(at + 2)));
  }
  SetItemText(dialog, items.statusItem, text);
}

}  // namespace mv
