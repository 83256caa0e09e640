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
#include "host_services.h"
#include "text.h"

namespace merivo::host {

constexpr uint16_t kAddOnMenu = 32500;
constexpr uint16_t kAddOnService = 32620;

struct SessionOptions {
  std::filesystem::path module;
  std::filesystem::path project;
  std::optional<std::filesystem::path> script;
  std::string language;  // empty: the project's, else "en"
  bool noUnload = false;
  bool noTable = false;
};

// Exit codes of the host.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitError = 2 };

class Session;
struct ScriptStep;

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

 private:
  const ScriptCommand* Find(const Line& line, std::size_t* words) const;
  std::vector<ScriptCommand> commands_;
};

class Session {
 public:
  Session(SessionOptions options, std::ostream& out, std::ostream& err);
  ~Session();
  // Runs everything; answers the exit code.
  int Run();

  ScriptRunner& Runner() { return runner_; }
  HostServices& Host() { return *host_; }
  std::ostream& Out() { return out_; }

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
  bool Start();
  void Record(const std::string& name, int32_t result, const std::string& extra = "");
  std::optional<MenuTexts> ReadMenuTexts(uint16_t menuListId) const;

  SessionOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  ScriptRunner runner_;
  std::unique_ptr<HostServices> host_;
  AddOnModule module_;
  MvExportedEntryBlock block_{};
  int64_t resModule_ = -1;
  bool unloaded_ = false;
  std::map<std::string, int32_t> results_;
  std::u16string serviceText_;
};

}  // namespace merivo::host
