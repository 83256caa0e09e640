// What the script runner's command files share: the tables of commands, the
// argument checks, escaped texts and the file digest.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session.h"

namespace merivo::host {

using Args = std::vector<std::string>;

// maxArgs of a command whose last argument is the rest of the line.
inline constexpr std::size_t kAnyArgs = 1u << 20;

// One row of a command table: a plain function for each part.
struct CommandRow {
  const char* name;
  const char* usage;
  std::size_t minArgs;
  std::size_t maxArgs;
  std::string (*check)(const Args& args);  // null: any arguments
  std::string (*run)(Session& session, const ScriptStep& step);
  CommandPlace place = CommandPlace::Outside;
};
std::vector<ScriptCommand> CommandsOf(std::span<const CommandRow> rows);

// The command of a row of any of the tables, with its name, usage and
// argument counts, given in `place`; the caller adds its check and what it
// does.
template <typename Row>
ScriptCommand CommandOf(const Row& row, CommandPlace place) {
  ScriptCommand c;
  c.name = row.name;
  c.usage = row.usage;
  c.minArgs = row.minArgs;
  c.maxArgs = row.maxArgs;
  c.place = place;
  return c;
}

// The tables: the host's own commands (script_host.cpp) and the commands on
// the project's files and library parts (script_files.cpp).
std::vector<ScriptCommand> HostCommands();
std::vector<ScriptCommand> FileCommands();
// The assertions on an item of the open dialog (script_dialog_items.cpp),
// part of the dialog commands.
std::vector<ScriptCommand> ItemAssertionCommands();

// ---- Argument checks, each answering "" or what is wrong --------------------------

std::string NeedNumber(const std::string& text, int64_t min, int64_t max, const char* what);
std::string NeedOneOf(const std::string& text, std::initializer_list<const char*> words);
std::string Expected(const std::string& what, const std::string& expected, const std::string& found);
// A real number X: finite, written as strtod reads it.
std::optional<double> ParseReal(const std::string& text);
std::string NeedReal(const std::string& text);

// The value of a number argument whose check has passed.
int16_t Int16(const std::string& text);
int64_t Number(const std::string& text);

// ---- Escaped texts --------------------------------------------------------------------
// An escaped TEXT argument is, like any TEXT, the rest of the line or one
// quoted word, read from the line as written, with the escapes \\ \" \r \n
// \t and \xNN (two hex digits, any byte).

// The bytes of the escaped text from argument `arg` on; nullopt with *error
// for a bad escape.
std::optional<std::string> EscapedText(const ScriptStep& step, std::size_t arg, std::string* error);
// For the parser: a bad escape in a command that takes an escaped text, or "".
std::string EscapeError(const ScriptStep& step);
// Bytes as one printable line written as an escaped text reads them back:
// \r \n \t \\ \" and \xNN for every other byte outside 0x20..0x7E; with
// keepUtf8, bytes from 0x80 on are kept as they are.
std::string EscapeForScript(std::string_view bytes, bool keepUtf8 = false);

// ---- Paths of the project --------------------------------------------------------------

// A PATH argument: relative, and not leaving the project folder on paper
// (no "..", not the folder itself); answers "" or what is wrong.
std::string CheckProjectPath(const std::string& path);
// The full path of a PATH inside the project folder; nullopt with *error when
// it leaves the folder once links are followed.
std::optional<std::filesystem::path> ProjectPath(Session& session, const std::string& path, std::string* error);

// ---- Digest ------------------------------------------------------------------------------

std::array<uint8_t, 32> Sha256(std::string_view bytes);
std::string HexText(std::span<const uint8_t> bytes);

}  // namespace merivo::host
