// Shared by the files of the dialog manager's C API: every entry point runs
// its body under a guard, so that nothing unwinds into the module; a failed
// call answers as a bad call does.
#ifndef MERIVO_HOSTSIM_DIALOG_CALLS_H
#define MERIVO_HOSTSIM_DIALOG_CALLS_H

#include <merivo/dialog_api.h>

#include <string>

namespace merivo::platform::dlg {

template <typename R, typename F>
R Guard(R fallback, F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

template <typename F>
void Guard(F&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// A zero-terminated text from the module; empty for null.
inline std::u16string FromUnits(const MvChar16* text) {
  std::u16string out;
  if (!text) return out;
  while (*text) out.push_back(static_cast<char16_t>(*text++));
  return out;
}

// Tells the current user (if any) why an event or answer was not applied.
void Reject(const std::string& reason);

}  // namespace merivo::platform::dlg

#endif
