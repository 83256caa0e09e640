// What the page of merivo-host --serve shows, read from the dialog manager and
// the host as JSON. Built on the host's user-interface thread only, while it
// waits for the person: the server thread serves the text it was given.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

#include "dialog_user.h"

namespace merivo::host {
class Session;
}

namespace merivo::host::web {

// An alert, open-file or folder dialog that waits for the person's answer.
struct Question {
  enum class Kind { Alert, OpenFile, Folder };
  Kind kind = Kind::Alert;
  platform::AlertRequest alert;    // Alert
  platform::OpenFileRequest file;  // OpenFile
  std::u16string presetFolder;     // Folder
};

// The innermost open dialog with every item, its rectangle, state and
// contents; null when no dialog is open. "open" lists the ids and titles of
// all open dialogs, outermost first.
nlohmann::json DialogsJson();

// The question, with the files (of one of the offered types) or folders of
// the project folder a person may pick from, as paths relative to it.
nlohmann::json QuestionJson(const Question& question, const std::filesystem::path& project);

// The add-on's menu with its check marks, the service's state, the working
// mode and the last service call's result and returned text.
nlohmann::json HostJson(Session& session);

// Whether `path` (relative to the project folder, and within it once links
// are followed) names what the question asks for: an existing file of an
// offered type, or an existing folder. Answers "" or why not.
std::string CheckAnswerPath(const Question& question, const std::filesystem::path& project,
                            const std::string& utf8Path);

}  // namespace merivo::host::web
