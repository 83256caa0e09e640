// The user of the dialog benchmarks: runs a dialog modally in the platform's
// dialog manager and, at its first request for input (after the first
// load), runs the benchmark's work inside it. Then the input ends and the
// dialog closes as cancelled, which undoes its changes. Alerts are answered
// with their first button, open-file and folder dialogs are cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dialog_user.h"
#include "host/dialogs.h"

namespace dialog_bench {

inline void RunAsUser(int16_t dialogId, mv::DialogCallback callback, intptr_t userData,
                      const std::function<void(int16_t dialog)>& work) {
  namespace plat = merivo::platform;
  struct User : plat::DialogUser {
    std::function<void(int16_t)> work;
    std::optional<plat::DialogEvent> NextEvent(int16_t dialog) override {
      if (work) {
        auto w = std::move(work);
        work = nullptr;
        w(dialog);
      }
      return std::nullopt;
    }
    int16_t AnswerAlert(const plat::AlertRequest&) override { return 1; }
    std::optional<std::u16string> AnswerOpenFile(const plat::OpenFileRequest&) override { return std::nullopt; }
    std::optional<std::u16string> AnswerFolder(const std::u16string&) override { return std::nullopt; }
  } user;
  user.work = work;
  plat::DialogUser* before = plat::SetDialogUser(&user);
  mv::ModalDialog(dialogId, MV_NO_RES_MODULE, callback, userData);
  plat::SetDialogUser(before);
}

}  // namespace dialog_bench
