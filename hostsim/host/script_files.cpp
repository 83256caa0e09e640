// Commands on the project's files and the host's library parts: what a file
// holds, a file written or deleted in the middle of a session (as another
// program or workstation would), and a library part's property script.
#include <merivo/records.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>
#include <thread>

#include "file_replace.h"
#include "project.h"
#include "script_commands.h"
#include "text.h"

namespace merivo::host {
namespace fs = std::filesystem;
namespace {

// Script arguments arrive as UTF-8. Going through UTF-16 makes a path with accented letters mean
// the same file on each system, whatever the narrow character set of the process is.
fs::path AsPath(const std::string& utf8) { return fs::path(Utf8ToUtf16(utf8)); }

// What a file's bytes look like in a message: escaped, and cut after a while.
std::string Shown(std::string_view bytes) {
  // The limit counts bytes before escaping, so the text in the message can be longer than 1000
  // characters. The dots stand outside the closing quote and so cannot be taken for content.
  constexpr std::size_t kShown = 1000;
  std::string text = "\"" + EscapeForScript(bytes.substr(0, kShown)) + "\"";
  if (bytes.size() > kShown) text += "...";
  return text;
}

// Sorts a path into the words that the messages print and that the commands compare, so changing a
// word here means changing the comparisons too. The path is first looked at without following a
// link. That keeps a link whose target is gone apart from an empty place: it gives "a link to
// nothing", which neither "exists" nor "absent" accepts. A link with a target counts as what it
// leads to.
const char* KindOf(const fs::path& file) {
  std::error_code ec;
  auto status = fs::symlink_status(file, ec);
  if (ec || !fs::exists(status)) return "nothing";
  if (fs::is_symlink(status))
    return fs::exists(file, ec) ? (fs::is_directory(file, ec) ? "a folder" : "a file") : "a link to nothing";
  if (fs::is_directory(status)) return "a folder";
  return fs::is_regular_file(status) ? "a file" : "something that is not a file";
}

// An empty text passes, as no wrong character is found in it; the caller tests the length of 64
// itself.
bool IsHex(const std::string& text) { return text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos; }

// Changes the letters A to Z only and does not depend on the locale, which is enough for hex
// digits.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// ---- expect file PATH exists|absent|bytes BYTES|sha256 HEX --------------------------------

std::string CheckExpectFile(const Args& a) {
  auto e = CheckProjectPath(a[0]);
  if (!e.empty()) return e;
  e = NeedOneOf(a[1], {"exists", "absent", "bytes", "sha256"});
  if (!e.empty()) return e;
  // The table asks for two arguments at least, so a[1] can be read here. How many may follow
  // depends on the word in a[1], which is why the count is tested in this function and not by the
  // table.
  if (a[1] == "exists" || a[1] == "absent") return a.size() == 2 ? "" : a[1] + " takes nothing after it";
  if (a.size() < 3) return a[1] + " needs a value after it";
  if (a[1] == "sha256" && (a.size() != 3 || a[2].size() != 64 || !IsHex(a[2]))) return "sha256 takes 64 hex digits";
  return "";
}

std::string ExpectFile(Session& s, const ScriptStep& step) {
  const Args& a = step.args;
  std::string error;
  auto file = ProjectPath(s, a[0], &error);
  if (!file) return error;
  const std::string what = "file " + Quote(a[0]);
  std::string kind = KindOf(*file);
  // Only a file, or a link that leads to one, meets "exists"; a folder of that name fails and the
  // message says so. "absent" in turn asks for nothing at all under the name, so a folder fails
  // there too.
  if (a[1] == "exists") return kind == "a file" ? std::string() : Expected(what, "to exist", kind);
  if (a[1] == "absent") return kind == "nothing" ? std::string() : Expected(what, "to be absent", kind);
  if (kind != "a file") return Expected(what, "to exist", kind);
  auto bytes = ReadWholeFile(*file);
  if (!bytes) return "cannot read " + what;
  if (a[1] == "sha256") {
    // Only the script's digits are lowered, so the comparison rests on HexText giving lowercase
    // digits.
    std::string found = HexText(Sha256(*bytes));
    return found == Lower(a[2])
               ? std::string()
               : Expected("SHA-256 of " + what, Lower(a[2]), found + " (" + std::to_string(bytes->size()) + " bytes)");
  }
  auto want = EscapedText(step, 2, &error);
  if (!want) return error;
  if (*bytes == *want) return "";
  // Finds the first byte that differs, counted from 0. For "AB\n" against "AB\r\n" it stops at 2.
  // When one text is the beginning of the other, it stops at the length of the shorter one: "abc"
  // against "abcd" gives 3.
  std::size_t at = 0;
  while (at < bytes->size() && at < want->size() && (*bytes)[at] == (*want)[at]) ++at;
  return Expected("bytes of " + what, Shown(*want),
                  Shown(*bytes) + " (" + std::to_string(bytes->size()) + " bytes, the first difference at byte " +
                      std::to_string(at) + ")");
}

// ---- expect folder PATH files N ---------------------------------------------------------

std::string CheckExpectFolder(const Args& a) {
  auto e = CheckProjectPath(a[0]);
  if (!e.empty()) return e;
  if (a[1] != "files") return "expected 'files', found " + Quote(a[1]);
  // At most nine digits are let through, so the largest number is 999999999. It fits an unsigned
  // long of 32 bits, and std::stoul in ExpectFolder cannot throw. The test for an empty text is
  // needed because the search for a wrong character finds none there.
  return a[2].empty() || a[2].find_first_not_of("0123456789") != std::string::npos || a[2].size() > 9
             ? "files takes a number"
             : "";
}

// The number of files directly in a folder whose names are not known ahead
// (names made of the time, say).
std::string ExpectFolder(Session& s, const ScriptStep& step) {
  const Args& a = step.args;
  std::string error;
  auto folder = ProjectPath(s, a[0], &error);
  if (!folder) return error;
  const std::string what = "folder " + Quote(a[0]);
  std::string kind = KindOf(*folder);
  if (kind != "a folder") return Expected(what, "to exist", kind);
  std::error_code ec;
  std::size_t files = 0;
  // The error code form of the iterator is used, so a folder that cannot be listed ends as a
  // message of the step and not as an exception. Subfolders are neither entered nor counted. Links
  // are not followed here, unlike in KindOf, so a link to a file does not add to the number.
  for (auto it = fs::directory_iterator(*folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (fs::is_regular_file(it->symlink_status(ec))) ++files;
  if (ec) return "cannot list " + what + ": " + ec.message();
  const std::size_t want = std::stoul(a[2]);
  return files == want ? std::string() : Expected("files in " + what, a[2], std::to_string(files));
}

// ---- write-file PATH BYTES, delete-file PATH ----------------------------------------------

std::string CheckWriteFile(const Args& a) { return CheckProjectPath(a[0]); }

std::string WriteFile(Session& s, const ScriptStep& step) {
  std::string error;
  auto file = ProjectPath(s, step.args[0], &error);
  if (!file) return error;
  auto bytes = EscapedText(step, 1, &error);
  if (!bytes) return error;
  std::error_code ec;
  // The command creates no folders: the parent has to be there already, and a folder under the
  // file's own name is refused before anything is written.
  if (!fs::is_directory(file->parent_path(), ec)) return "no folder for " + Quote(step.args[0]);
  if (fs::is_directory(*file, ec)) return Quote(step.args[0]) + " is a folder";
  // Asked before the write, since afterwards the file is there in both cases and "replaced" could
  // not be told from "wrote".
  bool replaced = fs::exists(*file, ec);
  std::string why;
  if (!ReplaceFileWhole(*file, *bytes, &why)) return "cannot write " + Quote(step.args[0]) + ": " + why;
  s.Out() << "host: " << (replaced ? "replaced " : "wrote ") << Quote(step.args[0]) << ", " << bytes->size()
          << " bytes\n";
  return "";
}

std::string CheckDeleteFile(const Args& a) { return CheckProjectPath(a[0]); }

std::string DeleteFile(Session& s, const ScriptStep& step) {
  std::string error;
  auto file = ProjectPath(s, step.args[0], &error);
  if (!file) return error;
  std::string kind = KindOf(*file);
  // Folders and links to nothing are refused along with missing files. A link to a file passes as
  // "a file", and fs::remove then takes away the link and leaves its target, because ProjectPath
  // hands back the path with its links unresolved.
  if (kind != "a file") return "no file " + Quote(step.args[0]) + " to delete, found " + kind;
  std::error_code ec;
  if (!fs::remove(*file, ec)) return "cannot delete " + Quote(step.args[0]) + ": " + ec.message();
  s.Out() << "host: deleted " << Quote(step.args[0]) << '\n';
  return "";
}

// ---- wait-for-file PATH [SECONDS] ---------------------------------------------------------
// Another host on the same project (a second workstation) says how far it has
// come by writing a file; this one waits for it.

constexpr int kDefaultWaitSeconds = 60;

// The seconds are held between 1 and 3600, so a script cannot wait without end. With one argument,
// the result of the path check is the whole answer.
std::string CheckWaitForFile(const Args& a) {
  auto e = CheckProjectPath(a[0]);
  if (!e.empty() || a.size() < 2) return e;
  return NeedNumber(a[1], 1, 3600, "SECONDS");
}

std::string WaitForFile(Session& s, const ScriptStep& step) {
  std::string error;
  auto file = ProjectPath(s, step.args[0], &error);
  if (!file) return error;
  const int64_t seconds = step.args.size() > 1 ? ParseInteger(step.args[1]).value_or(0) : kDefaultWaitSeconds;
  // The steady clock does not jump when the system time is set, so the wait keeps its length.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::error_code ec;
  // The file is looked for before the time is, so one that is already there is found at once, and
  // there is still one look after the last sleep. An error while looking counts as not there yet.
  // Only the presence of a regular file ends the wait; its content is not read.
  while (!fs::is_regular_file(*file, ec)) {
    if (std::chrono::steady_clock::now() >= until)
      return "no file " + Quote(step.args[0]) + " came within " + std::to_string(seconds) + " seconds";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  s.Out() << "host: found " << Quote(step.args[0]) << '\n';
  return "";
}

// ---- expect libpart-script NAME contains|equals TEXT ---------------------------------------

std::string CheckLibPartScript(const Args& a) { return NeedOneOf(a[1], {"contains", "equals"}); }

std::string ExpectLibPartScript(Session& s, const ScriptStep& step) {
  const Args& a = step.args;
  std::u16string name = Utf8ToUtf16(a[0]);
  const auto& parts = s.Host().LibParts();
  // Names are compared unit by unit in UTF-16, so case matters. Of several parts with the same
  // name the first one is taken.
  auto part = std::find_if(parts.begin(), parts.end(), [&](const LibPart& p) { return p.name == name; });
  if (part == parts.end()) return "no library part " + Quote(a[0]);
  auto section = std::find_if(part->sections.begin(), part->sections.end(),
                              [](const LibPartSection& x) { return x.type == MV_SECTION_PROPERTY_SCRIPT; });
  if (section == part->sections.end()) return "library part " + Quote(a[0]) + " has no property script";
  std::string error;
  auto want = EscapedText(step, 2, &error);
  if (!want) return error;
  // The script is turned into UTF-8 because the wanted text is held as bytes too. With "contains",
  // an empty text is found in every script; "equals" asks for the whole script, line breaks
  // included.
  std::string script = Utf16ToUtf8(section->text);
  bool holds = a[1] == "equals" ? script == *want : script.find(*want) != std::string::npos;
  if (holds) return "";
  return Expected("property script of library part " + Quote(a[0]) + (a[1] == "equals" ? "" : " to contain"),
                  "\"" + EscapeForScript(*want, true) + "\"", "\"" + EscapeForScript(script, true) + "\"");
}

// ---- print-file PATH, print-libpart-script NAME -------------------------------------------

// UTF-8 text with its control characters (but tabs) shown as \xNN.
std::string ControlsEscaped(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    unsigned char u = static_cast<unsigned char>(c);
    // The cast to unsigned matters where char is signed: without it the bytes from 0x80 up, which
    // make up the non-ASCII letters of UTF-8, would be negative, count as below 0x20 and be
    // escaped. As it is they pass unchanged. The escape is built from the two halves of the byte:
    // 0x1B gives 1 and 11, printed as \x1B.
    if ((u < 0x20 && u != '\t') || u == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Prints text as lines under a heading, each line indented; other control
// characters are shown escaped, so the transcript holds nothing raw.
// The lines of `utf8`, the first `most` of them, and how many more there are.
void PrintLines(Session& s, const std::string& heading, std::string_view utf8,
                std::size_t most = std::numeric_limits<std::size_t>::max()) {
  s.Story() << heading << '\n';
  std::size_t at = 0, printed = 0;
  while (at < utf8.size()) {
    if (printed == most) {
      // Counts the lines left by their ends: an LF, or a CR with no LF after it, so that CR LF
      // counts once. A last line with no end is added afterwards. For "a\r\nb\nc" with `most` at
      // 1, `at` is 3 here; the loop finds the LF after b, and the c without an end makes it 2 more
      // lines.
      std::size_t more = 0;
      for (std::size_t i = at; i < utf8.size(); ++i)
        more += utf8[i] == '\n' || (utf8[i] == '\r' && (i + 1 == utf8.size() || utf8[i + 1] != '\n'));
      if (utf8.back() != '\n' && utf8.back() != '\r') ++more;
      s.Story() << "  | ... " << more << (more == 1 ? " more line\n" : " more lines\n");
      break;
    }
    ++printed;
    std::size_t end = utf8.find_first_of("\r\n", at);
    std::string_view line = utf8.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    s.Story() << "  | " << ControlsEscaped(line) << '\n';
    if (end == std::string_view::npos) break;
    // Steps over CR LF as one line end and over a lone CR or LF as one too. A line end that closes
    // the text brings `at` to the size and ends the loop, so no empty line is printed after it.
    at = end + (utf8.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

// print-file PATH [utf-8] [first N]
std::string CheckPrintFile(const Args& a) {
  std::string error = CheckProjectPath(a[0]);
  if (!error.empty()) return error;
  std::size_t at = 1;
  if (at < a.size() && a[at] == "utf-8") ++at;
  if (at < a.size()) {
    std::size_t n = 0;
    // The order of the tests keeps the indexes in range: a[at + 1] is read only once "first" is
    // known to be followed by exactly one argument. For "print-file x utf-8 first 20", `at` is 2
    // and 2 + 2 is the count of 4. Six digits at most keep std::stoul from throwing, here and in
    // PrintFile.
    if (a[at] != "first" || at + 2 != a.size() || a[at + 1].empty() ||
        a[at + 1].find_first_not_of("0123456789") != std::string::npos || a[at + 1].size() > 6 ||
        (n = std::stoul(a[at + 1])) == 0)
      return "expected print-file PATH [utf-8] [first N] with N a whole number above 0";
  }
  return "";
}

// A file of the project line by line: as the add-on's 8-bit text
// (Windows-1252), or as UTF-8 (the link report's files, with their byte
// order mark left out); all of it or its first lines.
std::string PrintFile(Session& s, const ScriptStep& step) {
  const bool utf8 = step.args.size() > 1 && step.args[1] == "utf-8";
  const std::size_t firstAt = utf8 ? 2 : 1;
  // Reads the number without testing it again, relying on CheckPrintFile. With "utf-8" given,
  // firstAt is 2 and the number is argument 3; without it they are 1 and 2. No number means no
  // limit.
  const std::size_t most =
      step.args.size() > firstAt + 1 ? std::stoul(step.args[firstAt + 1]) : std::numeric_limits<std::size_t>::max();
  std::string error;
  auto file = ProjectPath(s, step.args[0], &error);
  if (!file) return error;
  std::string kind = KindOf(*file);
  if (kind != "a file") return Expected("file " + Quote(step.args[0]), "to exist", kind);
  auto bytes = ReadWholeFile(*file);
  if (!bytes) return "cannot read file " + Quote(step.args[0]);
  if (utf8) {
    std::string_view text(*bytes);
    // Only the view is moved past the mark; the heading still gives the size of the whole file,
    // with those three bytes.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    PrintLines(s, "file " + Quote(step.args[0]) + ", " + std::to_string(bytes->size()) + " bytes (UTF-8):", text, most);
  } else {
    PrintLines(s, "file " + Quote(step.args[0]) + ", " + std::to_string(bytes->size()) + " bytes (Windows-1252):",
               Cp1252ToUtf8(*bytes), most);
  }
  return "";
}

std::string PrintLibPartScript(Session& s, const ScriptStep& step) {
  const std::string& name = step.args[0];
  std::u16string units = Utf8ToUtf16(name);
  const auto& parts = s.Host().LibParts();
  auto part = std::find_if(parts.begin(), parts.end(), [&](const LibPart& p) { return p.name == units; });
  if (part == parts.end()) return "no library part " + Quote(name);
  auto section = std::find_if(part->sections.begin(), part->sections.end(),
                              [](const LibPartSection& x) { return x.type == MV_SECTION_PROPERTY_SCRIPT; });
  if (section == part->sections.end()) return "library part " + Quote(name) + " has no property script";
  // No limit is passed, so the whole script is printed.
  PrintLines(s, "property script of library part " + Quote(name) + ":", Utf16ToUtf8(section->text));
  return "";
}

constexpr CommandPlace kAnywhere = CommandPlace::Anywhere;

// The two numbers of a row are the least and the most arguments. The functions read as many
// arguments as the least number promises without testing the count, so lowering it calls for a
// look at both functions of the row.
const CommandRow kFileCommands[] = {
    {"expect file", "expect file PATH exists|absent|bytes BYTES|sha256 HEX", 2, kAnyArgs, CheckExpectFile, ExpectFile,
     kAnywhere},
    {"expect folder", "expect folder PATH files N", 3, 3, CheckExpectFolder, ExpectFolder, kAnywhere},
    {"write-file", "write-file PATH BYTES", 2, kAnyArgs, CheckWriteFile, WriteFile, kAnywhere},
    {"delete-file", "delete-file PATH", 1, 1, CheckDeleteFile, DeleteFile, kAnywhere},
    {"wait-for-file", "wait-for-file PATH [SECONDS]", 1, 2, CheckWaitForFile, WaitForFile, kAnywhere},
    {"expect libpart-script", "expect libpart-script NAME contains|equals TEXT", 3, kAnyArgs, CheckLibPartScript,
     ExpectLibPartScript, kAnywhere},
    {"print-file", "print-file PATH [utf-8] [first N]", 1, 4, CheckPrintFile, PrintFile, kAnywhere},
    {"print-libpart-script", "print-libpart-script NAME", 1, 1, nullptr, PrintLibPartScript, kAnywhere},
};

}  // namespace

std::vector<ScriptCommand> FileCommands() { return CommandsOf(kFileCommands); }

// Tries the escapes of the one argument that is written with them and throws the decoded bytes
// away; only the error text is of use. The indexes have to agree with those that WriteFile,
// ExpectFile and ExpectLibPartScript pass to EscapedText, and a new command with escaped text
// needs its own case here. Other commands give an empty text, meaning no error.
std::string EscapeError(const ScriptStep& step) {
  const std::string& name = step.command->name;
  std::size_t arg = 0;
  if (name == "write-file") {
    arg = 1;
  } else if (name == "expect libpart-script" || (name == "expect file" && step.args[1] == "bytes")) {
    arg = 2;
  } else {
    return "";
  }
  std::string error;
  return EscapedText(step, arg, &error) ? std::string() : error;
}

// Judges the path by its spelling alone, without a session or a look at the disk. Links are left
// to ProjectPath, which runs when the step does.
std::string CheckProjectPath(const std::string& path) {
  if (path.empty()) return "PATH must not be empty";
  fs::path p = AsPath(path);
  if (p.has_root_name() || p.has_root_directory())
    return "PATH must be relative to the project folder, not " + Quote(path);
  // The normal form gathers any ".." that is left at the front, so looking at the first part is
  // enough: "a/../b" becomes "b" and passes, "a/../../b" becomes "../b" and is refused, and "a/.."
  // becomes "." and names the folder itself.
  fs::path normal = p.lexically_normal();
  if (normal.empty() || normal == ".") return "PATH " + Quote(path) + " names the project folder itself";
  if (*normal.begin() == "..") return "PATH " + Quote(path) + " leaves the project folder";
  return "";
}

std::optional<fs::path> ProjectPath(Session& session, const std::string& path, std::string* error) {
  std::error_code ec;
  // The root is resolved first so that both sides of the comparison below are free of links;
  // otherwise a project folder reached through a link would seem to lie elsewhere than its own
  // files. weakly_canonical also accepts a path whose last parts do not exist, which writing and
  // waiting need.
  fs::path root = fs::weakly_canonical(session.Host().ProjectFolder(), ec);
  if (ec) root = session.Host().ProjectFolder();
  fs::path full = root / AsPath(path).lexically_normal();
  fs::path resolved = fs::weakly_canonical(full, ec);
  // With the project in /p and a link "out" to /tmp, "out/a.txt" resolves to /tmp/a.txt, which is
  // "../tmp/a.txt" seen from /p and is refused. A path that cannot be resolved is given ".." and
  // so refused as well. An empty result means there is no relative way, as between two Windows
  // drives.
  fs::path inside = ec ? fs::path("..") : resolved.lexically_relative(root);
  if (inside.empty() || inside == "." || *inside.begin() == "..") {
    *error = "PATH " + Quote(path) + " leaves the project folder once links are followed";
    return std::nullopt;
  }
  // The path is returned as the script names it, not resolved, so a caller acts on a link itself
  // where the file system call does so.
  return full;
}

}  // namespace merivo::host
