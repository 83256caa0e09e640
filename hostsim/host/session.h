// One run of the host: load the project and the module, drive the entry
// points, run a session script, unload.
#pragma once

#include <merivo/host_table.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "addon_module.h"
#include "dialog_user.h"
#include "service_table.h"
#include "text.h"

namespace merivo::host {

constexpr uint16_t kAddOnMenu = 32500;
constexpr uint16_t kAddOnService = 32620;
// The module identifier record every module carries; the host reads it at load.
constexpr int32_t kModuleIdResource = 32500;

struct SessionOptions {
  std::filesystem::path module;
  std::filesystem::path project;
  std::optional<std::filesystem::path> script;
  bool interactive = false;  // commands from the keyboard instead of a script
  bool echoInput = false;    // interactive: print each line read (input is not a terminal)
  std::string language;  // empty: the project's, else "en"
  bool noUnload = false;
  bool noTable = false;
  // A script's failed command is reported and the script goes on, and a
  // dialog still open at its end takes the end-of-input path, as for a person
  // at the keyboard; the exit code is still 1. For runs with a fault, after
  // which the script's expectations need not hold.
  bool keepGoing = false;
  // The brief transcript: the script's narrative (echo), the calls of the
  // entry points and handlers with their results, the dialogs the script
  // draws with `show always`, what it prints, and every failure; the rest
  // (each command, the host's services, other drawings) is left out.
  bool brief = false;
};

// Exit codes of the host: the session held; a script command failed; the
// command line, the project, the script or the load failed; the add-on broke
// a rule of the host (a refused call, a leaked or twice destroyed object).
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitError = 2, kExitRulesBroken = 3 };

class Session;
struct ScriptStep;

// Where a command may be given: outside dialogs only (the host's commands,
// which call into the add-on), only while a dialog is open (the user's
// events and the assertions on the open dialog), or at any time.
enum class CommandPlace { Outside, InDialog, Anywhere };

// One script command. `name` is one or two words ("menu", "expect mode");
// the arguments are the words after it.
struct ScriptCommand {
  std::string name;
  std::string usage;
  std::size_t minArgs = 0;
  std::size_t maxArgs = 0;
  // Checks the arguments before the script runs; answers an error or "".
  std::function<std::string(const std::vector<std::string>& args)> check;
  // Runs the command; answers "" or what failed (the script then stops).
  std::function<std::string(Session& session, const ScriptStep& step)> run;
  CommandPlace place = CommandPlace::Outside;
  // For the user's events (click, set-text, ...): the event to hand to the
  // dialog manager; `run` is not used then.
  std::function<platform::DialogEvent(Session& session, const ScriptStep& step)> event = nullptr;
};

struct ScriptStep {
  int lineNumber = 0;
  const ScriptCommand* command = nullptr;
  std::vector<std::string> args;
  std::size_t firstArg = 0;  // token index of the first argument
  Line line;
  // The text from argument i on (a quoted last argument without quotes).
  std::string TextFrom(std::size_t i) const { return line.RestFrom(firstArg + i); }
};

class ScriptRunner {
 public:
  // The host's own commands; more (dialog commands) are added with Add.
  ScriptRunner();
  void Add(ScriptCommand command);
  const std::vector<ScriptCommand>& Commands() const { return commands_; }
  // Parses a whole script; on a bad line answers false with *error
  // ("script line N: ...").
  bool Parse(std::string_view text, std::vector<ScriptStep>* steps, std::string* error) const;
  // Parses one line numbered `number`. Answers false with *error (without
  // the line prefix) for a bad line; true with *step empty (no command) for a
  // blank line or a comment.
  bool ParseLine(std::string_view text, int number, std::optional<ScriptStep>* step, std::string* error) const;

 private:
  const ScriptCommand* Find(const Line& line, std::size_t* words) const;
  std::vector<ScriptCommand> commands_;
};

// Where the session's commands come from: a parsed script or the keyboard.
class CommandSource {
 public:
  virtual ~CommandSource() = default;
  // The next command; nullopt at the end of input.
  virtual std::optional<ScriptStep> Next() = 0;
  // A line typed in answer to a question (an alert, an open-file or folder
  // dialog with no queued answer); nullopt when nobody can answer (a script)
  // or at the end of input.
  // *lineNumber receives the number of the line read.
  virtual std::optional<std::string> Ask(const std::string& prompt, int* lineNumber) = 0;
  // "script line 12" or "input line 3".
  virtual std::string LineName(int lineNumber) const = 0;
  // Whether a failed command ends the session (a script) or is only
  // reported (a person at the keyboard).
  virtual bool StopOnFailure() const = 0;
  // Whether each command is printed as "[LINE] command" (a script), so that
  // an echo's text is on the transcript already.
  virtual bool PrintsCommands() const = 0;
};

