/*
 * Reads and writes the text files of a project: the settings in project.ini, the list data sets,
 * and the library part files. Settings and list data are read whole, split into lines and checked
 * line by line, and a bad line throws a ProjectError that carries its number. Part files mix
 * header lines with counted runs of bytes, so they go through LpoReader instead, and their two
 * functions report failure through the return value and *error. WriteLibPartFile and
 * ReadLibPartFile must agree on the layout, SectionTypeText and ParseSectionType on how a section
 * type is spelled. The path conversions at the end differ by system.
 */
#include "project.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "file_replace.h"
#include "host_paths.h"
#include "text.h"

namespace merivo::host {
namespace fs = std::filesystem;

// Binary mode keeps every byte as stored, which the byte counts in part files rely on. An empty
// file gives an empty string, not nullopt: inserting nothing sets the fail bit of `s`, and only
// `in` is tested.
std::optional<std::string> ReadWholeFile(const fs::path& file) {
  std::ifstream in(SystemPath(file), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

namespace {

// The identifier of built-in part 147 when the settings give none.
constexpr const char* kDefaultPartMain = "{6B1E4A30-58C2-4F0D-9A17-3C5E2D8B7F41}";
constexpr const char* kDefaultPartRevision = "{0D4C2A91-7E3B-4B56-8F20-19A6C3E5D7B8}";

// The first line of a part file. The reader compares the whole line, so a file that starts with
// anything else is refused.
constexpr const char* kLpoMagic = "merivo-lpo 1";

// Blank lines are kept, so that index + 1 is the line number in error messages. A final newline
// adds no line: "a\r\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  for (auto& l : lines) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
  }
  return lines;
}

// The match is exact, case included: "True" gives nullopt.
std::optional<bool> ParseBool(std::string_view v) {
  if (v == "true" || v == "yes" || v == "on" || v == "1") return true;
  if (v == "false" || v == "no" || v == "off" || v == "0") return false;
  return std::nullopt;
}

// Four characters are packed with the first one highest: "PRSC" becomes 0x50525343. This comes
// before the number test, so "1234" is read as characters, 0x31323334. The "0x" form
// SectionTypeText writes has ten characters and cannot be mistaken for it.
std::optional<uint32_t> ParseSectionType(std::string_view text) {
  if (text.size() == 4) {
    uint32_t v = 0;
    for (char c : text) v = (v << 8) | static_cast<unsigned char>(c);
    return v;
  }
  auto n = ParseInteger(text);
  if (!n || *n < 0 || *n > static_cast<int64_t>(UINT32_MAX)) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

// Reader over the bytes of a part file: header lines and counted byte runs.
class LpoReader {
 public:
  // Keeps a reference, so the string must outlive the reader.
  explicit LpoReader(const std::string& bytes) : bytes_(bytes) {}
  // A last piece without a newline is not returned as a line, so a file cut off inside a line ends
  // the reading there.
  std::optional<std::string> Line() {
    if (pos_ >= bytes_.size()) return std::nullopt;
    std::size_t nl = bytes_.find('\n', pos_);
    if (nl == std::string::npos) return std::nullopt;
    std::string l = bytes_.substr(pos_, nl - pos_);
    pos_ = nl + 1;
    return l;
  }
  // Takes n bytes and the newline that must follow them; the run itself may hold newlines. For
  // "abc\n" and n = 3, four bytes must be left, and the position moves on by 4. The subtraction
  // cannot wrap, because the position never passes the end of the bytes.
  std::optional<std::string> Bytes(std::size_t n) {
    if (bytes_.size() - pos_ < n + 1 || bytes_[pos_ + n] != '\n') return std::nullopt;
    std::string b = bytes_.substr(pos_, n);
    pos_ += n + 1;
    return b;
  }

 private:
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

// Keeps valid, printable UTF-8 as it is and writes control characters and invalid bytes as \xNN. A
// backslash is doubled, so an escape made here differs from the same characters in the input.
std::string EscapeBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  auto escape = [&](std::string_view run) {
    for (unsigned char b : run) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // The length and code point of one UTF-8 sequence; 0 when it is invalid.
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    // The lead byte gives the top bits and each following byte adds six: C3 A9 gives 3, then (3 <<
    // 6) | 0x29 = 0xE9.
    uint32_t cp = n == 1 ? b : n == 2 ? b & 0x1Fu : n == 3 ? b & 0x0Fu : b & 0x07u;
    if (n == 0 || i + n > bytes.size()) n = 0;
    for (std::size_t k = 1; n != 0 && k < n; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) n = 0;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    const bool overlong = (n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000);
    // Only the first byte of a bad sequence is escaped and passed, so a valid character right
    // after it is still found. C0 80 decodes to 0 in two bytes, which is overlong: C0 is escaped
    // here, and 80 on the next round because it cannot start a sequence.
    if (n == 0 || overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      escape(bytes.substr(i, 1));
      ++i;
      continue;
    }
    // Control characters are valid sequences and are escaped whole: C2 85 becomes \xC2\x85.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
      escape(bytes.substr(i, n));
    } else if (cp == '\\') {
      out += "\\\\";
    } else {
      out.append(bytes.substr(i, n));
    }
    i += n;
  }
  return out;
}

// One byte outside 0x21 to 0x7E turns the whole value into hex: 0x50525300 gives "0x50525300", not
// three letters. A space counts as outside, since the section line of a part file is split at
// spaces.
std::string SectionTypeText(uint32_t type) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((type >> shift) & 0xFF);
    if (c < 0x21 || c > 0x7E) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%08X", type);
      return buf;
    }
    s.push_back(c);
  }
  return s;
}

