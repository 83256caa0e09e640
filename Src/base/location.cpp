/*
 * Judges names and full paths by their text, and asks the file system only where a question needs
 * it. The Location constructor brings the separators into the system's form, finds the root and
 * records whether the path is valid and plain. Queries and edits start from that record and refuse
 * a location that is not usable. The edits keep a plain path plain, so the record is not worked
 * out again. What differs between systems, from separators to folder listings, comes from the
 * native functions.
 */
#include "location.h"

#include <algorithm>
#include <array>

#include "location_native.h"

namespace mv {
namespace {

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Device names that Windows gives to no file, whatever the extension ("CON",
// "nul.txt", "Com1 .lpo"), in any letter case.
bool IsReservedDeviceName(const std::u16string& name) {
  // Only the part before the first dot counts, less its trailing blanks: "Com1 .lpo" gives "Com1
  // ", then "Com1", then "COM1". A name without a dot is taken whole, as find answers npos.
  std::u16string stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(), UpperAscii);
  static constexpr std::array<std::u16string_view, 4> kPlain = {u"CON", u"PRN", u"AUX", u"NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), stem) != kPlain.end()) return true;
  // A numbered device is exactly three letters and one digit, so "COM10" is an ordinary name.
  // Windows also takes the superscript digits one to three as such digits, hence the three extra
  // units below.
  if (stem.size() != 4 || (stem.compare(0, 3, u"COM") != 0 && stem.compare(0, 3, u"LPT") != 0)) return false;
  const char16_t digit = stem[3];
  return (digit >= u'0' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' || digit == u'\u00b3';
}

// Whether every name after the root of a full path is there and is no dot
// name.
bool IsPlainPath(std::u16string_view path, size_t root) {
  size_t start = root;
  // "\\server\share" is followed by a separator before the first name; the
  // roots "/" and "C:\" end in theirs.
  if (root > 0 && !native::IsPathSeparator(path[root - 1]) && start < path.size()) ++start;
  // In "/a//b" the name "a" ends at index 2, the next search starts at 3 and finds a separator at
  // once: an empty name, so the path is not plain. A root alone has no names and passes.
  while (start < path.size()) {
    size_t end = start;
    while (end < path.size() && !native::IsPathSeparator(path[end])) ++end;
    if (end == start || native::IsDotName(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// Counts without building the text: "aä€" gives 1 + 2 + 3 = 6. The branches must stay in step with
// what ToUtf8 writes, or the length limits would be tested against a wrong size.
size_t native::Utf8Length(std::u16string_view units) {
  size_t bytes = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t c = units[i];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      bytes += 4;  // a pair: one character beyond the BMP
      ++i;
    } else {
      bytes += 3;  // also a lone surrogate, as ToUtf8 writes it
    }
  }
  return bytes;
}

bool Name::IsPlainFileName() const {
  const std::u16string& u = text_.Units();
  if (u.empty() || u == u"." || u == u"..") return false;
  // A data folder may be shared with Windows workstations: what Windows cannot
  // name is refused everywhere.
  if (u.back() == u'.' || u.back() == u' ') return false;
  for (char16_t c : u) {
    // Control characters: C0, DEL and C1.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    switch (c) {
      case u'/': case u'\\': case u':': case u'"': case u'<': case u'>': case u'|': case u'?': case u'*':
        return false;
      default:
        break;
    }
  }
  return !IsReservedDeviceName(u);
}

bool Name::FitsEverySystem() const {
  constexpr size_t kMaxNameUnits = 255, kMaxNameBytes = 255;
  const std::u16string_view u = text_.View();
  return u.size() <= kMaxNameUnits && native::Utf8Length(u) <= kMaxNameBytes;
}

bool Name::operator==(const Name& other) const { return native::SamePathText(text_.Units(), other.text_.Units()); }

Location::Location(const UniString& fullPath) {
  const std::u16string& u = fullPath.Units();
  // An empty text leaves the defaults, so the location is Empty and not Invalid.
  if (u.empty()) return;
  std::u16string p = native::WithNativeSeparators(u);
  const size_t root = native::FullPathRootLength(p);
  // A NUL is refused because system calls that take a zero-terminated path would stop there and
  // act on a shorter one.
  bool ok = root > 0 && p.find(u'\0') == std::u16string::npos;
  status_ = ok ? LocationStatus::Valid : LocationStatus::Invalid;
  // An invalid location keeps no text: path_ stays empty.
  if (!ok) return;
  while (p.size() > root && native::IsPathSeparator(p.back())) p.pop_back();
  // Trailing separators are gone by now, though never those of the root: "/a//" has become "/a"
  // and "/" is still "/". A path that is not plain stays Valid and keeps its text, but IsUsable
  // answers false.
  plain_ = IsPlainPath(p, root);
  path_ = UniString(std::move(p));
}

Location Location::FromUtf8Path(std::string_view path) { return Location(UniString::FromUtf8(path)); }

bool Location::AppendToLocal(const Name& name) {
  if (!IsUsable() || name.IsEmpty()) return false;
  const std::u16string& u = name.Text().Units();
  // Refusing separators and dot names is what lets plain_ stay true without another look at the
  // path. The stricter IsPlainFileName is not applied here.
  if (std::any_of(u.begin(), u.end(), [](char16_t c) { return c == u'\0' || native::IsPathSeparator(c); }) ||
      native::IsDotName(u)) {
    return false;
  }
  std::u16string p = path_.Units();
  // A root such as "/" already ends in a separator; a second one would make "//a", which has an
  // empty name and is not plain.
  if (!native::IsPathSeparator(p.back())) p += native::kPathSeparator;
  p += u;
  path_ = UniString(std::move(p));
  return true;
}

bool Location::GetLastLocalName(Name& name) const {
  const std::u16string& p = path_.Units();
  if (!IsUsable() || p.size() <= native::FullPathRootLength(p)) return false;
  // Walks back to just after the last separator: in "/a/b" it goes from 4 to 3 and the name is
  // "b". The path is longer than its root here, so the walk meets a separator before the start of
  // the text.
  size_t separator = p.size();
  while (!native::IsPathSeparator(p[separator - 1])) --separator;
  name = Name(UniString(p.substr(separator)));
  return true;
}

bool Location::DeleteLastLocalName() {
  const std::u16string& p = path_.Units();
  const size_t root = native::FullPathRootLength(p);
  if (!IsUsable() || p.size() <= root) return false;
  size_t separator = p.size() - 1;
  while (!native::IsPathSeparator(p[separator])) --separator;
  // The root is never cut: "/a/b" is cut at 2 and gives "/a", while "/a" has its separator at 0
  // and keeps the root's one unit, "/".
  path_ = UniString(p.substr(0, std::max(separator, root)));
  return true;
}

bool Location::IsWithin(const Location& folder) const {
  if (!IsUsable() || !folder.IsUsable()) return false;
  const std::u16string& p = path_.Units();
  const std::u16string& f = folder.path_.Units();
  // The same beginning is not enough: "/data2" begins with "/data", but its next unit is "2" and
  // no separator, so the test below rejects it.
  if (p.size() < f.size() || !native::SamePathText(std::u16string_view(p).substr(0, f.size()), f)) return false;
  // Equal, or the folder's path ends where one of this path's names begins.
  return p.size() == f.size() || native::IsPathSeparator(f.back()) || native::IsPathSeparator(p[f.size()]);
}

// Invalid locations hold no text, so any two of them are equal. plain_ needs no comparison, as it
// follows from the path.
bool Location::operator==(const Location& other) const {
  return status_ == other.status_ && native::SamePathText(path_.Units(), other.path_.Units());
}

bool Location::Exists() const { return IsUsable() && native::KindOf(path_) != native::EntryKind::Nothing; }

bool Location::IsSameEntry(const Location& other) const {
  if (!IsUsable() || !other.IsUsable()) return false;
  // Equal texts need no comparison by the file system, but the entry must still exist for the
  // answer to be true.
  if (*this == other) return Exists();
  std::error_code ec;
  return std::filesystem::equivalent(native::ToFsPath(path_), native::ToFsPath(other.path_), ec) && !ec;
}

bool Location::IsFolder() const { return IsUsable() && native::KindOf(path_) == native::EntryKind::Folder; }

bool Location::IsFile() const { return IsUsable() && native::KindOf(path_) == native::EntryKind::File; }

bool Location::CreateFolder() const {
  if (!IsUsable()) return false;
  // MakeFolder also fails when something is already there, so the second test decides: a folder,
  // perhaps just made by another process, gives true, and a file gives false.
  return native::MakeFolder(path_) || IsFolder();
}

// Stopping early through fn still gives true. After false, fn may have seen some of the entries
// already.
bool Location::EnumerateFolder(const std::function<bool(const Name&, bool)>& fn) const {
  if (!IsFolder()) return false;
  return native::ListFolder(path_, [&](const UniString& name, bool isFolder) { return fn(Name(name), isFolder); });
}

bool Location::Contains(const Name& name, bool& answered) const {
  answered = false;
  if (!IsFolder() || !name.IsPlainFileName()) return false;
  answered = true;
  // A copy is extended, so this location stays as it is. Exists follows links, so a link that
  // leads to nothing counts as not held.
  Location entry = *this;
  return entry.AppendToLocal(name) && entry.Exists();
}

// Decides by length and text alone; it does not look at whether the folder exists or may be
// written to.
bool Location::CanHold(const Name& name) const {
  if (!IsUsable() || !name.FitsEverySystem()) return false;
  Location entry = *this;
  return entry.AppendToLocal(name) && native::PathFitsSystem(entry.path_.View());
}

}  // namespace mv