// The commands of a parsed script, each printed as "[LINE] command"; a failed
// one stops the script when stopOnFailure says so.
std::unique_ptr<CommandSource> ScriptCommands(std::vector<ScriptStep> steps, std::ostream& out, bool stopOnFailure);
// A person at the keyboard: the open dialog is drawn before each prompt, a
// line that does not parse is reported and asked again, and typed lines are
// echoed when `echo` says so (the input is not a terminal).
std::unique_ptr<CommandSource> KeyboardCommands(std::istream& in, std::ostream& out, const ScriptRunner& runner,
                                                bool echo);

class ScriptUser;

class Session {
 public:
  Session(SessionOptions options, std::ostream& out, std::ostream& err, std::istream* in = nullptr);
  ~Session();
  // Runs everything; answers the exit code.
  int Run();

  ScriptRunner& Runner() { return runner_; }
  HostServices& Host() { return *host_; }
  // The whole transcript's stream; with the brief transcript, a stream that
  // takes everything and prints nothing.
  std::ostream& Out() { return out_; }
  // The lines of the brief transcript, which the whole one has too.
  std::ostream& Story() { return story_; }
  bool Brief() const { return options_.brief; }
  CommandSource& Source() { return *source_; }

  // The next command of the script or the keyboard, printed as "[LINE]
  // command" for a script; nullopt at the end of input and after a failure
  // that stops the script.
  std::optional<ScriptStep> NextStep();
  // Runs one command; `dialog` is the innermost open dialog, nullopt when
  // none is open. Answers the event of a dialog event command (the caller
  // hands it to the dialog manager); runs any other command and answers
  // nullopt. A command that fails or is given in the wrong place is reported
  // with Fail.
  std::optional<platform::DialogEvent> Perform(const ScriptStep& step, std::optional<int16_t> dialog);
  // Reports a failed command of that line: "script line N: what", and stops
  // a script.
  void Fail(int lineNumber, const std::string& what);
  bool Failed() const { return failed_; }
  bool Stopped() const { return stopped_; }
  ScriptUser& User() { return *user_; }

  // Entry points and handlers for the commands; each answers "" or what
  // went wrong, and prints its result.
  std::string CallInitialize();
  std::string CallUnload();
  std::string CallMenu(uint16_t menuListId, int32_t item);
  std::string CallService(uint32_t kind, const std::string& utf8Text);
  // The last result of an entry point or handler by name.
  std::optional<int32_t> LastResult(const std::string& name) const;
  const std::u16string& ServiceText() const { return serviceText_; }
  // The working mode as the menu marks show it; nullopt when both items of
  // the add-on's menu carry the check mark.
  std::optional<int> Mode() const;

 private:
  // The steps of Run; each says why it fails on the error stream or the
  // transcript.
  bool LoadProject();
  bool ReadScript(std::vector<ScriptStep>* steps);
  bool OpenSource(std::vector<ScriptStep> steps);
  bool OpenModule();
  bool IdentifyModule();
  // The handshake, the environment check, the registration and the
  // initialisation; false when the add-on is not loaded.
  bool Start();
  int RunCommands();
  void UnloadAtEnd();
  void CloseModule();
  // Says why the load stops, on the transcript and the error stream.
  bool LoadFails(const std::string& why);
  // Runs an entry point or handler in its phase; afterwards the add-on is
  // outside again (or unloaded, after UnloadAddOn).
  template <typename Call>
  int32_t InPhase(AddOnPhase phase, Call call);
  // Reports the breaches of the host's rules and the leaks; false when there
  // were any.
  bool CheckRules();
  // Prints "NAME -> RESULT..." on `out`, the brief transcript's stream unless
  // given.
  void Record(const std::string& name, int32_t result, const std::string& extra = "", std::ostream* out = nullptr);
  std::optional<MenuTexts> ReadMenuTexts(uint16_t menuListId, uint16_t promptListId, std::string* missing) const;

  SessionOptions options_;
  std::ostream& story_;
  std::ostream& out_;
  std::ostream& err_;
  std::istream* in_;
  ScriptRunner runner_;
  std::unique_ptr<CommandSource> source_;
  std::unique_ptr<ScriptUser> user_;
  bool failed_ = false;   // a command failed
  bool stopped_ = false;  // ... and the script takes no more commands
  std::unique_ptr<HostServices> host_;
  AddOnModule module_;
  MvExportedEntryBlock block_{};
  int64_t resModule_ = -1;
  bool unloaded_ = false;
  std::map<std::string, int32_t> results_;
  std::u16string serviceText_;
  std::string language_;  // of the resources, set when the project is loaded
};

}  // namespace merivo::host
