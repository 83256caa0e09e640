// The edge between the module and the host. Nothing the module throws may
// reach the host: an exception unwinding into the host's frames ends the host
// application, and with it the user's unsaved model. So every function the
// host calls (the two exports, the entry points, the menu and service
// handlers, each dialog callback) runs its body through Guarded, which turns
// anything thrown (out of memory above all) into an answer the host knows.
#pragma once

#include <cstdint>
#include <utility>

#include "merivo/dialog_api.h"

namespace mv {

// `body()`, or `fallback` when it throws.
template <typename R, typename F>
R Guarded(R fallback, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    return fallback;
  }
}

// The dialog item that cancels a dialog, in every dialog of the module.
inline constexpr int16_t kDialogCancelItem = 2;

// A dialog callback's body. A message whose handling fails answers 0, which
// keeps the dialog open (the user may try again or cancel), except an idle
// message: there a dialog makes its first load, and a dialog that could not
// load what it shows closes as cancelled.
template <typename F>
int16_t GuardedDialogMessage(int16_t message, F&& body) noexcept {
  return Guarded<int16_t>(message == MV_MSG_IDLE ? kDialogCancelItem : 0, std::forward<F>(body));
}

}  // namespace mv
