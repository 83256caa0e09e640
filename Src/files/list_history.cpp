#include "list_history.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "base/file.h"

namespace mv {
namespace {

// More versions of one second than this are not kept.
constexpr long kVersionsPerSecond = 999;
// "YYYY-MM-DD HH-MM-SS"
constexpr size_t kStampLength = 19;

// A list's name split before its extension ("CostRelations" and ".txt"); a
// name without a dot has an empty extension.
struct NameParts {
  std::u16string stem;
  std::u16string extension;
};

std::optional<NameParts> PartsOf(const Location& list) {
  Name name;
  if (!list.GetLastLocalName(name)) return std::nullopt;
  std::u16string text(name.Text().View());
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0) return NameParts{text, u""};
  return NameParts{text.substr(0, dot), text.substr(dot)};
}

Location HistoryOf(const Location& list) {
  Location folder = list;
  if (!folder.DeleteLastLocalName() || !folder.AppendToLocal(Name(UniString(u"History")))) return Location();
  return folder;
}

std::u16string StampText(const ListVersionTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d-%02d-%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string VersionName(const NameParts& parts, const std::u16string& stamp, long counter) {
  std::u16string name = parts.stem + u' ' + stamp;
  if (counter > 1) {
    const std::string number = std::to_string(counter);
    name += u" (";
    name.append(number.begin(), number.end());
    name += u')';
  }
  return name + parts.extension;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The stamp and counter of a name of the list's versions; nullopt for any
// other name.
struct VersionKey {
  std::u16string stamp;
  long counter = 1;
  bool operator<(const VersionKey& other) const {
    return stamp != other.stamp ? stamp < other.stamp : counter < other.counter;
  }
};

std::optional<VersionKey> KeyOf(std::u16string_view name, const NameParts& parts) {
  if (name.size() < parts.stem.size() + 1 + kStampLength + parts.extension.size()) return std::nullopt;
  if (name.substr(0, parts.stem.size()) != parts.stem || name[parts.stem.size()] != u' ') return std::nullopt;
  if (name.substr(name.size() - parts.extension.size()) != parts.extension) return std::nullopt;
  std::u16string_view rest =
      name.substr(parts.stem.size() + 1, name.size() - parts.stem.size() - 1 - parts.extension.size());
  static constexpr std::u16string_view kShape = u"0000-00-00 00-00-00";
  if (rest.size() < kStampLength) return std::nullopt;
  for (size_t i = 0; i < kStampLength; ++i)
    if (kShape[i] == u'0' ? !IsDigit(rest[i]) : rest[i] != kShape[i]) return std::nullopt;
  VersionKey key{std::u16string(rest.substr(0, kStampLength)), 1};
  rest.remove_prefix(kStampLength);
  if (rest.empty()) return key;
  // " (N)", N from 2 without leading zeros.
  if (rest.size() < 4 || rest.substr(0, 2) != u" (" || rest.back() != u')') return std::nullopt;
  std::u16string_view digits = rest.substr(2, rest.size() - 3);
  if (digits.empty() || digits.size() > 4 || digits[0] == u'0') return std::nullopt;
  long counter = 0;
  for (char16_t c : digits) {
    if (!IsDigit(c)) return std::nullopt;
    counter = counter * 10 + (c - u'0');
  }
  if (counter < 2) return std::nullopt;
  key.counter = counter;
  return key;
}

std::vector<std::pair<VersionKey, Location>> VersionsIn(const Location& history, const NameParts& parts) {
  std::vector<std::pair<VersionKey, Location>> versions;
  (void)history.EnumerateFolder([&](const Name& name, bool isFolder) {
    if (isFolder) return true;
    if (std::optional<VersionKey> key = KeyOf(name.Text().View(), parts)) {
      Location file = history;
      if (file.AppendToLocal(name)) versions.emplace_back(std::move(*key), std::move(file));
    }
    return true;
  });
  std::sort(versions.begin(), versions.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return versions;
}

// A free name of the stamp's second in History, after every version of that
// second there (a counter freed by a deleted version is not taken again: the
// new version would sort before the others); empty when every counter is
// taken or the name does not fit.
Location FreeVersionName(const Location& history, const NameParts& parts, const std::u16string& stamp,
                         const std::vector<std::pair<VersionKey, Location>>& versions) {
  long counter = 1;
  for (const auto& version : versions)
    if (version.first.stamp == stamp) counter = std::max(counter, version.first.counter + 1);
  for (; counter <= kVersionsPerSecond; ++counter) {
    Name name(UniString(VersionName(parts, stamp, counter)));
    if (!history.CanHold(name)) return Location();
    Location file = history;
    if (!file.AppendToLocal(name)) return Location();
    if (!file.Exists()) return file;
  }
  return Location();
}

Location KeepUnguarded(const Location& list, std::string_view bytes, const ListVersionTime& when) {
  const std::optional<NameParts> parts = PartsOf(list);
  const Location history = HistoryOf(list);
  if (!parts || !history.IsUsable() || !history.CreateFolder()) return Location();
  Location kept = FreeVersionName(history, *parts, StampText(when), VersionsIn(history, *parts));
  if (!kept.IsUsable() || !File::ReplaceWhole(kept, bytes)) return Location();
  auto versions = VersionsIn(history, *parts);
  // A version that cannot be deleted now goes at a later save.
  for (size_t i = 0; i + kListVersionsKept < versions.size(); ++i)
    if (!(versions[i].second == kept)) (void)File::Delete(versions[i].second);
  return kept;
}

}  // namespace

ListVersionTime LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  // One thread: the host's user-interface thread.
  const std::tm* local = std::localtime(&now);
  ListVersionTime t;
  if (!local) return t;
  t.year = local->tm_year + 1900;
  t.month = local->tm_mon + 1;
  t.day = local->tm_mday;
  t.hour = local->tm_hour;
  t.minute = local->tm_min;
  t.second = local->tm_sec;
  return t;
}

Location KeepListVersion(const Location& list, std::string_view bytes, const ListVersionTime& when) {
  try {
    return KeepUnguarded(list, bytes, when);
  } catch (const std::bad_alloc&) {
    return Location();
  }
}

std::vector<Location> ListVersions(const Location& list) {
  std::vector<Location> files;
  const std::optional<NameParts> parts = PartsOf(list);
  const Location history = HistoryOf(list);
  if (!parts || !history.IsUsable()) return files;
  for (auto& version : VersionsIn(history, *parts)) files.push_back(std::move(version.second));
  return files;
}

}  // namespace mv
