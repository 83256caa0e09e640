/*
 * Hands the name to the given side's own dialog; any other side value answers false, text
 * untouched.
 */
#include "link_dialogs.h"

#include "ava_link_dialog.h"
#include "cost_link_dialog.h"

namespace mv {

bool OpenLinkDialog(LinkSide side, UniString& text) {
  switch (side) {
    case LinkSide::kCost:
      return OpenCostLinkDialog(text);
    case LinkSide::kAVA:
      return OpenAvaLinkDialog(text);
  }
  return false;
}

}  // namespace mv
