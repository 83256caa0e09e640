// The user in front of the add-on's dialogs, played by the session's commands:
// while a dialog is open, the next commands of the script (or the keyboard)
// are the user's events and assertions.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dialog_user.h"
#include "session.h"

namespace merivo::host {

// The dialog commands (click, set-text, answer-alert, expect text, show, ...)
// for the script runner's table (script_dialog.cpp, script_dialog_items.cpp).
std::vector<ScriptCommand> DialogCommands();

class ScriptUser : public platform::DialogUser {
 public:
  explicit ScriptUser(Session& session) : session_(session) {}

  // Takes commands until one is an event for the dialog; assertions and
  // answers run on the way. When a script ends here without an at-end, the
  // session fails at its last line; with at-end close the dialog first gets
  // the close box. Then, as at the end of the keyboard's input or after a
  // failure that stops the script, answers nullopt, so the dialog manager
  // takes its end-of-input path, which is printed.
  std::optional<platform::DialogEvent> NextEvent(int16_t dialogId) override;
  // The first queued answer; with none, asks at the keyboard, else the last
  // button.
  int16_t AnswerAlert(const platform::AlertRequest& alert) override;
  // The first queued answer; with none, asks at the keyboard, else cancel.
  std::optional<std::u16string> AnswerOpenFile(const platform::OpenFileRequest& request) override;
  std::optional<std::u16string> AnswerFolder(const std::u16string& presetFolder) override;
  // A failure of the line whose event or answer the dialog manager refused.
  void Rejected(const std::string& reason) override;

  // Answers for the next alert, open-file and folder dialogs, used in the
  // order given. nullopt: cancel. Relative paths are taken from the project
  // folder.
  void QueueAlert(int lineNumber, int16_t button);
  void QueueFile(int lineNumber, std::optional<std::string> path);
  void QueueFolder(int lineNumber, std::optional<std::string> path);

  // What the end of a script does to the dialogs still open (at-end): unset,
  // the session fails; Cancel, the dialog manager's end-of-input path; Close,
  // the close box first.
  enum class AtEnd { Unset, Cancel, Close };
  void SetAtEnd(AtEnd atEnd);
  // A host command of that line calls into the add-on: a dialog it opens
  // and the script leaves open is reported at that line.
  void Entering(int lineNumber);

 private:
  struct Answer {
    int lineNumber = 0;
    int16_t button = 0;
    std::optional<std::string> path;  // UTF-8 as given
  };
  std::filesystem::path Resolve(const std::string& typed) const;
  // The next queued answer of a file or folder dialog, else one typed at
  // `prompt`; an empty or missing answer cancels.
  std::optional<std::u16string> AnswerPath(std::deque<Answer>& queue, const char* prompt);

  Session& session_;
  std::deque<Answer> alerts_;
  std::deque<Answer> files_;
  std::deque<Answer> folders_;
  int line_ = 0;      // the line whose event or answer is being applied
  int lastLine_ = 0;  // the last line run
  AtEnd atEnd_ = AtEnd::Unset;
  std::vector<std::size_t> closeBoxSent_;  // depths of the open dialogs given the close box at the end
};

}  // namespace merivo::host
