#include "menu.h"

#include "addon_state.h"
#include "first_use.h"
#include "host/boundary.h"
#include "host/host_calls.h"
#include "report_command.h"

namespace mv {
namespace {

MvMenuItemRef ItemRef(uint16_t menuListId, int32_t item) {
  MvMenuItemRef ref{};
  ref.menuListId = menuListId;
  ref.itemNumber = item;
  return ref;
}

uint32_t WithMark(uint32_t flags, bool on) {
  return on ? (flags | MV_MENU_FLAG_CHECKED) : (flags & ~MV_MENU_FLAG_CHECKED);
}

}  // namespace

// Without force, choosing a marked item switches it off: item 1 while marked gives kNoMode, while
// unmarked it gives kCostMode and clears item 2. With force the item ends up marked either way,
// and item 0 clears both.
void SetMenuMode(uint16_t menuListId, int32_t item, bool force) {
  MvMenuItemRef ref1 = ItemRef(menuListId, 1), ref2 = ItemRef(menuListId, 2);
  uint32_t flags1 = 0, flags2 = 0;
  GetMenuItemFlags(ref1, flags1);
  GetMenuItemFlags(ref2, flags2);
  bool marked1 = (flags1 & MV_MENU_FLAG_CHECKED) != 0;
  bool marked2 = (flags2 & MV_MENU_FLAG_CHECKED) != 0;

  bool mark1, mark2;
  uint16_t mode;
  if (item == 1) {
    bool off = marked1 && !force;
    mark1 = !off;
    mark2 = false;
    mode = off ? kNoMode : kCostMode;
  } else if (item == 2) {
    bool off = marked2 && !force;
    mark1 = false;
    mark2 = !off;
    mode = off ? kNoMode : kAvaMode;
  } else if (item == 0 && force) {
    mark1 = mark2 = false;
    mode = kNoMode;
  } else {
    return;
  }
  SetMenuItemFlags(ref1, WithMark(flags1, mark1));
  SetMenuItemFlags(ref2, WithMark(flags2, mark2));
  addOn.workingMode = mode;
}

// A first use that fails by an exception answers the host's general error;
// the mode is then left as it was.
int32_t HandleMenuCommand(const MvMenuCommandRecord* command) {
  return Guarded(ErrGeneral, [&] {
    NotifyHandlerEntry(1);
    EnsureFirstUseInit();
    if (!command) return 0;
    // Item 3 is a command: it writes the link report and marks nothing; the
    // service's state is set from the mode after it, as after every item.
    if (command->itemNumber == kReportMenuItem) RunLinkReport();
    uint16_t previousMode = addOn.workingMode;
    SetMenuMode(command->menuListId, command->itemNumber, false);
    if (SetServiceEnabled(kServiceId, addOn.workingMode != kNoMode) == ResultRefused)
      SetMenuMode(command->menuListId, previousMode, true);
    return 0;
  });
}

}  // namespace mv
