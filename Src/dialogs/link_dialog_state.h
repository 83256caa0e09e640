// The state of one run of a link dialog, and the items in which the two link
// dialogs differ.
#pragma once

#include <cstdint>
#include <vector>

#include "base/uni_string.h"
#include "model/records.h"

namespace mv {

template <typename Rec>
struct LinkDialogState {
  std::vector<Rec> snapshot;  // the side's table as Cancel restores it
  std::vector<Rec> rows;      // rows of the current name; row n is element n-1
  UniString currentName;
  bool modified = false;
};

using AvaLinkDialogState = LinkDialogState<AVARelationRec>;
using CostLinkDialogState = LinkDialogState<CostRelationRec>;

struct RowEditor {
  int16_t item;
  int16_t column;
};

// Item numbers of one link dialog.
struct LinkDialogItems {
  int16_t dialog;
  int16_t statusItem;
  int32_t statusList;
  int16_t namesList;
  int16_t nameEdit;
  int16_t rowsList;
  std::vector<RowEditor> rowEditors;
  int16_t setPopup;
  int16_t typePopup;
  int16_t fieldPopup;
  bool costSide;
};

extern const LinkDialogItems kAvaLinkDialog;
extern const LinkDialogItems kCostLinkDialog;

}  // namespace mv
