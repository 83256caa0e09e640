// The session script: parsing, the runner's table of commands, and what the
// command files share (argument checks, escaped texts).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "script_commands.h"

namespace merivo::host {

std::vector<ScriptCommand> CommandsOf(std::span<const CommandRow> rows) {
  std::vector<ScriptCommand> commands;
  commands.reserve(rows.size());
  for (const CommandRow& row : rows) {
    ScriptCommand c = CommandOf(row, row.place);
    if (row.check) c.check = row.check;
    c.run = row.run;
    commands.push_back(std::move(c));
  }
  return commands;
}

// Both bounds are inclusive. Text that ParseInteger does not accept gets the same message as a
// number out of range, so with 1 to 32767 both "abc" and "0" are answered with the range.
std::string NeedNumber(const std::string& text, int64_t min, int64_t max, const char* what) {
  auto v = ParseInteger(text);
  if (v && *v >= min && *v <= max) return "";
  return std::string(what) + " must be a number from " + std::to_string(min) + " to " + std::to_string(max) +
         ", not '" + text + "'";
}

// The list is built while the words are compared, so it is complete just when no word matched: "x"
// against cancel and close gives "expected cancel|close, not 'x'".
std::string NeedOneOf(const std::string& text, std::initializer_list<const char*> words) {
  std::string list;
  for (const char* w : words) {
    if (text == w) return "";
    list += (list.empty() ? "" : "|") + std::string(w);
  }
  return "expected " + list + ", not '" + text + "'";
}

std::string Expected(const std::string& what, const std::string& expected, const std::string& found) {
  return "expected " + what + " " + expected + ", found " + found;
}

std::optional<double> ParseReal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string NeedReal(const std::string& text) {
  return ParseReal(text) ? std::string() : "X must be a finite number, not '" + text + "'";
}

int16_t Int16(const std::string& text) { return static_cast<int16_t>(*ParseInteger(text)); }
int64_t Number(const std::string& text) { return *ParseInteger(text); }

// ---- Escaped texts ------------------------------------------------------------------

namespace {

// The escapes of one letter after the backslash, and the byte each stands for.
struct Escape {
  char letter;
  char byte;
};
constexpr Escape kEscapes[] = {{'\\', '\\'}, {'"', '"'}, {'r', '\r'}, {'n', '\n'}, {'t', '\t'}};

// The escape whose letter (or byte) is c; null when there is none.
const Escape* EscapeOf(char Escape::*part, char c) {
  for (const Escape& escape : kEscapes) {
    if (escape.*part == c) return &escape;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> EscapedText(const ScriptStep& step, std::size_t arg, std::string* error) {
  const auto& tokens = step.line.tokens;
  std::size_t index = step.firstArg + arg;
  if (index >= tokens.size()) return std::string();
  const Token& token = tokens[index];
  std::string_view raw = step.line.raw;
  std::string_view written = index + 1 == tokens.size() && token.quoted
                                 ? raw.substr(token.begin + 1, token.end - token.begin - 2)
                                 : Trim(raw.substr(token.begin));
  std::string out;
  for (std::size_t i = 0; i < written.size(); ++i) {
    char c = written[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    char e = i + 1 < written.size() ? written[i + 1] : '\0';
    ++i;
    if (const Escape* escape = EscapeOf(&Escape::letter, e)) {
      out.push_back(escape->byte);
    } else if (e == 'x') {
      int high = i + 1 < written.size() ? HexValue(written[i + 1]) : -1;
      int low = i + 2 < written.size() ? HexValue(written[i + 2]) : -1;
      if (high < 0 || low < 0) {
        *error = "\\x takes two hex digits";
        return std::nullopt;
      }
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      *error = e == '\0' ? std::string("a lone \\ at the end of the text")
                         : "unknown escape \\" + std::string(1, e) + " (\\\\ \\\" \\r \\n \\t \\xNN)";
      return std::nullopt;
    }
  }
  return out;
}

std::string EscapeForScript(std::string_view bytes, bool keepUtf8) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (const Escape* escape = EscapeOf(&Escape::byte, c)) {
      out.push_back('\\');
      out.push_back(escape->letter);
    } else if ((b >= 0x20 && b < 0x7F) || (keepUtf8 && b >= 0x80)) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

// Find takes the first command with a matching name, so a command from HostCommands hides one of
// the same name from FileCommands or from a later Add.
ScriptRunner::ScriptRunner() : commands_(HostCommands()) {
  for (ScriptCommand& command : FileCommands()) commands_.push_back(std::move(command));
}

// Add may move the stored commands, while each parsed step keeps a pointer to its command; add all
// commands before parsing.
void ScriptRunner::Add(ScriptCommand command) { commands_.push_back(std::move(command)); }

// The two-word name is tried first, so "expect dialog" wins over a command named "expect". The
// line must hold at least one token; *words tells how many tokens the name took and is left alone
// when nothing is found.
const ScriptCommand* ScriptRunner::Find(const Line& line, std::size_t* words) const {
  const auto& t = line.tokens;
  if (t.size() >= 2) {
    std::string two = t[0].value + " " + t[1].value;
    for (const auto& c : commands_) {
      if (c.name == two) {
        *words = 2;
        return &c;
      }
    }
  }
  for (const auto& c : commands_) {
    if (c.name == t[0].value) {
      *words = 1;
      return &c;
    }
  }
  return nullptr;
}

// Returns true with *out empty for a blank line or a comment, so the caller must test *out as well
// as the result.
bool ScriptRunner::ParseLine(std::string_view text, int number, std::optional<ScriptStep>* out,
                             std::string* error) const {
  out->reset();
  std::string_view l = Trim(text);
  if (l.empty() || l[0] == '#') return true;
  auto fail = [&](const std::string& what) {
    *error = what;
    return false;
  };
  std::string why;
  auto line = Tokenize(l, &why);
  if (!line) return fail(why);
  std::size_t words = 0;
  const ScriptCommand* command = Find(*line, &words);
  if (!command) {
    const auto& t = line->tokens;
    // The second word is quoted only when the first one begins some two-word command: "expect foo"
    // is reported whole, "foo bar" as 'foo'.
    bool group = std::any_of(commands_.begin(), commands_.end(),
                             [&](const ScriptCommand& c) { return c.name.rfind(t[0].value + " ", 0) == 0; });
    return fail("unknown command '" + (group && t.size() > 1 ? t[0].value + " " + t[1].value : t[0].value) + "'");
  }
  ScriptStep step;
  step.lineNumber = number;
  step.command = command;
  step.firstArg = words;
  for (std::size_t i = words; i < line->tokens.size(); ++i) step.args.push_back(line->tokens[i].value);
  // The count is tested before the check runs, because the checks index their arguments without
  // looking at the size.
  if (step.args.size() < command->minArgs || step.args.size() > command->maxArgs) {
    return fail("usage: " + command->usage);
  }
  if (command->check) {
    std::string bad = command->check(step.args);
    if (!bad.empty()) return fail(bad + " (usage: " + command->usage + ")");
  }
  // EscapeError takes the whole step, so the line has to be moved into it first; *line is not used
  // after this.
  step.line = std::move(*line);
  std::string badEscape = EscapeError(step);
  if (!badEscape.empty()) return fail(badEscape);
  *out = std::move(step);
  return true;
}

// Stops at the first bad line; *steps then still holds the steps before it. Blank lines and
// comments count in the numbering but add no step.
bool ScriptRunner::Parse(std::string_view text, std::vector<ScriptStep>* steps, std::string* error) const {
  steps->clear();
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view raw = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // A final newline adds no extra line: "a\nb\n" is two lines, as start then equals the size and
    // the loop ends.
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    ++number;
    std::optional<ScriptStep> step;
    std::string why;
    if (!ParseLine(raw, number, &step, &why)) {
      *error = "script line " + std::to_string(number) + ": " + why;
      return false;
    }
    if (step) steps->push_back(std::move(*step));
  }
  return true;
}

}  // namespace merivo::host
