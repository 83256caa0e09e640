// The resource caches of loaded modules and the lookups on them.
#include "resource_store.h"

#include <memory>
#include <mutex>

namespace merivo::platform {
namespace {

// Longest module path taken from the caller; a longer text is not a path.
constexpr std::size_t kMaxPathUnits = 32768;
constexpr std::size_t kMaxLanguageLength = 16;

struct ModuleCache {
  // Either may be null; localised is asked first.
  std::shared_ptr<const ResourceSet> localised;
  std::shared_ptr<const ResourceSet> builtin;
  std::string language;  // of the localised set
};

// The mutex guards the map, the handle counter and the language; each function here that touches
// them takes it first.
struct Registry {
  std::mutex mutex;
  std::map<MvResModule, ModuleCache> modules;
  // Only counts up, so the handle of a module that has exited finds nothing rather than the cache
  // of a module loaded later.
  MvResModule nextHandle = 1;
  std::string language = "en";
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The language becomes part of a file name, so dots and path separators are refused: "de-AT"
// passes, "../de" fails at its first character.
bool IsValidLanguage(std::string_view language) {
  if (language.empty() || language.size() > kMaxLanguageLength) return false;
  for (char c : language) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::filesystem::path> PathFromUnits(const MvChar16* text) {
  if (text == nullptr) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    // Tested before the unit is stored, so 32768 units followed by a zero still pass, while a
    // nonzero unit after them ends the reading with nullopt.
    if (i == kMaxPathUnits) return std::nullopt;
    units.push_back(static_cast<char16_t>(text[i]));
  }
  if (units.empty()) return std::nullopt;
  // The conversion can throw, on an unpaired surrogate for instance. Caught here, it counts as
  // having no path, and MvRsrcInitModule goes on with the built-in set alone.
  try {
    return std::filesystem::path(units);
  } catch (...) {
    return std::nullopt;  // not convertible to the system's path encoding
  }
}

// Runs `pick` on the localised set, then on the built-in set, under the lock;
// answers the first result it gives.
template <typename Pick>
auto Lookup(MvResModule module, Pick pick) -> decltype(pick(std::declval<const ResourceSet&>())) {
  Registry& reg = TheRegistry();
  // Held while `pick` runs, so `pick` must not call another lookup or CurrentLanguage: std::mutex
  // is not recursive.
  std::lock_guard lock(reg.mutex);
  auto it = reg.modules.find(module);
  if (it == reg.modules.end()) return std::nullopt;
  for (const auto* source : {it->second.localised.get(), it->second.builtin.get()}) {
    if (source == nullptr) continue;
    if (auto found = pick(*source)) return found;
  }
  return std::nullopt;
}

// Answers a copy, which stays valid once the lock is released and the module's cache is erased.
template <typename Map>
auto FindIn(const Map& map, int32_t id) -> std::optional<typename Map::mapped_type> {
  auto it = map.find(id);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::filesystem::path LocalisedResourcePath(const std::filesystem::path& modulePath, std::string_view language) {
  // stem() drops only the last extension: "lib/tool.v2.so" with "de" gives "lib/tool.v2.de.rsrc".
  // Appending keeps the "v2" that replace_extension would cut off.
  std::filesystem::path name = modulePath.stem();
  name += ".";
  name += std::string(language);
  name += ".rsrc";
  return modulePath.parent_path() / name;
}

std::string CurrentLanguage() {
  Registry& reg = TheRegistry();
  std::lock_guard lock(reg.mutex);
  return reg.language;
}

std::optional<std::vector<std::u16string>> FindStringList(MvResModule module, int32_t listId) {
  return Lookup(module, [&](const ResourceSet& s) { return FindIn(s.stringLists, listId); });
}

std::optional<std::u16string> FindString(MvResModule module, int32_t listId, int32_t index) {
  // The list that answers is the first one found; a missing item does not
  // fall through to the built-in list of the same id.
  bool listFound = false;
  auto text = Lookup(module, [&](const ResourceSet& s) -> std::optional<std::u16string> {
    // Lookup takes nullopt as "ask the next set", so the flag has to outlive the first call. With
    // two localised items and index 3, the first call sets it and finds no item; the second stops
    // here even if the built-in list has three.
    if (listFound) return std::nullopt;
    auto it = s.stringLists.find(listId);
    if (it == s.stringLists.end()) return std::nullopt;
    listFound = true;
    if (index < 1 || static_cast<std::size_t>(index) > it->second.size()) return std::nullopt;
    return it->second[static_cast<std::size_t>(index) - 1];
  });
  return text;
}

std::optional<MenuResource> FindMenu(MvResModule module, int32_t menuId) {
  return Lookup(module, [&](const ResourceSet& s) { return FindIn(s.menus, menuId); });
}

std::optional<IconResource> FindIcon(MvResModule module, int32_t iconId) {
  return Lookup(module, [&](const ResourceSet& s) { return FindIn(s.icons, iconId); });
}

std::optional<ModuleIdResource> FindModuleId(MvResModule module, int32_t id) {
  return Lookup(module, [&](const ResourceSet& s) { return FindIn(s.moduleIds, id); });
}

// Walks the two sets itself because Lookup does not tell which one answered, and the dialog's
// language depends on that. The language is set on the copy, so the cached set stays unchanged.
std::optional<DialogResource> FindDialog(MvResModule module, int32_t dialogId) {
  Registry& reg = TheRegistry();
  std::lock_guard lock(reg.mutex);
  auto it = reg.modules.find(module);
  if (it == reg.modules.end()) return std::nullopt;
  const ModuleCache& cache = it->second;
  // A dialog of the localised file speaks its language; a built-in one none.
  if (cache.localised) {
    if (auto found = FindIn(cache.localised->dialogs, dialogId)) {
      found->language = cache.language;
      return found;
    }
  }
  if (cache.builtin) {
    if (auto found = FindIn(cache.builtin->dialogs, dialogId)) {
      found->language.clear();
      return found;
    }
  }
  return std::nullopt;
}

std::optional<AlertResource> FindAlert(MvResModule module, int32_t alertId) {
  return Lookup(module, [&](const ResourceSet& s) { return FindIn(s.alerts, alertId); });
}

}  // namespace merivo::platform

using namespace merivo::platform;

extern "C" MvResModule MvRsrcInitModule(const MvChar16* modulePath, const void* builtin, uint32_t builtinSize) {
  // Copied once, so the file name and the cache's language agree even if another thread calls
  // MvRsrcSetLanguage meanwhile. Parsing and file reading are done before the lock is taken, so
  // lookups on other modules need not wait for them.
  std::string language = CurrentLanguage();
  ModuleCache cache;
  if (builtin != nullptr) {
    if (auto set = ParseResourceSet(builtin, builtinSize); set && !set->Empty()) {
      cache.builtin = std::make_shared<const ResourceSet>(std::move(*set));
    }
  }
  if (auto path = PathFromUnits(modulePath)) {
    if (auto set = ReadResourceFile(LocalisedResourcePath(*path, language)); set && !set->Empty()) {
      cache.localised = std::make_shared<const ResourceSet>(std::move(*set));
      cache.language = language;
    }
  }
  // One set is enough; an empty or undecodable one counts as absent.
  if (!cache.localised && !cache.builtin) return MV_NO_RES_MODULE;

  Registry& reg = TheRegistry();
  std::lock_guard lock(reg.mutex);
  MvResModule handle = reg.nextHandle++;
  reg.modules.emplace(handle, std::move(cache));
  return handle;
}

extern "C" void MvRsrcExitModule(MvResModule module) {
  Registry& reg = TheRegistry();
  std::lock_guard lock(reg.mutex);
  // Erasing an unknown handle, or the same one twice, does nothing.
  reg.modules.erase(module);
}

extern "C" void MvRsrcSetLanguage(const char* language) {
  Registry& reg = TheRegistry();
  std::lock_guard lock(reg.mutex);
  // Null restores the default, while a malformed name leaves the current language in place.
  // Modules already loaded keep the set they were initialised with.
  if (language == nullptr) {
    reg.language = "en";
  } else if (IsValidLanguage(language)) {
    reg.language = language;
  }
}
