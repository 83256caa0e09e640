// Where a session's commands come from: a parsed script, or a person at the
// keyboard.
#include <istream>
#include <memory>

#include "dialog_user.h"
#include "session.h"

namespace merivo::host {
namespace {

// The commands of a parsed script, each printed as "[LINE] command".
class ScriptSource : public CommandSource {
 public:
  ScriptSource(std::vector<ScriptStep> steps, std::ostream& out, bool stopOnFailure)
      : steps_(std::move(steps)), out_(out), stopOnFailure_(stopOnFailure) {}
  std::optional<ScriptStep> Next() override {
    if (next_ >= steps_.size()) return std::nullopt;
    const ScriptStep& step = steps_[next_++];
    out_ << "[" << step.lineNumber << "] " << std::string(Trim(step.line.raw)) << '\n';
    return step;
  }
  std::optional<std::string> Ask(const std::string&, int*) override { return std::nullopt; }
  std::string LineName(int lineNumber) const override { return "script line " + std::to_string(lineNumber); }
  bool StopOnFailure() const override { return stopOnFailure_; }
  bool PrintsCommands() const override { return true; }

 private:
  std::vector<ScriptStep> steps_;
  std::size_t next_ = 0;
  std::ostream& out_;
  bool stopOnFailure_;
};

// A person at the keyboard: the open dialog is drawn before each prompt; a
// line that does not parse is reported and asked again. Typed lines are
// echoed when the input is not a terminal, so that a transcript shows them.
class KeyboardSource : public CommandSource {
 public:
  KeyboardSource(std::istream& in, std::ostream& out, const ScriptRunner& runner, bool echo)
      : in_(in), out_(out), runner_(runner), echo_(echo) {}
  std::optional<ScriptStep> Next() override {
    for (;;) {
      if (platform::InnermostDialogId()) out_ << platform::RenderDialog();
      std::optional<std::string> line = Read("merivo> ");
      if (!line) return std::nullopt;
      std::optional<ScriptStep> step;
      std::string error;
      if (!runner_.ParseLine(*line, number_, &step, &error)) {
        out_ << LineName(number_) << ": " << error << " (help lists the commands)\n";
        continue;
      }
      if (step) return step;
    }
  }
  std::optional<std::string> Ask(const std::string& prompt, int* lineNumber) override {
    auto line = Read(prompt);
    *lineNumber = number_;
    return line;
  }
  std::string LineName(int lineNumber) const override { return "input line " + std::to_string(lineNumber); }
  bool StopOnFailure() const override { return false; }
  bool PrintsCommands() const override { return false; }

 private:
  std::optional<std::string> Read(const std::string& prompt) {
    if (ended_) return std::nullopt;
    out_ << prompt << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      out_ << '\n';
      ended_ = true;
      return std::nullopt;
    }
    ++number_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (echo_) out_ << line << '\n';
    return line;
  }

  std::istream& in_;
  std::ostream& out_;
  const ScriptRunner& runner_;
  bool echo_;
  bool ended_ = false;
  int number_ = 0;
};

}  // namespace

std::unique_ptr<CommandSource> ScriptCommands(std::vector<ScriptStep> steps, std::ostream& out, bool stopOnFailure) {
  return std::make_unique<ScriptSource>(std::move(steps), out, stopOnFailure);
}

std::unique_ptr<CommandSource> KeyboardCommands(std::istream& in, std::ostream& out, const ScriptRunner& runner,
                                                bool echo) {
  return std::make_unique<KeyboardSource>(in, out, runner, echo);
}

}  // namespace merivo::host
