/*
 * Lets a web page drive an interactive session by standing in for its keyboard and its terminal.
 * When the session reads a line, Input calls NextLine, which publishes the state as JSON and
 * blocks until Submit, on another thread, leaves a request. That request counts as done when the
 * session asks for its next line or Finish runs. The mutex guards what the two sides exchange, and
 * one condition variable wakes both; the transcript, the partial line and the watched question are
 * used without it, on the session's side only.
 */
#include "web_bridge.h"

#include <nlohmann/json.hpp>

#include <cctype>

#include "dialog_user.h"
#include "session.h"
#include "web_snapshot.h"

namespace merivo::host::web {
using nlohmann::json;

namespace {

// Lines of the transcript the page keeps.
constexpr std::size_t kTranscriptLines = 400;
// How often a wait looks whether the session is to stop.
constexpr auto kStopPoll = std::chrono::milliseconds(100);
// The prompt of the interactive session for a command.
constexpr std::string_view kPrompt = "merivo> ";

// "input line 12: rejected: click 11: item 11 is disabled" is how the
// interactive session reports a failed command; answers the part after the
// line number, or nullopt for any other line.
std::optional<std::string> FailureOf(std::string_view line) {
  constexpr std::string_view head = "input line ";
  if (line.substr(0, head.size()) != head) return std::nullopt;
  std::size_t i = head.size();
  const std::size_t digits = i;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
  if (i == digits || line.substr(i, 2) != ": ") return std::nullopt;
  return std::string(line.substr(i + 2));
}

const char* WaitingName(Waiting waiting) {
  switch (waiting) {
    case Waiting::Busy:
      return "busy";
    case Waiting::Command:
      return "command";
    case Waiting::Alert:
      return "alert";
    case Waiting::OpenFile:
      return "file";
    case Waiting::Folder:
      return "folder";
    case Waiting::Ended:
      return "ended";
  }
  return "busy";
}

}  // namespace

// Shared by all bridges, so a stop can be requested without having one at hand.
std::atomic<bool> WebBridge::stopRequested_{false};

// ---- The session's transcript: to the terminal, and kept for the page -----------------

class WebBridge::Output : public std::streambuf {
 public:
  explicit Output(std::ostream& echo) : echo_(echo) {}
  // Empties the buffer while answering it, so no text reaches the transcript twice.
  std::string Take() { return std::exchange(kept_, {}); }

 protected:
  // No put area is set, so characters arrive here or in xsputn at once and the copy and the echo
  // keep the same order. An eof argument carries no character and must still be answered with a
  // value other than eof, which would mean failure.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    kept_.push_back(traits_type::to_char_type(c));
    echo_.put(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    kept_.append(s, static_cast<std::size_t>(n));
    echo_.write(s, n);
    // Reports full success whatever the echo did, so a broken terminal does not stop the session's
    // own stream.
    return n;
  }
  int sync() override {
    echo_.flush();
    return 0;
  }

 private:
  std::ostream& echo_;
  std::string kept_;
};

// ---- The session's keyboard: each line is a request of the page --------------------------

class WebBridge::Input : public std::streambuf {
 public:
  explicit Input(WebBridge& bridge) : bridge_(bridge) {}

 protected:
  // The stream reads straight out of line_, so the string may be replaced only once it is used up;
  // the first test ensures that. NextLine ends each line with a newline, so the new get area is
  // not empty. When it answers false, the session sees the end of its input.
  int_type underflow() override {
    if (gptr() && gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!bridge_.NextLine(&line_)) return traits_type::eof();
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  WebBridge& bridge_;
  std::string line_;
};

// ---- The dialog user, watched for the questions it is asked --------------------------------
// Wraps the session's dialog user: while an alert, open-file or folder
// dialog waits for its answer, the page shows it.

class WebBridge::Watcher : public platform::DialogUser {
 public:
  void Wrap(platform::DialogUser* inner) { inner_ = inner; }
  const std::optional<Question>& Asked() const { return question_; }

