#include "location.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "location_native.h"

namespace fs = std::filesystem;

namespace mv {
namespace {

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Device names that Windows gives to no file, whatever the extension ("CON",
// "nul.txt", "Com1 .lpo"), in any letter case.
bool IsReservedDeviceName(const std::u16string& name) {
  std::u16string stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.pop_back();
  std::transform(stem.begin(), stem.end(), stem.begin(), UpperAscii);
  static constexpr std::array<std::u16string_view, 4> kPlain = {u"CON", u"PRN", u"AUX", u"NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), stem) != kPlain.end()) return true;
  if (stem.size() != 4 || (stem.compare(0, 3, u"COM") != 0 && stem.compare(0, 3, u"LPT") != 0)) return false;
  const char16_t digit = stem[3];
  return (digit >= u'0' && digit <= u'9') || digit == u'\u00b9' || digit == u'\u00b2' || digit == u'\u00b3';
}

}  // namespace

bool Name::IsPlainFileName() const {
  const std::u16string& u = text_.Units();
  if (u.empty() || u == u"." || u == u"..") return false;
  // A data folder may be shared with Windows workstations: what Windows cannot
  // name is refused everywhere.
  if (u.back() == u'.' || u.back() == u' ') return false;
  for (char16_t c : u) {
    // Control characters: C0, DEL and C1.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (std::u16string_view(u"/\\:\"<>|?*").find(c) != std::u16string_view::npos) return false;
  }
  return !IsReservedDeviceName(u);
}

bool Name::operator==(const Name& other) const { return native::SamePathText(text_.Units(), other.text_.Units()); }

Location::Location(const UniString& fullPath) {
  const std::u16string& u = fullPath.Units();
  if (u.empty()) return;
  std::u16string p = native::WithNativeSeparators(u);
  const size_t root = native::FullPathRootLength(p);
  bool ok = root > 0 && p.find(u'\0') == std::u16string::npos;
  status_ = ok ? LocationStatus::Valid : LocationStatus::Invalid;
  if (!ok) return;
  while (p.size() > root && native::IsPathSeparator(p.back())) p.pop_back();
  path_ = UniString(std::move(p));
}

Location Location::FromUtf8Path(std::string_view path) { return Location(UniString::FromUtf8(path)); }

bool Location::AppendToLocal(const Name& name) {
  if (!IsUsable() || name.IsEmpty()) return false;
  const std::u16string& u = name.Text().Units();
  if (std::any_of(u.begin(), u.end(), [](char16_t c) { return c == u'\0' || native::IsPathSeparator(c); })) {
    return false;
  }
  std::u16string p = path_.Units();
  if (!native::IsPathSeparator(p.back())) p += native::kPathSeparator;
  p += u;
  path_ = UniString(std::move(p));
  return true;
}

bool Location::GetLastLocalName(Name& name) const {
  const std::u16string& p = path_.Units();
  if (!IsUsable() || p.size() <= native::FullPathRootLength(p)) return false;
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
  path_ = UniString(p.substr(0, std::max(separator, root)));
  return true;
}

bool Location::operator==(const Location& other) const {
  return status_ == other.status_ && native::SamePathText(path_.Units(), other.path_.Units());
}

bool Location::IsSameEntry(const Location& other) const {
  if (!IsUsable() || !other.IsUsable()) return false;
  if (*this == other) return Exists();
  std::error_code ec;
  return fs::equivalent(native::ToFsPath(path_), native::ToFsPath(other.path_), ec) && !ec;
}

bool Location::Exists() const {
  std::error_code ec;
  return IsUsable() && fs::exists(native::ToFsPath(path_), ec);
}

bool Location::IsFolder() const {
  std::error_code ec;
  return IsUsable() && fs::is_directory(native::ToFsPath(path_), ec);
}

bool Location::IsFile() const {
  std::error_code ec;
  return IsUsable() && fs::is_regular_file(native::ToFsPath(path_), ec);
}

bool Location::EnumerateFolder(const std::function<bool(const Name&, bool)>& fn) const {
  if (!IsFolder()) return false;
  std::error_code ec;
  fs::directory_iterator it(native::ToFsPath(path_), ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    std::error_code ec2;
    bool isFolder = it->is_directory(ec2);
    Name entry(native::FromFsPath(it->path().filename()));
    if (!fn(entry, isFolder)) break;
  }
  return true;
}

bool Location::Contains(const Name& name, bool& answered) const {
  answered = false;
  if (!IsFolder() || !name.IsPlainFileName()) return false;
  answered = true;
  std::error_code ec;
  return fs::exists(native::ToFsPath(path_) / native::ToFsPath(name.Text()), ec);
}

}  // namespace mv
