/* The host function table: 643 entries that the host hands to the add-on with
 * SetImportedFuncAddrs. Each entry has a fixed index and signature. An entry
 * the host does not offer is empty (null); the add-on then answers
 * MV_ERR_MISSING_FUNCTION itself (GetListDataSetCount: 0).
 *
 * Every service except RegisterMenu, RegisterService and CompleteRegistration
 * receives the host context (given to InitializeAddOn) as its first argument.
 * All calls happen on the host's user-interface thread.
 *
 * Entries not listed in MV_HOST_FUNCTIONS are reserved: they have the generic
 * signature MvHostAnyFn and are always empty in this version of the contract. */
#ifndef MERIVO_SDK_HOST_TABLE_H
#define MERIVO_SDK_HOST_TABLE_H

#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MV_HOST_FUNCTION_COUNT 643

typedef void (*MvHostAnyFn)(void);

/* X(index, name, result, parameters) */
#define MV_HOST_FUNCTIONS(X) \
  /* Registration (during RegisterAddOnInterface); results are informative. */ \
  X(10, RegisterMenu, int32_t, (const MvMenuRegistrationRecord* menu)) \
  X(11, RegisterService, int32_t, (const MvServiceRegistrationRecord* service)) \
  /* Ends the registration; the only argument is null. */ \
  X(12, CompleteRegistration, int32_t, (void* reserved)) \
  /* Installs the handler the host calls for each command of the menu. */ \
  X(20, InstallMenuHandler, int32_t, (uint64_t ctx, uint16_t menuListId, MvMenuHandlerFn handler)) \
  /* Installs the handler the host calls for each call of the service. */ \
  X(21, InstallServiceHandler, int32_t, (uint64_t ctx, uint16_t serviceId, MvServiceHandlerFn handler)) \
  /* Called first by each handler; the add-on relies on nothing from it. */ \
  X(22, NotifyHandlerEntry, int32_t, (uint64_t ctx, int32_t reason)) \
  /* Enables or disables the service; MV_RESULT_REFUSED when the host refuses. */ \
  X(23, SetServiceEnabled, int32_t, (uint64_t ctx, uint16_t serviceId, int32_t enabled)) \
  /* selector MV_SELECTOR_GET_MENU_ITEM_FLAGS reads the flags word into *flags, \
   * MV_SELECTOR_SET_MENU_ITEM_FLAGS writes *flags. Bit 2 is the check mark. */ \
  X(24, MenuItemFlags, int32_t, (uint64_t ctx, uint32_t selector, const MvMenuItemRef* item, uint32_t* flags)) \
  /* Preference store: one block of the add-on, with a version number. \
   * Info answers 0 when a block is stored. */ \
  X(40, GetPreferencesInfo, int32_t, (uint64_t ctx, int32_t* version, uint32_t* size)) \
  /* Copies the block into buffer (of *size bytes at least); *platformSign \
   * receives the sign of the platform that wrote it. */ \
  X(41, GetPreferences, int32_t, (uint64_t ctx, int32_t* version, uint32_t* size, void* buffer, uint16_t* platformSign)) \
  X(42, SetPreferences, int32_t, (uint64_t ctx, int32_t version, uint32_t size, const void* bytes)) \
  /* Library parts. SearchLibPart finds a part by record name (0, index set) or \
   * answers MV_ERR_LIBPART_NOT_FOUND. The host may place a location object of \
   * its own into record->location; the add-on destroys it. */ \
  X(60, SearchLibPart, int32_t, (uint64_t ctx, MvLibPartRecord* record, int32_t reserved1, int32_t reserved2)) \
  /* Begins a new part at record->location (the part's file is that location \
   * with the extension "lpo"). */ \
  X(61, CreateLibPart, int32_t, (uint64_t ctx, MvLibPartRecord* record)) \
  /* Adds a section to the part being created; text is zero-terminated UTF-16. */ \
  X(62, AddLibPartSection, int32_t, (uint64_t ctx, const MvLibPartSectionHeader* header, void* handle, const MvChar16* text)) \
  /* Finishes the part begun by CreateLibPart and writes its file. */ \
  X(63, SaveLibPart, int32_t, (uint64_t ctx, MvLibPartRecord* record)) \
  /* Replaces a section of the existing part with that index and writes its file. */ \
  X(64, UpdateLibPartSection, int32_t, (uint64_t ctx, int32_t index, const MvLibPartSectionHeader* header, void* handle, const MvChar16* text, void* reserved)) \
  X(65, GetLibPartCount, int32_t, (uint64_t ctx, int32_t* count)) \
  /* Fills the record of the part record->index (1-based), including a location \
   * object the caller destroys. */ \
  X(66, GetLibPart, int32_t, (uint64_t ctx, MvLibPartRecord* record)) \
  /* *text receives a host text handle: a zero-terminated 8-bit text the caller \
   * frees with DisposeHandle. */ \
  X(67, GetLibPartSection, int32_t, (uint64_t ctx, int32_t index, MvLibPartSectionHeader* header, char** text, void* reserved1, void* reserved2)) \
  /* Identifier (two GUIDs) of the built-in library part with that number. */ \
  X(68, GetBuiltInLibPartId, int32_t, (uint64_t ctx, int32_t number, MvGuid* mainId, MvGuid* revisionId)) \
  /* List data. Sets count from 1; entries from 1 within their set and kind. */ \
  X(80, GetListDataSetCount, int32_t, (uint64_t ctx)) \
  X(81, GetListDataSet, int32_t, (uint64_t ctx, MvListDataSetRecord* set)) \
  X(82, GetListDataEntryCount, int32_t, (uint64_t ctx, int32_t setIndex, int32_t kind, int32_t* count)) \
  /* Fills the texts of entry (kind, setIndex, entryIndex). */ \
  X(83, GetListDataEntry, int32_t, (uint64_t ctx, MvListDataEntryRecord* entry)) \
  /* Finds the entry of (kind, setIndex) whose code (text at 16) equals the \
   * record's code; for kind 3 with an empty code, the first whose text at 48 \
   * equals the record's text. Sets entryIndex. */ \
  X(84, SearchListDataEntry, int32_t, (uint64_t ctx, MvListDataEntryRecord* entry)) \
  /* Memory: frees a handle the host returned. */ \
  X(100, DisposeHandle, int32_t, (uint64_t ctx, void* handle)) \
  /* Special folders of the host; *location receives an object the caller \
   * destroys. Number 2 is the host's settings folder inside the project. */ \
  X(110, GetSpecialLocation, int32_t, (uint64_t ctx, int32_t number, MvLocationObject** location))

#define MV_DECLARE_HOST_FN(index, name, result, params) \
  typedef result(*MvHostFn_##name) params; \
  enum { MvHostIndex_##name = index };
MV_HOST_FUNCTIONS(MV_DECLARE_HOST_FN)
#undef MV_DECLARE_HOST_FN

/* 643 pointers, 5144 bytes. Cast an entry to its MvHostFn_ type before calling. */
typedef struct MvHostFunctionTable {
  MvHostAnyFn entries[MV_HOST_FUNCTION_COUNT];
} MvHostFunctionTable;
MV_STATIC_ASSERT(sizeof(MvHostFunctionTable) == 5144, "host table is 5144 bytes");

/* The add-on's two exports, looked up by name. */
typedef void (*MvGetExportedFuncAddrsFn)(MvExportedEntryBlock* block);
typedef int32_t (*MvSetImportedFuncAddrsFn)(const MvHostFunctionTable* table);
#define MV_EXPORT_GET_ENTRIES "GetExportedFuncAddrs"
#define MV_EXPORT_SET_TABLE "SetImportedFuncAddrs"

#ifdef __cplusplus
}
#endif
#endif
