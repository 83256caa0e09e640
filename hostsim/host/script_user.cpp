// The user in front of the dialogs, played by the session's commands.
#include "script_user.h"

namespace merivo::host {
namespace fs = std::filesystem;
using platform::DialogEvent;

namespace {

// Buttons are numbered from 1, as in the answers, so the number in the transcript is the one to
// write in a script.
std::string ButtonList(const platform::AlertRequest& alert) {
  std::string list;
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    list += (i ? ", " : "") + std::to_string(i + 1) + " " + Quote(Utf16ToUtf8(alert.buttons[i]));
  }
  return list;
}

// A number with no button behind it is shown bare. Testing for at least 1 first keeps a negative
// number from turning into a huge index in the cast.
std::string Button(const platform::AlertRequest& alert, int16_t button) {
  std::string text = std::to_string(button);
  if (button >= 1 && static_cast<std::size_t>(button) <= alert.buttons.size())
    text += " " + Quote(Utf16ToUtf8(alert.buttons[static_cast<std::size_t>(button) - 1]));
  return text;
}

}  // namespace

// ---- The user ----------------------------------------------------------------------------

std::optional<DialogEvent> ScriptUser::NextEvent(int16_t dialogId) {
  while (auto step = session_.NextStep()) {
    lastLine_ = step->lineNumber;
    if (auto event = session_.Perform(*step, dialogId)) {
      line_ = step->lineNumber;
      return event;
    }
  }
  // Dialogs further in than this one have closed.
  const std::size_t depth = platform::OpenDialogIds().size();
  while (!closeBoxSent_.empty() && closeBoxSent_.back() > depth) closeBoxSent_.pop_back();
  const bool closeBoxSent = !closeBoxSent_.empty() && closeBoxSent_.back() == depth;
  std::ostream& out = session_.Story();
  // A person ending the input said what to do; a script must say it.
  const bool script = session_.Source().StopOnFailure();
  if (script && !session_.Stopped()) {
    if (atEnd_ == AtEnd::Unset) {
      session_.Fail(lastLine_, "the script ends while dialog " + std::to_string(dialogId) +
                                   " is open: close it with an event, or say what to do with it (at-end cancel|close)");
    } else if (atEnd_ == AtEnd::Close && !closeBoxSent) {
      closeBoxSent_.push_back(depth);
      out << "dialog " << dialogId << ": end of input, at-end close: the close box\n";
      return DialogEvent::CloseBox();
    }
  }
  auto cancel = platform::QueryItem(dialogId, 2);
  out << "dialog " << dialogId << ": "
      << (session_.Stopped() ? "the session stopped"
          : closeBoxSent     ? "still open after the close box"
                             : "end of input")
      << ", ";
  if (cancel && cancel->kind == platform::DialogItemKind::Button && cancel->enabled)
    out << "the dialog manager clicks item 2 " << Quote(Utf16ToUtf8(cancel->text)) << '\n';
  else
    out << "the dialog manager closes it with 2\n";
  return std::nullopt;
}

// The answer comes from the queue, then from whoever is at the input, and last from the fallback,
// the last button. Each way finishes the transcript line begun here.
int16_t ScriptUser::AnswerAlert(const platform::AlertRequest& alert) {
  std::ostream& out = session_.Out();
  out << "alert " << alert.alertId << ' ' << Quote(Utf16ToUtf8(alert.text)) << " [" << ButtonList(alert) << "]: ";
  const auto last = static_cast<int16_t>(alert.buttons.size());
  if (!alerts_.empty() && !session_.Stopped()) {
    Answer answer = alerts_.front();
    alerts_.pop_front();
    line_ = answer.lineNumber;
    out << "answered " << Button(alert, answer.button) << " (" << session_.Source().LineName(answer.lineNumber)
        << ")\n";
    // The queued number goes back as it is, even if the alert has no such button.
    return answer.button;
  }
  if (auto typed = session_.Source().Ask("button (empty: the last)> ", &line_)) {
    auto number = ParseInteger(std::string(Trim(*typed)));
    // The range is tested before the cast: 65537 would otherwise wrap to 1 and press the first
    // button. Input that is empty or no number falls through to the last button.
    if (number && *number >= INT16_MIN && *number <= INT16_MAX) {
      out << "answered " << Button(alert, static_cast<int16_t>(*number)) << '\n';
      return static_cast<int16_t>(*number);
    }
  }
  out << "no answer given, the last button " << Button(alert, last) << '\n';
  return last;
}

