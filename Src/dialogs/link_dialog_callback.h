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

// What one side does beyond what both do alike.
template <typename Run>
struct LinkDialogHandlers {
  void (*init)(int16_t dialog);  // at MsgInit: the layout
  // false when the user gave up, which closes the dialog as cancelled.
  bool (*firstLoad)(int16_t dialog, Run& run, uint16_t& status);
  // After the data folder button chose another folder.
  uint16_t (*reload)(int16_t dialog, Run& run, const Location& previousFolder);
  // A click on an item of the side's own; answers the dialog's result.
  int16_t (*clicked)(int16_t dialog, Run& run, int16_t item, uint16_t& status);
  uint16_t (*changed)(int16_t dialog, Run& run, int16_t item);
  bool& loadPending;  // set at MsgInit, consumed by the first MsgIdle
};

// A click. Answers the dialog's result (non-zero closes it without a status
// update) and leaves the status code in `status`.
template <typename Run>
int16_t LinkDialogClicked(const LinkDialogSide<Run>& side, const LinkDialogHandlers<Run>& on, int16_t dialog, Run& run,
                          int16_t item, uint16_t& status) {
  using namespace linkdialog;
  const LinkDialogItems& items = side.items;
  status = kClear;
  if (item == kOk) return ConfirmSelectedName(side, dialog, run, status);
  if (item == kCancel || item == -1) return CancelRun(side, run) ? item : 0;
  if (item == items.folderButton) {
    status = ChangeDataFolder(side, dialog, run, on.reload);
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
    return on.clicked(dialog, run, item, status);
  }
  return 0;
}

// The dialog callback of a side; user data is the run.
template <typename Run>
int16_t HandleLinkDialogMessage(const LinkDialogSide<Run>& side, const LinkDialogHandlers<Run>& on, int16_t message,
                                int16_t dialog, int16_t item, intptr_t userData) {
  using namespace linkdialog;
  Run& run = *reinterpret_cast<Run*>(userData);
  uint16_t status = kKeep;
  switch (message) {
    case MsgInit:
      on.init(dialog);
      on.loadPending = true;
      status = kClear;
      break;
    case MsgIdle:
      if (on.loadPending) {
        on.loadPending = false;
        if (!on.firstLoad(dialog, run, status)) return kCancel;
      }
      break;
    case MsgClose:
      // Every close but OK brings back the snapshot, whatever the table holds.
      if (item != kOk) RestoreSnapshot(side, run);
      status = kClear;
      break;
    case MsgClick:
      if (int16_t result = LinkDialogClicked(side, on, dialog, run, item, status)) return result;
      break;
    case MsgChange:
      status = on.changed(dialog, run, item);
      break;
    default:
      break;
  }
  ShowStatus(dialog, side.items.statusItem, side.items.statusList, status);
  return 0;
}

}  // namespace mv
