/*
 * Holds the add-on's global state; the reset leaves the module path alone.
 */
#include "addon_state.h"

#include "model/project_settings.h"

namespace mv {

AddOnState addOn;
MvChar16 moduleFilePath[261];

void ResetAddOnState() {
  addOn = AddOnState();
  resourceTexts = ResourceTexts();
  settingsFitted = SettingsFitted();
}

}  // namespace mv
