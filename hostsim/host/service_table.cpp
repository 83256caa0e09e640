// The host's function table that the add-on receives: one entry a service,
// each the service's signature in the contract, forwarding to the host.
#include "service_table.h"

#include <merivo/result_codes.h>

#include "faults.h"
#include "service_common.h"

namespace merivo::host {
namespace {

// The table entries: find the host of the context, let it admit the call
// (none outside the entry points and handlers, none after unload), let a
// planned fault answer instead, forward.
#define MV_WITH_HOST(ctx, name, ...)                                             \
  HostServices* host = HostServices::FromContext(ctx);                           \
  if (!host || !host->Admit(#name)) return MV_ERR_GENERAL;                       \
  static ServiceCounter& counter = CounterOf(#name);                             \
  if (std::optional<int32_t> fault = FailCall(counter)) return *fault;           \
  return host->name(__VA_ARGS__)
// The registrations carry no context: they go to the current host.
#define MV_WITH_CURRENT(name, ...)                                               \
  HostServices* host = CurrentHost();                                            \
  if (!host || !host->Admit(#name)) return MV_ERR_GENERAL;                       \
  static ServiceCounter& counter = CounterOf(#name);                             \
  if (std::optional<int32_t> fault = FailCall(counter)) return *fault;           \
  return host->name(__VA_ARGS__)

// Turns the plain function pointers of the host table into method calls on a HostServices object.
// Each entry finds its host, from the context or, for the three registration calls, as the current
// one; then it asks Admit, then lets a planned fault answer, and only then forwards. A call that
// Admit refuses therefore never reaches the fault check. The counters are function-local statics,
// so all host instances in the process share them. Table() hands out one table for all hosts,
// which works because the entries hold no host of their own.
int32_t TRegisterMenu(const MvMenuRegistrationRecord* menu) { MV_WITH_CURRENT(RegisterMenu, menu); }
int32_t TRegisterService(const MvServiceRegistrationRecord* service) { MV_WITH_CURRENT(RegisterService, service); }
// The pointer is there for the contract's signature only and is not passed on.
int32_t TCompleteRegistration(void*) { MV_WITH_CURRENT(CompleteRegistration); }
// The service name given to the macro is used three times: as the text for Admit, as the name of
// the counter and as the method to call. It must therefore be spelled exactly like the
// HostServices method.
int32_t TInstallMenuHandler(uint64_t ctx, uint16_t id, MvMenuHandlerFn fn) {
  MV_WITH_HOST(ctx, InstallMenuHandler, id, fn);
}
int32_t TInstallServiceHandler(uint64_t ctx, uint16_t id, MvServiceHandlerFn fn) {
  MV_WITH_HOST(ctx, InstallServiceHandler, id, fn);
}
int32_t TNotifyHandlerEntry(uint64_t ctx, int32_t reason) { MV_WITH_HOST(ctx, NotifyHandlerEntry, reason); }
int32_t TSetServiceEnabled(uint64_t ctx, uint16_t id, int32_t enabled) {
  MV_WITH_HOST(ctx, SetServiceEnabled, id, enabled);
}
int32_t TMenuItemFlags(uint64_t ctx, uint32_t selector, const MvMenuItemRef* item, uint32_t* flags) {
  MV_WITH_HOST(ctx, MenuItemFlags, selector, item, flags);
}
int32_t TGetPreferencesInfo(uint64_t ctx, int32_t* version, uint32_t* size) {
  MV_WITH_HOST(ctx, GetPreferencesInfo, version, size);
}
int32_t TGetPreferences(uint64_t ctx, int32_t* version, uint32_t* size, void* buffer, uint16_t* sign) {
  MV_WITH_HOST(ctx, GetPreferences, version, size, buffer, sign);
}
int32_t TSetPreferences(uint64_t ctx, int32_t version, uint32_t size, const void* bytes) {
  MV_WITH_HOST(ctx, SetPreferences, version, size, bytes);
}
// The two trailing numbers are accepted but dropped, so they have no influence on the search.
int32_t TSearchLibPart(uint64_t ctx, MvLibPartRecord* record, int32_t, int32_t) {
  MV_WITH_HOST(ctx, SearchLibPart, record);
}
int32_t TCreateLibPart(uint64_t ctx, MvLibPartRecord* record) { MV_WITH_HOST(ctx, CreateLibPart, record); }
// The unnamed pointer between header and text is dropped; the host sees only these two.
int32_t TAddLibPartSection(uint64_t ctx, const MvLibPartSectionHeader* header, void*, const MvChar16* text) {
  MV_WITH_HOST(ctx, AddLibPartSection, header, text);
}
int32_t TSaveLibPart(uint64_t ctx, MvLibPartRecord* record) { MV_WITH_HOST(ctx, SaveLibPart, record); }
// Both unnamed pointers are dropped here, so whatever a caller passes in them goes unnoticed.
int32_t TUpdateLibPartSection(uint64_t ctx, int32_t index, const MvLibPartSectionHeader* header, void*,
                              const MvChar16* text, void*) {
  MV_WITH_HOST(ctx, UpdateLibPartSection, index, header, text);
}
int32_t TGetLibPartCount(uint64_t ctx, int32_t* count) { MV_WITH_HOST(ctx, GetLibPartCount, count); }
int32_t TGetLibPart(uint64_t ctx, MvLibPartRecord* record) { MV_WITH_HOST(ctx, GetLibPart, record); }
int32_t TGetLibPartSection(uint64_t ctx, int32_t index, MvLibPartSectionHeader* header, char** text, void*,
                           void*) {
  MV_WITH_HOST(ctx, GetLibPartSection, index, header, text);
}
int32_t TGetBuiltInLibPartId(uint64_t ctx, int32_t number, MvGuid* mainId, MvGuid* revisionId) {
  MV_WITH_HOST(ctx, GetBuiltInLibPartId, number, mainId, revisionId);
}
// Has no out parameter, unlike TGetLibPartCount: the result itself has to carry the count, and the
// same int32_t carries MV_ERR_GENERAL when there is no host or the call is not admitted.
int32_t TGetListDataSetCount(uint64_t ctx) { MV_WITH_HOST(ctx, GetListDataSetCount); }
int32_t TGetListDataSet(uint64_t ctx, MvListDataSetRecord* set) { MV_WITH_HOST(ctx, GetListDataSet, set); }
int32_t TGetListDataEntryCount(uint64_t ctx, int32_t set, int32_t kind, int32_t* count) {
  MV_WITH_HOST(ctx, GetListDataEntryCount, set, kind, count);
}
int32_t TGetListDataEntry(uint64_t ctx, MvListDataEntryRecord* entry) { MV_WITH_HOST(ctx, GetListDataEntry, entry); }
int32_t TSearchListDataEntry(uint64_t ctx, MvListDataEntryRecord* entry) {
  MV_WITH_HOST(ctx, SearchListDataEntry, entry);
}
// Written out instead of using the macro, because a planned fault needs one step more here than
// returning its code.
int32_t TDisposeHandle(uint64_t ctx, void* handle) {
  HostServices* host = HostServices::FromContext(ctx);
  if (!host || !host->Admit("DisposeHandle")) return MV_ERR_GENERAL;
  static ServiceCounter& counter = CounterOf("DisposeHandle");
  if (std::optional<int32_t> fault = FailCall(counter)) {
    // Moves the handle from textHandles_ to keptHandles_ without freeing it. Leaks() then no
    // longer lists it, and ReleaseMemory frees it later. Another dispose of the same handle would
    // be a breach, as the host no longer finds it among the text handles. A handle it does not
    // know is ignored.
    host->KeepHandleOfFailedDispose(handle);
    return *fault;
  }
  return host->DisposeHandle(handle);
}
int32_t TGetSpecialLocation(uint64_t ctx, int32_t number, MvLocationObject** location) {
  MV_WITH_HOST(ctx, GetSpecialLocation, number, location);
}
#undef MV_WITH_HOST
#undef MV_WITH_CURRENT

// The empty braces set every entry to null first, so an index that the contract's list does not
// name stays null and can be told from a service.
MvHostFunctionTable BuildTable() {
  MvHostFunctionTable table{};
  // Each entry is the function of the same name above, checked against the
  // signature that the contract gives for its index.
#define MV_SET_ENTRY(index, name, result, params)                \
  {                                                              \
    MvHostFn_##name fn = &T##name;                               \
    table.entries[index] = reinterpret_cast<MvHostAnyFn>(fn);    \
  }
  // Expands the block above once for each service in the contract's list. Assigning to the typed
  // `fn` first makes the compiler reject a T function whose signature differs; the
  // reinterpret_cast alone would accept any function pointer. A listed service without its T
  // function does not compile either. Whoever calls an entry must cast it back to its own
  // signature before the call.
  MV_HOST_FUNCTIONS(MV_SET_ENTRY)
#undef MV_SET_ENTRY
  return table;
}

}  // namespace

const MvHostFunctionTable* HostServices::Table() {
  // Built on the first call and only once, even if several threads ask at the same time. Every
  // caller gets the same address, and the table is const, so no host can alter it for another.
  static const MvHostFunctionTable table = BuildTable();
  return &table;
}

}  // namespace merivo::host
