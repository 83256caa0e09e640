/*
 * Shows a modal popup of list-data sets; the callback works on a local number reached through
 * userData, and the caller's number changes only after OK.
 */
#include "list_data_set_chooser.h"

#include "host/dialogs.h"
#include "host/resources.h"
#include "link_dialog_blocks.h"

namespace mv {
namespace {

int16_t HandleChooserMessage(int16_t message, int16_t dialog, int16_t item, intptr_t userData) {
  int32_t& state = *reinterpret_cast<int32_t*>(userData);
  switch (message) {
    case MsgInit:
      FillListDataSetPopup(dialog, kChooserSetPopup);
      // With no set chosen (-1) the popup starts at set 1, so OK without a change answers 1.
      if (state == -1) state = 1;
      SetItemLong(dialog, kChooserSetPopup, state);
      return 0;
    case MsgClick:
      return item;
    case MsgChange:
      state = GetItemLong(dialog, kChooserSetPopup);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

int16_t ListDataSetChooserCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData) {
  return GuardedDialogMessage(message, [&] { return HandleChooserMessage(message, dialog, item, userData); });
}

bool ChooseListDataSet(int32_t* setIndex) {
  if (!setIndex) return false;
  int32_t state = *setIndex;
  // The callback writes through this address for as long as the dialog runs, so `state` must stay
  // alive until the call returns.
  int16_t result = ModalDialog(kChooserDialog, ResourceModule(), &ListDataSetChooserCallback,
                               reinterpret_cast<intptr_t>(&state));
  if (result != 1) return false;
  *setIndex = state;
  return true;
}

}  // namespace mv
