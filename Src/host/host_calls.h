// The one door to the host's function table: typed calls of its services.
//
// The table copy and the host context live here. Every call passes the host
// context first (except the three registration calls) and answers
// ErrMissingFunction when the host left the entry empty.
#pragma once

#include <cstdint>

#include "base/guid.h"
#include "base/location.h"
#include "merivo/host_table.h"
#include "merivo/result_codes.h"

namespace mv {

constexpr int32_t ErrMissingFunction = MV_ERR_MISSING_FUNCTION;
constexpr int32_t ErrLibPartNotFound = MV_ERR_LIBPART_NOT_FOUND;
constexpr int32_t ErrNoHostTable = MV_ERR_NO_HOST_TABLE;
// The host's general error: what an entry point or handler answers when it
// could not do its work (memory ran out).
constexpr int32_t ErrGeneral = MV_ERR_GENERAL;
constexpr int32_t ResultCancelled = MV_RESULT_CANCELLED;
constexpr int32_t ResultRefused = MV_RESULT_REFUSED;

// Copies the host's table (643 entries) and marks it received.
void ReceiveHostTable(const MvHostFunctionTable* table);
bool HostTableReceived();
// Forgets the table (used when a test drives several module lifetimes).
void ResetHostTable();
void SetHostContext(uint64_t context);
uint64_t HostContext();

// Registration and dispatch.
int32_t RegisterMenu(const MvMenuRegistrationRecord& menu);
int32_t RegisterService(const MvServiceRegistrationRecord& service);
int32_t CompleteRegistration();
int32_t InstallMenuHandler(uint16_t menuListId, MvMenuHandlerFn handler);
int32_t InstallServiceHandler(uint16_t serviceId, MvServiceHandlerFn handler);
int32_t NotifyHandlerEntry(int32_t reason);
int32_t SetServiceEnabled(uint16_t serviceId, bool enabled);
int32_t GetMenuItemFlags(const MvMenuItemRef& item, uint32_t& flags);
int32_t SetMenuItemFlags(const MvMenuItemRef& item, uint32_t flags);

// Preference store.
int32_t GetPreferencesInfo(int32_t& version, uint32_t& size);
[[nodiscard]] int32_t GetPreferences(int32_t& version, uint32_t& size, void* buffer, uint16_t& platformSign);
[[nodiscard]] int32_t SetPreferences(int32_t version, uint32_t size, const void* bytes);

// Library parts.
int32_t SearchLibPart(MvLibPartRecord& record);
[[nodiscard]] int32_t CreateLibPart(MvLibPartRecord& record);
[[nodiscard]] int32_t AddLibPartSection(const MvLibPartSectionHeader& header, const char16_t* text);
[[nodiscard]] int32_t SaveLibPart(MvLibPartRecord& record);
[[nodiscard]] int32_t UpdateLibPartSection(int32_t index, const MvLibPartSectionHeader& header, const char16_t* text);
int32_t GetLibPartCount(int32_t& count);
int32_t GetLibPart(MvLibPartRecord& record);
[[nodiscard]] int32_t GetLibPartSection(int32_t index, MvLibPartSectionHeader& header, char*& text);
int32_t GetBuiltInLibPartId(int32_t number, Guid& mainId, Guid& revisionId);

// List data. GetListDataSetCount answers 0 when the host lacks it.
int32_t GetListDataSetCount();
int32_t GetListDataSet(MvListDataSetRecord& set);
int32_t GetListDataEntryCount(int32_t setIndex, int32_t kind, int32_t& count);
int32_t GetListDataEntry(MvListDataEntryRecord& entry);
int32_t SearchListDataEntry(MvListDataEntryRecord& entry);

// Memory handles and special locations.
int32_t DisposeHandle(void* handle);
// A special location of the host, copied out of the host's location object
// (which is destroyed here).
int32_t GetSpecialLocation(int32_t number, Location& location);

// The location a host location object names (empty for none).
Location LocationFromObject(const MvLocationObject* object);

// Destroys a location object that the host placed into a library part record,
// unless it is `own` (the caller's own object, never destroyed through the
// record). Clears the record's pointer.
void DestroyHostLocation(MvLibPartRecord& record, const MvLocationObject* own);

}  // namespace mv
