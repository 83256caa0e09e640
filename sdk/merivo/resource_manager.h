/* The resource manager of the platform library: string lists, menus, dialogs,
 * alerts and icons of an add-on module.
 *
 * A module's resources come from two places: its built-in resources (a compiled
 * resource blob linked into the module itself) and its localised resource file
 * "<module file stem>.<language>.rsrc" in the module's folder. A lookup asks the
 * localised file first, then the built-in blob. */
#ifndef MERIVO_SDK_RESOURCE_MANAGER_H
#define MERIVO_SDK_RESOURCE_MANAGER_H

#include "platform_api.h"
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handle of one module's resource cache; MV_NO_RES_MODULE when there is none. */
typedef int64_t MvResModule;
#define MV_NO_RES_MODULE ((MvResModule)-1)

/* Sets up the resource cache of a module. Called by the module when the system
 * loads it. builtin may be null. Answers MV_NO_RES_MODULE when neither source
 * holds any resource. */
MV_PLATFORM_API MvResModule MvRsrcInitModule(const MvChar16* modulePath, const void* builtin, uint32_t builtinSize);
/* Removes the cache; the handle is invalid afterwards. */
MV_PLATFORM_API void MvRsrcExitModule(MvResModule module);

/* Item `index` (from 1) of string list `listId` as UTF-16. Copies at most
 * capacity - 1 units and a terminating zero. Answers the item's full length in
 * units, or -1 when the list or item does not exist. */
MV_PLATFORM_API int32_t MvRsrcGetStringU16(MvResModule module, int32_t listId, int32_t index, MvChar16* out,
    int32_t capacity);
/* The same as 8-bit text in the host's default character code (Windows-1252);
 * a character the code lacks becomes '?'. Answers the length in bytes or -1. */
MV_PLATFORM_API int32_t MvRsrcGetString8(MvResModule module, int32_t listId, int32_t index, char* out,
    int32_t capacity);
/* Number of items of a string list, -1 when it does not exist. */
MV_PLATFORM_API int32_t MvRsrcGetStringCount(MvResModule module, int32_t listId);

/* Menus: item 0 is the menu's title, items from 1 its commands. Answers the
 * length or -1, as MvRsrcGetStringU16. */
MV_PLATFORM_API int32_t MvRsrcGetMenuItemCount(MvResModule module, int32_t menuId);
MV_PLATFORM_API int32_t MvRsrcGetMenuText(MvResModule module, int32_t menuId, int32_t item, MvChar16* out,
    int32_t capacity);

/* Icons: a short text glyph (such as "[W]") and a name, for text rendering.
 * Answers the length or -1. */
MV_PLATFORM_API int32_t MvRsrcGetIconGlyph(MvResModule module, int32_t iconId, MvChar16* out, int32_t capacity);

/* Host side: the language of the localised resource files ("en", "de").
 * Takes effect for modules set up afterwards. */
MV_PLATFORM_API void MvRsrcSetLanguage(const char* language);

#ifdef __cplusplus
}
#endif
#endif