  std::optional<platform::DialogEvent> NextEvent(int16_t dialogId) override {
    return inner_ ? inner_->NextEvent(dialogId) : std::nullopt;
  }
  int16_t AnswerAlert(const platform::AlertRequest& alert) override {
    Question q;
    q.kind = Question::Kind::Alert;
    q.alert = alert;
    // Must stand before the inner call: if the inner user reads a line to get its answer, NextLine
    // runs inside that call and finds the question through Asked. An answer that needs no line
    // never shows the question to the page.
    Asking asking(*this, std::move(q));
    // With no inner user the answer is the highest button number, 3 for an alert with three
    // buttons.
    return inner_ ? inner_->AnswerAlert(alert) : static_cast<int16_t>(alert.buttons.size());
  }
  std::optional<std::u16string> AnswerOpenFile(const platform::OpenFileRequest& request) override {
    Question q;
    q.kind = Question::Kind::OpenFile;
    q.file = request;
    Asking asking(*this, std::move(q));
    return inner_ ? inner_->AnswerOpenFile(request) : std::nullopt;
  }
  std::optional<std::u16string> AnswerFolder(const std::u16string& presetFolder) override {
    Question q;
    q.kind = Question::Kind::Folder;
    q.presetFolder = presetFolder;
    Asking asking(*this, std::move(q));
    return inner_ ? inner_->AnswerFolder(presetFolder) : std::nullopt;
  }
  void Rejected(const std::string& reason) override {
    if (inner_) inner_->Rejected(reason);
  }

