// The C API's dialogs that ask the user without a dialog resource of the
// module's: resource alerts, the open-file dialog and folder dialogs.
#include <merivo/dialog_api.h>

#include <cwctype>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "dialog_calls.h"
#include "dialog_user.h"
#include "text_codec.h"

namespace fs = std::filesystem;

using namespace merivo::platform;
using merivo::platform::dlg::FromUnits;
using merivo::platform::dlg::Guard;
using merivo::platform::dlg::Reject;

// Puts alerts, open-file requests and folder requests to the current DialogUser and checks each
// answer before the module gets it. With no user, or when the user's code throws, an alert answers
// its last button, while the file and folder calls answer 0. Folder dialogs are heap objects whose
// address is the module's handle; a static set of live handles is consulted before one is
// dereferenced. Such a dialog is created, optionally given a preset folder, invoked, read and then
// destroyed, and its one folder field serves as both preset and answer.
struct MvFolderDialog {
  std::u16string folder;
};

namespace {

std::set<const MvFolderDialog*>& LiveFolderDialogs() {
  static std::set<const MvFolderDialog*> live;
  return live;
}

// Works unit by unit, so the length stays the same and surrogate pairs are not folded as one
// character; the mapping follows the current C locale.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// A relative path is resolved against the working directory, and "a/../b" becomes "b" by text
// alone, without following links. If resolving fails, the path comes back as given.
std::u16string AbsolutePath(const std::u16string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return path;
  return absolute.lexically_normal().u16string();
}

// Shows the alert to the user, with `param` in place of every "^1" of its
// text when given; answers the button pressed.
int16_t ShowAlert(MvResModule module, int16_t alertId, const std::u16string* param) {
  auto alert = merivo::platform::FindAlert(module, alertId);
  // Buttons are numbered from 1, so 0 can only mean that there was no alert to show.
  if (!alert || alert->buttons.empty()) return 0;
  const auto last = static_cast<int16_t>(alert->buttons.size());
  DialogUser* user = CurrentDialogUser();
  if (!user) return last;
  std::u16string text = alert->text;
  if (param) {
    // The search resumes behind the inserted text; a parameter that itself contains "^1" would
    // otherwise be replaced without end. With "a^1b^1" and "xy", the first hit at 1 gives
    // "axyb^1", and the search goes on from 3 and hits at 4.
    for (size_t at = text.find(u"^1"); at != std::u16string::npos; at = text.find(u"^1", at + param->size()))
      text.replace(at, 2, *param);
  }
  AlertRequest request{module, alertId, text, alert->buttons};
  int16_t answer = last;
  try {
    answer = user->AnswerAlert(request);
  } catch (...) {
    return last;
  }
  if (answer < 1 || answer > last) {
    Reject("alert " + std::to_string(alertId) + " has no button " + std::to_string(answer));
    return last;
  }
  return answer;
}

}  // namespace

extern "C" {

int16_t MvDgResourceAlert(MvResModule module, int16_t alertId) {
  return Guard<int16_t>(0, [&] { return ShowAlert(module, alertId, nullptr); });
}

int16_t MvDgResourceAlertParam(MvResModule module, int16_t alertId, const MvChar16* param) {
  return Guard<int16_t>(0, [&] {
    const std::u16string text = FromUnits(param);
    return ShowAlert(module, alertId, &text);
  });
}

int32_t MvDgGetOpenFile(MvChar16* result, int32_t capacity, int16_t typeCount, const MvFileTypeItem* types,
                        const MvChar16* startFolder, const MvChar16* title, int32_t) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!result || capacity <= 0 || typeCount < 0 || (typeCount > 0 && !types)) return 0;
    // Emptied before anything else can fail, so a cancelled or refused request leaves an empty
    // string in the caller's buffer.
    result[0] = 0;
    OpenFileRequest request;
    request.title = FromUnits(title);
    request.startFolder = FromUnits(startFolder);
    for (int16_t i = 0; i < typeCount; ++i)
      request.types.push_back(
          FileType{FromUnits(types[i].description), FromUnits(types[i].extension), types[i].macType});
    DialogUser* user = CurrentDialogUser();
    if (!user) return 0;
    std::optional<std::u16string> answer;
    try {
      answer = user->AnswerOpenFile(request);
    } catch (...) {
      return 0;
    }
    if (!answer) return 0;
    fs::path path(*answer);
    std::error_code ec;
    if (answer->empty() || !fs::is_regular_file(path, ec)) {
      Reject("open file: no such file: " + Utf16ToUtf8(*answer));
      return 0;
    }
    bool accepted = request.types.empty();
    std::u16string extension = Lower(path.extension().u16string());
    // extension() keeps the dot, while the offered types are compared without one: ".PDF" becomes
    // "pdf". A file with no extension stays empty and matches "*" or an empty offered extension.
    if (!extension.empty()) extension.erase(0, 1);
    for (const FileType& type : request.types) {
      if (type.extension == u"*" || Lower(type.extension) == extension) accepted = true;
    }
    if (!accepted) {
      Reject("open file: " + Utf16ToUtf8(*answer) + " is not of the offered file types");
      return 0;
    }
    std::u16string full = AbsolutePath(*answer);
    // The terminating zero needs a place too: 259 characters fit a capacity of 260, 260 do not. A
    // cut path would name another file, so it is refused instead.
    if (full.size() >= static_cast<std::size_t>(capacity)) {
      Reject("open file: the path does not fit the caller's buffer");
      return 0;
    }
    CopyUtf16Out(full, result, capacity);
    return 1;
  });
}

MvFolderDialog* MvDgFolderDialogCreate(void) {
  return Guard<MvFolderDialog*>(nullptr, [] {
    auto* fd = new MvFolderDialog();
    LiveFolderDialogs().insert(fd);
    return fd;
  });
}

void MvDgFolderDialogSetFolder(MvFolderDialog* fd, const MvChar16* path) {
  Guard([&] {
    if (fd && path && LiveFolderDialogs().count(fd)) fd->folder = FromUnits(path);
  });
}

int32_t MvDgFolderDialogInvoke(MvFolderDialog* fd) {
  return Guard<int32_t>(0, [&]() -> int32_t {
    if (!fd || !LiveFolderDialogs().count(fd)) return 0;
    DialogUser* user = CurrentDialogUser();
    if (!user) return 0;
    std::optional<std::u16string> answer;
    try {
      answer = user->AnswerFolder(fd->folder);
    } catch (...) {
      return 0;
    }
    if (!answer) return 0;
    std::error_code ec;
    if (answer->empty() || !fs::is_directory(fs::path(*answer), ec)) {
      Reject("folder: no such folder: " + Utf16ToUtf8(*answer));
      return 0;
    }
    // Reached only with an accepted answer; a cancelled or refused one keeps the earlier folder.
    fd->folder = AbsolutePath(*answer);
    return 1;
  });
}

int32_t MvDgFolderDialogGetFolder(MvFolderDialog* fd, MvChar16* out, int32_t capacity) {
  return Guard<int32_t>(0, [&] {
    if (!fd || !LiveFolderDialogs().count(fd)) return CopyUtf16Out(std::u16string(), out, capacity);
    return CopyUtf16Out(fd->folder, out, capacity);
  });
}

void MvDgFolderDialogDestroy(MvFolderDialog* fd) {
  // Erasing comes first and tells whether the handle was live, so destroying the same handle twice
  // in a row deletes it once.
  if (fd && LiveFolderDialogs().erase(fd)) delete fd;
}

}  // extern "C"