// A relative path counts from the project folder and an absolute one stays where it points. Dots
// are folded by text alone, so the path need not exist.
fs::path ScriptUser::Resolve(const std::string& typed) const {
  fs::path path(Utf8ToUtf16(typed));
  if (path.is_relative()) path = session_.Host().ProjectFolder() / path;
  return path.lexically_normal();
}

namespace {

std::optional<std::u16string> Answered(std::ostream& out, const std::optional<fs::path>& path,
                                       const std::string& where) {
  if (!path) {
    out << "cancelled" << where << '\n';
    return std::nullopt;
  }
  out << "answered " << Quote(Utf16ToUtf8(path->u16string())) << where << '\n';
  return path->u16string();
}

}  // namespace

// Serves both path dialogs in the order AnswerAlert uses, but its fallback is to cancel. The
// caller has begun the transcript line, and each way through ends it.
std::optional<std::u16string> ScriptUser::AnswerPath(std::deque<Answer>& queue, const char* prompt) {
  std::ostream& out = session_.Out();
  if (!queue.empty() && !session_.Stopped()) {
    Answer answer = queue.front();
    queue.pop_front();
    line_ = answer.lineNumber;
    // A queued answer without a path is the script's way to cancel, and is different from an empty
    // queue, which leads on to the prompt.
    return Answered(out, answer.path ? std::optional<fs::path>(Resolve(*answer.path)) : std::nullopt,
                    " (" + session_.Source().LineName(answer.lineNumber) + ")");
  }
  if (auto typed = session_.Source().Ask(prompt, &line_)) {
    std::string text(Trim(*typed));
    if (!text.empty()) return Answered(out, Resolve(text), "");
  }
  out << "no answer given, ";
  return Answered(out, std::nullopt, "");
}

std::optional<std::u16string> ScriptUser::AnswerOpenFile(const platform::OpenFileRequest& request) {
  std::ostream& out = session_.Out();
  out << "open-file dialog " << Quote(Utf16ToUtf8(request.title)) << " (types";
  for (const auto& type : request.types) out << ' ' << Utf16ToUtf8(type.extension);
  out << "): ";
  return AnswerPath(files_, "file (empty: cancel)> ");
}

std::optional<std::u16string> ScriptUser::AnswerFolder(const std::u16string& presetFolder) {
  std::ostream& out = session_.Out();
  out << "folder dialog (preset " << Quote(Utf16ToUtf8(presetFolder)) << "): ";
  return AnswerPath(folders_, "folder (empty: cancel)> ");
}

void ScriptUser::SetAtEnd(AtEnd atEnd) { atEnd_ = atEnd; }

// Sets lastLine_ and leaves line_ alone, so a call into the add-on does not change which line
// Rejected blames.
void ScriptUser::Entering(int lineNumber) { lastLine_ = lineNumber; }

void ScriptUser::Rejected(const std::string& reason) { session_.Fail(line_, "rejected: " + reason); }

// Answers are used up in the order they were queued, one for each alert; files and folders have
// queues of their own.
void ScriptUser::QueueAlert(int lineNumber, int16_t button) { alerts_.push_back({lineNumber, button, std::nullopt}); }

void ScriptUser::QueueFile(int lineNumber, std::optional<std::string> path) {
  // The 0 fills the button's place, which AnswerPath does not read.
  files_.push_back({lineNumber, 0, std::move(path)});
}

void ScriptUser::QueueFolder(int lineNumber, std::optional<std::string> path) {
  folders_.push_back({lineNumber, 0, std::move(path)});
}

}  // namespace merivo::host