 private:
  // Holds the question for the length of one Answer call and clears it on return or exception, so
  // WaitingFor goes back to Command.
  struct Asking {
    Asking(Watcher& w, Question q) : watcher(w) { watcher.question_ = std::move(q); }
    ~Asking() { watcher.question_.reset(); }
    Watcher& watcher;
  };
  platform::DialogUser* inner_ = nullptr;
  std::optional<Question> question_;
};

// ---- The bridge ------------------------------------------------------------------------------

WebBridge::WebBridge(std::ostream& echo)
    : output_(std::make_unique<Output>(echo)),
      input_(std::make_unique<Input>(*this)),
      watcher_(std::make_unique<Watcher>()),
      out_(output_.get()),
      in_(input_.get()) {
  // Gives State something valid to answer before the session has read its first line.
  state_ = json{{"version", 0}, {"waiting", "busy"}, {"ended", false}, {"transcript", json::array()}}.dump();
}

// Defaulted here, where Output, Input and Watcher are complete types and can be destroyed.
WebBridge::~WebBridge() = default;

// Takes no lock and wakes nobody; NextLine notices the flag at its next poll.
void WebBridge::RequestStop() { stopRequested_.store(true); }

// Needed before the first command or path answer, because Refusal uses the session without testing
// for null. The session must also outlive Finish, which reads it once more.
void WebBridge::Attach(Session& session) { session_ = &session; }

std::string WebBridge::State() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool WebBridge::Ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

// Must not run on the session's thread, which has to be free to serve the request. The outcome
// carries an HTTP status: 503 for a timeout, 410 after the end, else what NextLine, Publish or
// Finish decided.
Outcome WebBridge::Submit(const PageRequest& request, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // One deadline covers both waits: with a timeout of 5 s, 3 s spent waiting for the slot leave 2
  // s for the request itself.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // One request at a time: the next waits until the last one is done.
  if (!changed_.wait_until(lock, deadline, [&] { return ended_ || (!pending_ && !inFlight_); }))
    return {503, "the host is still busy with the last request", state_};
  if (ended_) return {410, "the session has ended", state_};
  const uint64_t id = ++nextId_;
  pending_ = Pending{id, request};
  changed_.notify_all();
  // A timeout here does not withdraw the request; it stays queued or running, and later requests
  // wait behind it.
  if (!changed_.wait_until(lock, deadline, [&] { return doneId_ >= id || ended_; }))
    return {503, "the host has not finished the request yet; the page shows its state when it has", state_};
  // Tested before the end of the session, because Finish completes an End request and sets ended_
  // together; the other order would answer 410 for a successful end.
  if (doneId_ >= id) return done_;
  return {410, "the session has ended", state_};
}

Waiting WebBridge::WaitingFor() const {
  const auto& asked = watcher_->Asked();
  if (!asked) return Waiting::Command;
  switch (asked->kind) {
    case Question::Kind::Alert:
      return Waiting::Alert;
    case Question::Kind::OpenFile:
      return Waiting::OpenFile;
    case Question::Kind::Folder:
      return Waiting::Folder;
  }
  return Waiting::Command;
}

std::string WebBridge::TakeOutput() {
  // Output itself buffers nothing for the page; the flush is for the terminal.
  out_.flush();
  std::string text = output_->Take();
  std::string failures;
  // Before a command's prompt the interactive session draws the open dialog
  // for the terminal; the page draws it itself.
  if (WaitingFor() == Waiting::Command && platform::InnermostDialogId()) {
    // Only an exact match at the very end is cut, and the prompt stays: if the drawing and the
    // 8-character prompt make 208 characters, 200 are erased.
    const std::string drawn = platform::RenderDialog() + std::string(kPrompt);
    if (text.size() >= drawn.size() && text.compare(text.size() - drawn.size(), drawn.size(), drawn) == 0)
      text.erase(text.size() - drawn.size(), drawn.size() - kPrompt.size());
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      // Text without its newline, such as the prompt, waits here and is put before the first line
      // of a later call.
      partialLine_ += text.substr(start);
      break;
    }
    std::string line = partialLine_ + text.substr(start, end - start);
    partialLine_.clear();
    start = end + 1;
    // Several failures in one batch are joined, as in "first; second", and become the message of a
    // single outcome.
    if (auto failure = FailureOf(line)) failures += (failures.empty() ? "" : "; ") + *failure;
    transcript_.push_back(std::move(line));
    if (transcript_.size() > kTranscriptLines) transcript_.pop_front();
  }
  return failures;
}

std::string WebBridge::BuildState(Waiting waiting, std::optional<int> exitCode) {
  json transcript = json::array();
  for (const std::string& line : transcript_) transcript.push_back(line);
  // The unfinished line is shown as the last one but stays out of transcript_, since it may still
  // grow.
  if (!partialLine_.empty()) transcript.push_back(partialLine_);
  json state = {
      {"waiting", WaitingName(waiting)}, {"ended", exitCode.has_value()}, {"transcript", std::move(transcript)}};
  if (exitCode) state["exitCode"] = *exitCode;
  json dialogs = DialogsJson();
  state["open"] = std::move(dialogs["open"]);
  state["dialog"] = std::move(dialogs["dialog"]);
  if (session_) {
    state["host"] = HostJson(*session_);
    if (const auto& asked = watcher_->Asked())
      state["question"] = QuestionJson(*asked, session_->Host().ProjectFolder());
  }
  {
    // Only the version needs the lock. Callers must not hold the mutex when they call BuildState,
    // or this would lock it twice.
    std::lock_guard lock(mutex_);
    state["version"] = ++version_;
  }
  // The transcript can hold bytes that are not valid UTF-8, such as a lone surrogate written by
  // Utf16ToUtf8; the default handler would throw, this one substitutes U+FFFD.
  return state.dump(-1, ' ', false, json::error_handler_t::replace);
}

void WebBridge::Publish(std::string state, Waiting waiting, const std::string& failure) {
  std::lock_guard lock(mutex_);
  state_ = std::move(state);
  waiting_ = waiting;
  // The session asking for input again means that the previous request has run, even if it stopped
  // at a question. A failure found in its output makes it 409, though the new state is delivered
  // either way. The first call has no request to complete.
  if (inFlight_) {
    done_ = failure.empty() ? Outcome{200, "", state_} : Outcome{409, failure, state_};
    doneId_ = *inFlight_;
    inFlight_.reset();
  }
  changed_.notify_all();
}

// Answers "" when the session may have the request, else the reason. The status is 409 when the
// request does not fit what is open now and 400 when its content is wrong; it means nothing beside
// "".
std::string WebBridge::Refusal(const PageRequest& request, Waiting waiting, int* status) const {
  *status = 409;
  const bool answer = waiting == Waiting::Alert || waiting == Waiting::OpenFile || waiting == Waiting::Folder;
  if (request.kind == PageRequest::Kind::Answer && !answer)
    return "nothing waits for an answer: no alert, open-file or folder dialog is open";
  if (request.kind == PageRequest::Kind::Command && answer) {
    return std::string("the ") +
           (waiting == Waiting::Alert      ? "alert"
            : waiting == Waiting::OpenFile ? "open-file dialog"
                                           : "folder dialog") +
           " waits for its answer first";
  }
  if (request.kind == PageRequest::Kind::Answer) {
    // Present whenever `answer` is true, as `waiting` was derived from this same question and the
    // session is blocked meanwhile.
    const Question& asked = *watcher_->Asked();
    *status = 400;
    if (waiting == Waiting::Alert) {
      if (!request.button) return "the alert waits for a button";
      const auto buttons = static_cast<int32_t>(asked.alert.buttons.size());
      if (*request.button > buttons)
        return "alert " + std::to_string(asked.alert.alertId) + " has no button " + std::to_string(*request.button) +
               " (it has " + std::to_string(buttons) + ")";
    } else {
      if (request.button) return "the dialog waits for a path or cancel, not a button";
      // With neither button nor path the request is a cancel and passes.
      if (request.path) return CheckAnswerPath(asked, session_->Host().ProjectFolder(), *request.path);
    }
    return "";
  }
  if (request.kind == PageRequest::Kind::Command) {
    const auto innermost = platform::InnermostDialogId();
    if (request.dialog && !innermost)
      return "no dialog is open (the page showed dialog " + std::to_string(*request.dialog) + ")";
    // Catches a page that is behind: a click meant for dialog 5 is refused once dialog 6 has
    // opened on top of it.
    if (request.dialog && *request.dialog != *innermost)
      return "dialog " + std::to_string(*innermost) + " is open now, not dialog " + std::to_string(*request.dialog);
    // The page offers the menu's items; the session refuses the menu while a
    // dialog is open, and a menu that was never registered.
    const MenuState* menu = session_->Host().Menu(kAddOnMenu);
    if (request.menuItem && menu && !innermost) {
      const auto items = static_cast<int32_t>(menu->items.size());
      if (*request.menuItem > items) {
        *status = 400;
        return "menu " + std::to_string(kAddOnMenu) + " has no item " + std::to_string(*request.menuItem) +
               " (it has " + std::to_string(items) + ")";
      }
    }
  }
  return "";
}

bool WebBridge::NextLine(std::string* line) {
  if (!watching_) {
    // The session installed its dialog user when it started; watch it.
    watcher_->Wrap(platform::SetDialogUser(watcher_.get()));
    watching_ = true;
  }
  const Waiting waiting = WaitingFor();
  // Has to come before BuildState, which copies the transcript that this call fills.
  const std::string failure = TakeOutput();
  Publish(BuildState(waiting, std::nullopt), waiting, failure);

  std::unique_lock lock(mutex_);
  for (;;) {
    // The timeout exists for the stop flag, which is set without a notification; a new request
    // wakes the wait at once.
    changed_.wait_for(lock, kStopPoll, [&] { return pending_.has_value() || stopRequested_.load(); });
    // A request that is already queued is served before the stop takes effect.
    if (stopRequested_.load() && !pending_) {
      waiting_ = Waiting::Busy;
      return false;
    }
    if (!pending_) continue;
    Pending next = std::move(*pending_);
    pending_.reset();
    if (next.request.kind == PageRequest::Kind::End) {
      // Done when the session is over (Finish).
      inFlight_ = next.id;
      waiting_ = Waiting::Busy;
      return false;
    }
    int status = 0;
    // The checks read the host's state, which only this thread changes.
    std::string refusal = Refusal(next.request, waiting, &status);
    // A refused request never reaches the session: it is completed here with the unchanged state,
    // and the loop waits for another. The lock is held throughout, so Refusal must not take it.
    if (!refusal.empty()) {
      done_ = Outcome{status, refusal, state_};
      doneId_ = next.id;
      changed_.notify_all();
      continue;
    }
    // Set under the same lock that cleared pending_, so Submit sees no gap in which a second
    // request could slip in.
    inFlight_ = next.id;
    waiting_ = Waiting::Busy;
    *line = next.request.line + "\n";
    return true;
  }
}

// To be called once the session has run. It collects the last output, publishes the final state
// with the exit code and releases every waiting Submit.
void WebBridge::Finish(int exitCode) {
  TakeOutput();
  // No newline will follow any more, so the rest becomes a line of its own.
  if (!partialLine_.empty()) {
    transcript_.push_back(std::exchange(partialLine_, {}));
    if (transcript_.size() > kTranscriptLines) transcript_.pop_front();
  }
  std::string state = BuildState(Waiting::Ended, exitCode);
  std::lock_guard lock(mutex_);
  state_ = std::move(state);
  waiting_ = Waiting::Ended;
  // The request that was running, an End included, gets 200 whatever the exit code; the page finds
  // that code in the state.
  if (inFlight_) {
    done_ = Outcome{200, "", state_};
    doneId_ = *inFlight_;
    inFlight_.reset();
  }
  // A request that was never taken up is dropped, and its Submit answers 410 because ended_ is
  // set.
  pending_.reset();
  ended_ = true;
  changed_.notify_all();
}

}  // namespace merivo::host::web
