#include "service_call.h"

#include <algorithm>
#include <new>
#include <string>

#include "addon_state.h"
#include "dialogs/link_dialogs.h"
#include "entry_points.h"
#include "base/debug.h"
#include "base/file.h"
#include "files/definition_files.h"
#include "files/side_lists.h"
#include "first_use.h"
#include "host/boundary.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "model/records.h"
#include "model/resource_ids.h"

namespace mv {
namespace {

constexpr size_t kReturnedTextUnits = MV_SERVICE_TEXT_UNITS - 1;

// The list named by string `item` of list 32600 in `folder`, when the folder
// is set and the file is there.
bool ExistingListFile(const Location& folder, int32_t item, Location& file) {
  if (!folder.IsUsable()) return false;
  std::string name;
  if (!GetResourceString8(kTextListId, item, name, 255) || name.empty()) return false;
  Location at = folder;
  if (!at.AppendToLocal(Name(UniString::FromCodePage(name))) || !at.IsFile()) return false;
  file = at;
  return true;
}

}  // namespace

UniString ReadServiceText(const MvServiceRequestBlock& block) {
  size_t length = 0;
  while (length < MV_SERVICE_TEXT_UNITS && block.text[length] != 0) ++length;
  return UniString(reinterpret_cast<const char16_t*>(block.text), length);
}

void WriteServiceText(MvServiceRequestBlock& block, const UniString& text) {
  size_t length = std::min(text.Length(), kReturnedTextUnits);
  for (size_t i = 0; i < length; ++i) block.text[i] = text[i];
  block.text[length] = 0;
}

void ReadRelationListsAndDefinitionFiles() {
  Location file;
  // The AVA list is read after the definition files, which tell the system
  // they will be read as they are measured: it may come from the disk while
  // they are parsed.
  if (ExistingListFile(avaLinks.dataFolder, kAvaRelationFileItem, file)) File::AdviseWillRead(file);
  if (ExistingListFile(costLinks.dataFolder, kCostRelationFileItem, file))
    (void)ReadSideRelationList(LinkSide::kCost, file);
  ReadAllAVADefinitionFiles();
  if (ExistingListFile(avaLinks.dataFolder, kAvaRelationFileItem, file)) {
    // Lines left without their item are told when the dialog opens, once the
    // definition files were read there again.
    if (ReadSideRelationList(LinkSide::kAVA, file).outcome == ListOutcome::kRead)
      avaLinks.unmatchedToTell = !avaLinks.unmatchedLines.empty();
  }
}

void EnsureFirstReading() {
  if (!addOn.definitionFilesPending) return;
  addOn.definitionFilesPending = false;
  // Lists that could not be read whole are read again by the next call:
  // a dialog never shows, nor saves, a table that was never read.
  try {
    ReadRelationListsAndDefinitionFiles();
  } catch (...) {
    addOn.definitionFilesPending = true;
    throw;
  }
}

namespace {

int32_t ServeCall(MvServiceRequestBlock* request) {
  NotifyHandlerEntry(1);
  EnsureFirstUseInit();
  EnsureFirstReading();
  if (!request || request->kind != 1) return ErrMissingFunction;

  UniString text = ReadServiceText(*request);
  const LinkSide side = addOn.workingMode == kCostMode ? LinkSide::kCost : LinkSide::kAVA;
  bool chosen = OpenLinkDialog(side, text);
  if (!chosen) {
    request->text[0] = 0;
    return ResultCancelled;
  }
  WriteServiceText(*request, text);
  // The name was chosen whatever the store answers; a store that fails here
  // (memory short included) fails again at unload, whose result reports it.
  // Settings made from a first use that failed are never stored.
  Guarded(0, [] { return StoreAddOnSettings(); });
  return 0;
}

}  // namespace

// Out of memory, or any other exception, answers the host's general error
// with the request block as it came; the add-on stays usable.
int32_t HandleServiceCall(MvServiceRequestBlock* request) {
  return Guarded(ErrGeneral, [&] { return ServeCall(request); });
}

}  // namespace mv
