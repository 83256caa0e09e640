/*
 * Holds the module-wide state, reset together with the resource texts.
 */
#include "addon_state.h"

namespace mv {

AddOnState addOn;
MvChar16 moduleFilePath[261];

void ResetAddOnState() {
  addOn = AddOnState();
  resourceTexts = ResourceTexts();
}

}  // namespace mv
