#include "location.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace mv {
namespace {

fs::path ToFs(const UniString& path) { return fs::path(path.ToUtf8()); }

}  // namespace

bool Name::IsPlainFileName() const {
  const std::u16string& u = text_.Units();
  if (u.empty() || u == u"." || u == u"..") return false;
  for (char16_t c : u) {
    // Control characters: C0, DEL and C1.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == u'/' || c == u'\\' || c == u':') return false;
  }
  return true;
}

Location::Location(const UniString& fullPath) {
  const std::u16string& u = fullPath.Units();
  if (u.empty()) return;
  bool ok = u[0] == u'/' && u.find(u'\0') == std::u16string::npos;
  status_ = ok ? LocationStatus::Valid : LocationStatus::Invalid;
  if (!ok) return;
  std::u16string p = u;
  while (p.size() > 1 && p.back() == u'/') p.pop_back();
  path_ = UniString(std::move(p));
}

Location Location::FromUtf8Path(std::string_view path) { return Location(UniString::FromUtf8(path)); }

bool Location::AppendToLocal(const Name& name) {
  if (!IsUsable() || name.IsEmpty()) return false;
  const std::u16string& u = name.Text().Units();
  if (u.find(u'/') != std::u16string::npos || u.find(u'\0') != std::u16string::npos) return false;
  std::u16string p = path_.Units();
  if (p != u"/") p += u'/';
  p += u;
  path_ = UniString(std::move(p));
  return true;
}

bool Location::GetLastLocalName(Name& name) const {
  if (!IsUsable() || path_.Units() == u"/") return false;
  const std::u16string& p = path_.Units();
  size_t slash = p.rfind(u'/');
  name = Name(UniString(p.substr(slash + 1)));
  return true;
}

bool Location::DeleteLastLocalName() {
  if (!IsUsable() || path_.Units() == u"/") return false;
  const std::u16string& p = path_.Units();
  size_t slash = p.rfind(u'/');
  path_ = UniString(slash == 0 ? std::u16string(u"/") : p.substr(0, slash));
  return true;
}

bool Location::Exists() const {
  std::error_code ec;
  return IsUsable() && fs::exists(ToFs(path_), ec);
}

bool Location::IsFolder() const {
  std::error_code ec;
  return IsUsable() && fs::is_directory(ToFs(path_), ec);
}

bool Location::IsFile() const {
  std::error_code ec;
  return IsUsable() && fs::is_regular_file(ToFs(path_), ec);
}

bool Location::EnumerateFolder(const std::function<bool(const Name&, bool)>& fn) const {
  if (!IsFolder()) return false;
  std::error_code ec;
  fs::directory_iterator it(ToFs(path_), ec), end;
  if (ec) return false;
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    std::error_code ec2;
    bool isFolder = it->is_directory(ec2);
    Name entry(UniString::FromUtf8(it->path().filename().string()));
    if (!fn(entry, isFolder)) break;
  }
  return true;
}

bool Location::Contains(const Name& name, bool& answered) const {
  answered = false;
  if (!IsFolder() || !name.IsPlainFileName()) return false;
  answered = true;
  std::error_code ec;
  return fs::exists(ToFs(path_) / ToFs(name.Text()), ec);
}

}  // namespace mv
