// The callback both link dialogs run. Every message starts with status 0
// and ends by showing the status code its handler left; the first idle
// message after MsgInit runs the side's first load; a close other than OK
// brings back the snapshot. Clicks on the items both dialogs have are handled
// alike, the side handles its own items and every change.
#pragma once

#include <cstdint>

#include "base/location.h"
#include "host/dialogs.h"
#include "link_dialog_blocks.h"
#include "link_dialog_names.h"
#include "link_dialog_rows.h"
#include "link_dialog_side.h"
#include "link_dialog_state.h"

namespace mv {

// A click. Answers the dialog's result (non-zero closes it without a status
// update) and leaves the status code in `status`.
template <typename Run>
int16_t LinkDialogClicked(const LinkDialogSide<Run>& side, int16_t dialog, Run& run, int16_t item, uint16_t& status) {
  using namespace linkdialog;
  const LinkDialogItems& items = side.items;
  status = kClear;
  if (item == kOk) return ConfirmSelectedName(side, dialog, run, status);
  if (item == kCancel || item == -1) return CancelRun(side, run) ? item : 0;
  if (item == items.folderButton) {
    status = ChangeDataFolder(side, dialog, run, side.reload);
  } else if (item == items.newName) {
    status = AddNewName(side, dialog, run);
  } else if (item == items.deleteName) {
    status = DeleteSelectedName(side, dialog, run);
  } else if (item == items.save) {
    SaveAndTakeSnapshot(side, dialog, run);
    status = kKeep;  // the save's own text stays
  } else if (item == items.generateAll) {
    status = GenerateAllNames(side, dialog);
  } else if (item == items.rowsList) {
    status = RowsListClicked(side, dialog, run);
  } else if (item == items.addRow) {
    status = AddRow(side, dialog, run);
  } else if (item == items.removeRow) {
    status = RemoveRow(side, dialog, run);
  } else {
    return side.clicked(dialog, run, item, status);
  }
  return 0;
}

// The dialog callback of a side; user data is the run.
template <typename Run>
int16_t HandleLinkDialogMessage(const LinkDialogSide<Run>& side, int16_t message, int16_t dialog, int16_t item,
                                intptr_t userData) {
  using namespace linkdialog;
  Run& run = *reinterpret_cast<Run*>(userData);
  uint16_t status = kKeep;
  switch (message) {
    case MsgInit:
      side.init(dialog);
      run.loadPending = true;
      run.renameRefused = false;
      status = kClear;
      break;
    case MsgIdle:
      if (run.loadPending) {
        run.loadPending = false;
        if (!side.firstLoad(dialog, run, status)) return kCancel;
      }
      break;
    case MsgClose:
      // Every close but OK brings back the snapshot, whatever the table holds.
      if (item != kOk) RestoreSnapshot(side, run);
      status = kClear;
      break;
    case MsgClick:
      if (int16_t result = LinkDialogClicked(side, dialog, run, item, status)) return result;
      break;
    case MsgChange:
      status = side.changed(dialog, run, item);
      break;
    default:
      break;
  }
  if (!side.showOwnStatus || !side.showOwnStatus(dialog, status))
    ShowStatus(dialog, side.items.statusItem, side.items.statusList, status);
  return 0;
}

}  // namespace mv