// Both results are dereferenced unchecked, so the two default constants must stay texts that
// ParseGuid accepts.
ProjectSettings::ProjectSettings()
    : builtInPartMain(*ParseGuid(kDefaultPartMain)), builtInPartRevision(*ParseGuid(kDefaultPartRevision)) {}

// Without a project.ini the defaults stand; one that exists but cannot be read throws. When a key
// comes twice, the later line wins.
ProjectSettings ProjectSettings::Load(const fs::path& projectFolder) {
  ProjectSettings settings;
  fs::path file = projectFolder / "project.ini";
  if (!Exists(file)) return settings;
  auto text = ReadWholeFile(file);
  if (!text) throw ProjectError("cannot read " + PathToUtf8(file));
  auto lines = SplitLines(*text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view l = Trim(lines[i]);
    // Comments are whole lines only: a '#' after a value is part of that value.
    if (l.empty() || l[0] == '#' || l[0] == ';') continue;
    auto fail = [&](const std::string& what) {
      return ProjectError("project.ini line " + std::to_string(i + 1) + ": " + what);
    };
    // Split at the first '=', so a value may contain more of them.
    auto eq = l.find('=');
    if (eq == std::string_view::npos) throw fail("expected key = value");
    std::string key(Trim(l.substr(0, eq)));
    std::string value(Trim(l.substr(eq + 1)));
    if (key == "language") {
      if (value.empty()) throw fail("empty language");
      settings.language = value;
    } else if (key == "refuse-service-enable") {
      auto b = ParseBool(value);
      if (!b) throw fail("refuse-service-enable takes true or false");
      settings.refuseServiceEnable = *b;
    } else if (key == "builtin-part-147.main" || key == "builtin-part-147.revision") {
      auto g = ParseGuid(value);
      if (!g) throw fail("not a GUID: " + value);
      (key == "builtin-part-147.main" ? settings.builtInPartMain : settings.builtInPartRevision) = *g;
    } else if (key == "host-version") {
      auto n = ParseInteger(value);
      if (!n || *n < 0 || *n > static_cast<int64_t>(UINT32_MAX)) throw fail("host-version takes a number");
      settings.hostVersion = static_cast<uint32_t>(*n);
    } else if (key == "listdata") {
      if (value.empty()) throw fail("empty listdata file name");
      settings.listDataFile = value;
    } else {
      throw fail("unknown key '" + key + "'");
    }
  }
  return settings;
}

