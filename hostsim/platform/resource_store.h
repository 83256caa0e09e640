// Internal C++ side of the platform's resource manager: the decoded form of a
// compiled resource file and lookups on the resource cache of a module.
//
// The C API of sdk/merivo/resource_manager.h is built on this; the platform's
// dialog manager and the host read dialogs, alerts, icons and the module
// identifier record through it. All functions are safe to call from any
// thread; lookups answer copies.
#ifndef MERIVO_HOSTSIM_RESOURCE_STORE_H
#define MERIVO_HOSTSIM_RESOURCE_STORE_H

#include <merivo/resource_manager.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resource_format.h"

namespace merivo::platform {

using rsrc::DialogItemKind;

struct ResourceRect {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
  friend bool operator==(const ResourceRect&, const ResourceRect&) = default;
};

struct DialogItemResource {
  int16_t number = 0;  // from 1, consecutive within the dialog
  DialogItemKind kind = DialogItemKind::StaticText;
  ResourceRect rect;
  std::u16string text;
};

struct DialogResource {
  // The resource language of the file the dialog came from ("de"); empty for
  // a module's built-in resources, which have none.
  std::string language;
  std::u16string title;
  int16_t width = 0;
  int16_t height = 0;
  std::vector<DialogItemResource> items;  // items[i].number == i + 1
};

struct AlertResource {
  std::u16string text;
  std::vector<std::u16string> buttons;  // 1 to 3; button 1 is "go ahead"
};

struct MenuResource {
  std::u16string title;
  std::vector<std::u16string> items;  // command i is items[i - 1]
};

struct IconResource {
  std::u16string glyph;  // short text such as "[W]"
  std::u16string name;
};

struct ModuleIdResource {
  uint32_t first = 0;
  uint32_t second = 0;
};

// Every resource of one compiled file or blob, by kind and id.
struct ResourceSet {
  std::map<int32_t, std::vector<std::u16string>> stringLists;  // item i is [i - 1]
  std::map<int32_t, MenuResource> menus;
  std::map<int32_t, IconResource> icons;
  std::map<int32_t, ModuleIdResource> moduleIds;
  std::map<int32_t, DialogResource> dialogs;
  std::map<int32_t, AlertResource> alerts;

  MV_PLATFORM_API bool Empty() const;
};

// Decodes a compiled resource file. Answers nullopt for anything malformed
// (wrong magic or version, size or checksum mismatch, a field out of bounds,
// an unsorted or duplicate directory, an unknown kind); never reads outside
// [data, data + size).
MV_PLATFORM_API std::optional<ResourceSet> ParseResourceSet(const void* data, std::size_t size);
// Reads and decodes a file; nullopt when it is missing, unreadable or malformed.
MV_PLATFORM_API std::optional<ResourceSet> ReadResourceFile(const std::filesystem::path& path);

// "<dir of modulePath>/<file stem>.<language>.rsrc".
MV_PLATFORM_API std::filesystem::path LocalisedResourcePath(const std::filesystem::path& modulePath,
                                                            std::string_view language);
// The language MvRsrcSetLanguage last set ("en" by default).
MV_PLATFORM_API std::string CurrentLanguage();

// Lookups on a module's cache: the localised file first, then the built-in
// blob, whole resource by whole resource. nullopt for an unknown module or id.
MV_PLATFORM_API std::optional<std::vector<std::u16string>> FindStringList(MvResModule module, int32_t listId);
// Item `index` (from 1) of a string list.
MV_PLATFORM_API std::optional<std::u16string> FindString(MvResModule module, int32_t listId, int32_t index);
MV_PLATFORM_API std::optional<MenuResource> FindMenu(MvResModule module, int32_t menuId);
MV_PLATFORM_API std::optional<IconResource> FindIcon(MvResModule module, int32_t iconId);
MV_PLATFORM_API std::optional<ModuleIdResource> FindModuleId(MvResModule module, int32_t id);
MV_PLATFORM_API std::optional<DialogResource> FindDialog(MvResModule module, int32_t dialogId);
MV_PLATFORM_API std::optional<AlertResource> FindAlert(MvResModule module, int32_t alertId);

}  // namespace merivo::platform

#endif