// Each entry goes to the set opened last. A "set" line always opens a new one, even when the name
// was used before.
std::vector<ListDataSet> LoadListData(const fs::path& file) {
  std::vector<ListDataSet> sets;
  if (!Exists(file)) throw ProjectError("no list data file " + PathToUtf8(file));
  if (!IsFile(file)) throw ProjectError("the list data file " + PathToUtf8(file) + " is not a file");
  auto text = ReadWholeFile(file);
  if (!text) throw ProjectError("cannot read " + PathToUtf8(file));
  auto lines = SplitLines(*text);
  std::string name = PathToUtf8(file.filename());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto fail = [&](const std::string& what) {
      return ProjectError(name + " line " + std::to_string(i + 1) + ": " + what);
    };
    std::string_view l = Trim(lines[i]);
    if (l.empty() || l[0] == '#') continue;
    std::string error;
    auto line = Tokenize(l, &error);
    if (!line) throw fail(error);
    const auto& t = line->tokens;
    if (t[0].value == "set" && !t[0].quoted) {
      if (t.size() < 2) throw fail("set without a name");
      sets.push_back(ListDataSet{Utf8ToCp1252(line->RestFrom(1)), {}});
      continue;
    }
    auto kind = ParseInteger(t[0].value);
    // This range also keeps the index `*kind - 1` below within 0 to 2.
    if (!kind || *kind < 1 || *kind > 3) throw fail("expected 'set NAME' or 'KIND CODE TEXT' with kind 1, 2 or 3");
    if (t.size() < 2) throw fail("entry without a code");
    // back() on an empty vector would be undefined, so an entry needs a set line before it.
    if (sets.empty()) throw fail("entry before the first set");
    // A kind-3 entry: CODE, the code of its kind-1 entry, the code of its kind-2 entry.
    ListDataEntry entry =
        *kind != 3 ? ListDataEntry{Utf8ToCp1252(t[1].value), Utf8ToCp1252(line->RestFrom(2)), {}}
                   : ListDataEntry{Utf8ToCp1252(t[1].value), t.size() > 2 ? Utf8ToCp1252(t[2].value) : std::string(),
                                   Utf8ToCp1252(line->RestFrom(3))};
    sets.back().entries[*kind - 1].push_back(std::move(entry));
  }
  return sets;
}

// The extension is appended, not replaced, so a location "a.b" gives "a.b.lpo"; ReadLibPartFile
// strips only that last extension and gets "a.b" back.
fs::path LibPart::File() const { return U16ToPath(location + u".lpo"); }

// The folder must exist already, as it is not created here. The text is complete in memory before
// ReplaceFileWhole is called, so a part is never written piecemeal over the old file.
bool WriteLibPartFile(const LibPart& part, std::string* error) {
  fs::path file = part.File();
  if (!IsFolder(file.parent_path())) {
    if (error) *error = "no folder " + PathToUtf8(file.parent_path());
    return false;
  }
  std::string out = std::string(kLpoMagic) + "\n";
  out += "type " + std::to_string(part.typeCode) + "\n";
  out += "creation-flag " + std::to_string(part.creationFlag) + "\n";
  // The count is taken after the conversion, because the reader counts UTF-8 bytes: a name of the
  // single letter U+00E9 is written with the count 2.
  std::string name = Utf16ToUtf8(part.name);
  out += "name " + std::to_string(name.size()) + "\n" + name + "\n";
  out += "parent " + std::to_string(part.parentId.size()) + "\n" + part.parentId + "\n";
  for (const auto& s : part.sections) {
    std::string text = Utf16ToUtf8(s.text);
    out += "section " + SectionTypeText(s.type) + " " + std::to_string(text.size()) + "\n" + text + "\n";
  }
  out += "end\n";
  return ReplaceFileWhole(file, out, error);
}

// Header lines may come in any order. A repeated one overwrites the earlier value, sections add up
// in file order, and a missing one leaves the default of LibPart.
std::optional<LibPart> ReadLibPartFile(const fs::path& file, std::string* error) {
  auto bytes = ReadWholeFile(file);
  auto fail = [&](const std::string& what) -> std::optional<LibPart> {
    if (error) *error = PathToUtf8(file) + ": " + what;
    return std::nullopt;
  };
  if (!bytes) return fail("cannot read");
  LpoReader r(*bytes);
  // An empty file gives no line at all, which compares unequal too.
  if (r.Line() != std::string(kLpoMagic)) return fail("not a library part file");
  LibPart part;
  fs::path location = file;
  location.replace_extension();
  part.location = PathToU16(location);
  // Must run right after its header line was read, while the reader stands on the first counted
  // byte.
  auto counted = [&](std::string_view rest) -> std::optional<std::string> {
    auto n = ParseInteger(rest);
    if (!n || *n < 0) return std::nullopt;
    return r.Bytes(static_cast<std::size_t>(*n));
  };
  bool ended = false;
  while (auto line = r.Line()) {
    std::string_view l = *line;
    auto sp = l.find(' ');
    std::string_view key = l.substr(0, sp);
    std::string_view rest = sp == std::string_view::npos ? std::string_view() : l.substr(sp + 1);
    if (key == "end") {
      ended = true;
      break;
    } else if (key == "type") {
      auto n = ParseInteger(rest);
      // Checked in 64 bits before the cast, which would otherwise change an out-of-range number
      // silently.
      if (!n || *n < INT32_MIN || *n > INT32_MAX) return fail("bad type line");
      part.typeCode = static_cast<int32_t>(*n);
    } else if (key == "creation-flag") {
      auto n = ParseInteger(rest);
      if (!n || *n < 0 || *n > 255) return fail("bad creation-flag line");
      part.creationFlag = static_cast<uint8_t>(*n);
    } else if (key == "name") {
      auto b = counted(rest);
      if (!b) return fail("bad name");
      part.name = Utf8ToUtf16(*b);
    } else if (key == "parent") {
      auto b = counted(rest);
      if (!b) return fail("bad parent");
      part.parentId = *b;
    } else if (key == "section") {
      // For "section PRSC 5" the rest is "PRSC 5": the type ends at the space at index 4, and 5
      // bytes follow on the next line.
      auto sp2 = rest.find(' ');
      if (sp2 == std::string_view::npos) return fail("bad section line");
      auto type = ParseSectionType(rest.substr(0, sp2));
      auto b = counted(rest.substr(sp2 + 1));
      if (!type || !b) return fail("bad section");
      part.sections.push_back(LibPartSection{*type, Utf8ToUtf16(*b)});
    } else {
      return fail("unknown line '" + std::string(key) + "'");
    }
  }
  // The loop also stops when the bytes run out; only the end line tells a complete file from one
  // cut off between sections. Whatever follows that line is not read.
  if (!ended) return fail("missing end line");
  return part;
}

#if defined(_WIN32)
// Windows paths are UTF-16 already; the narrow form would be the ANSI code page.
std::u16string PathToU16(const fs::path& path) { return path.u16string(); }
fs::path U16ToPath(std::u16string_view path) { return fs::path(std::u16string(path)); }
std::string PathToUtf8(const fs::path& path) { return Utf16ToUtf8(path.u16string()); }
#else
std::u16string PathToU16(const fs::path& path) { return Utf8ToUtf16(path.string()); }
fs::path U16ToPath(std::u16string_view path) { return fs::path(Utf16ToUtf8(path)); }
std::string PathToUtf8(const fs::path& path) { return path.string(); }
#endif
// Goes through UTF-16 because a narrow string given to fs::path on Windows would be read in the
// ANSI code page.
fs::path Utf8ToPath(std::string_view path) { return U16ToPath(Utf8ToUtf16(path)); }

}  // namespace merivo::host
