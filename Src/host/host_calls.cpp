#include "host_calls.h"

#include <cstring>

namespace mv {
namespace {

struct HostState {
  MvHostFunctionTable table{};
  bool received = false;
  uint64_t context = 0;
};

// A function-local static is built on first use, so the state is ready even when called during the
// start-up of other static objects.
HostState& State() {
  static HostState state;
  return state;
}

// The table holds untyped entries. `Fn` and `index` must belong to the same function, since the
// cast checks nothing; MV_CALL ensures this by building both from one name.
template <typename Fn>
Fn Entry(int index) {
  return reinterpret_cast<Fn>(State().table.entries[index]);
}

// Returns from the enclosing function on both paths, so nothing placed after it runs. Wrappers
// that must work on the result after the call, such as GetSpecialLocation, do the lookup by hand.
#define MV_CALL(name, ...)                                                   \
  do {                                                                       \
    auto fn = Entry<MvHostFn_##name>(MvHostIndex_##name);                    \
    if (!fn) return ErrMissingFunction;                                      \
    return fn(__VA_ARGS__);                                                  \
  } while (0)

}  // namespace

void ReceiveHostTable(const MvHostFunctionTable* table) {
  // The table is copied, so the host's own need not stay alive. A null table copies nothing but
  // still counts as received, leaving the entries as they were.
  if (table) std::memcpy(&State().table, table, sizeof(MvHostFunctionTable));
  State().received = true;
}

bool HostTableReceived() { return State().received; }

// Assigns a fresh state, which also drops the host context and the received mark, not just the
// table.
void ResetHostTable() { State() = HostState(); }

void SetHostContext(uint64_t context) { State().context = context; }
uint64_t HostContext() { return State().context; }

int32_t RegisterMenu(const MvMenuRegistrationRecord& menu) { MV_CALL(RegisterMenu, &menu); }
int32_t RegisterService(const MvServiceRegistrationRecord& service) { MV_CALL(RegisterService, &service); }
// Registration calls pass no host context; this one has no record either and hands over null.
int32_t CompleteRegistration() { MV_CALL(CompleteRegistration, nullptr); }

int32_t InstallMenuHandler(uint16_t menuListId, MvMenuHandlerFn handler) {
  MV_CALL(InstallMenuHandler, HostContext(), menuListId, handler);
}
int32_t InstallServiceHandler(uint16_t serviceId, MvServiceHandlerFn handler) {
  MV_CALL(InstallServiceHandler, HostContext(), serviceId, handler);
}
int32_t NotifyHandlerEntry(int32_t reason) { MV_CALL(NotifyHandlerEntry, HostContext(), reason); }
int32_t SetServiceEnabled(uint16_t serviceId, bool enabled) {
  MV_CALL(SetServiceEnabled, HostContext(), serviceId, enabled ? 1 : 0);
}
int32_t GetMenuItemFlags(const MvMenuItemRef& item, uint32_t& flags) {
  // Reading and writing flags share one table entry, and the selector decides which of the two
  // happens.
  MV_CALL(MenuItemFlags, HostContext(), MV_SELECTOR_GET_MENU_ITEM_FLAGS, &item, &flags);
}
int32_t SetMenuItemFlags(const MvMenuItemRef& item, uint32_t flags) {
  // `flags` is a by-value parameter, so the host gets the address of a local copy and anything it
  // writes there is dropped.
  MV_CALL(MenuItemFlags, HostContext(), MV_SELECTOR_SET_MENU_ITEM_FLAGS, &item, &flags);
}

int32_t GetPreferencesInfo(int32_t& version, uint32_t& size) {
  MV_CALL(GetPreferencesInfo, HostContext(), &version, &size);
}
int32_t GetPreferences(int32_t& version, uint32_t& size, void* buffer, uint16_t& platformSign) {
  MV_CALL(GetPreferences, HostContext(), &version, &size, buffer, &platformSign);
}
int32_t SetPreferences(int32_t version, uint32_t size, const void* bytes) {
  MV_CALL(SetPreferences, HostContext(), version, size, bytes);
}

int32_t SearchLibPart(MvLibPartRecord& record) { MV_CALL(SearchLibPart, HostContext(), &record, 0, 0); }
int32_t CreateLibPart(MvLibPartRecord& record) { MV_CALL(CreateLibPart, HostContext(), &record); }
int32_t AddLibPartSection(const MvLibPartSectionHeader& header, const char16_t* text) {
  // The UTF-16 text goes into the last argument, and the one before it is passed as null.
  MV_CALL(AddLibPartSection, HostContext(), &header, nullptr, reinterpret_cast<const MvChar16*>(text));
}
int32_t SaveLibPart(MvLibPartRecord& record) { MV_CALL(SaveLibPart, HostContext(), &record); }
int32_t UpdateLibPartSection(int32_t index, const MvLibPartSectionHeader& header, const char16_t* text) {
  MV_CALL(UpdateLibPartSection, HostContext(), index, &header, nullptr,
          reinterpret_cast<const MvChar16*>(text), nullptr);
}
int32_t GetLibPartCount(int32_t& count) { MV_CALL(GetLibPartCount, HostContext(), &count); }
int32_t GetLibPart(MvLibPartRecord& record) { MV_CALL(GetLibPart, HostContext(), &record); }
int32_t GetLibPartSection(int32_t index, MvLibPartSectionHeader& header, char*& text) {
  MV_CALL(GetLibPartSection, HostContext(), index, &header, &text, nullptr, nullptr);
}
namespace {
Guid FromHostGuid(const MvGuid& g) {
  Guid out;
  out.data1 = g.data1;
  out.data2 = g.data2;
  out.data3 = g.data3;
  for (int i = 0; i < 8; ++i) out.data4[i] = g.data4[i];
  return out;
}
}  // namespace

int32_t GetBuiltInLibPartId(int32_t number, Guid& mainId, Guid& revisionId) {
  auto fn = Entry<MvHostFn_GetBuiltInLibPartId>(MvHostIndex_GetBuiltInLibPartId);
  if (!fn) return ErrMissingFunction;
  // The host writes into zeroed locals, so the caller's ids stay untouched unless the call
  // succeeds.
  MvGuid main{}, revision{};
  int32_t result = fn(HostContext(), number, &main, &revision);
  if (result == 0) {
    mainId = FromHostGuid(main);
    revisionId = FromHostGuid(revision);
  }
  return result;
}

// The answer is a count, so a missing function gives 0; an error code here would be taken for a
// number of sets.
int32_t GetListDataSetCount() {
  auto fn = Entry<MvHostFn_GetListDataSetCount>(MvHostIndex_GetListDataSetCount);
  return fn ? fn(HostContext()) : 0;
}
int32_t GetListDataSet(MvListDataSetRecord& set) { MV_CALL(GetListDataSet, HostContext(), &set); }
int32_t GetListDataEntryCount(int32_t setIndex, int32_t kind, int32_t& count) {
  MV_CALL(GetListDataEntryCount, HostContext(), setIndex, kind, &count);
}
int32_t GetListDataEntry(MvListDataEntryRecord& entry) { MV_CALL(GetListDataEntry, HostContext(), &entry); }
int32_t SearchListDataEntry(MvListDataEntryRecord& entry) {
  MV_CALL(SearchListDataEntry, HostContext(), &entry);
}

int32_t DisposeHandle(void* handle) { MV_CALL(DisposeHandle, HostContext(), handle); }

int32_t GetSpecialLocation(int32_t number, Location& location) {
  auto fn = Entry<MvHostFn_GetSpecialLocation>(MvHostIndex_GetSpecialLocation);
  if (!fn) return ErrMissingFunction;
  MvLocationObject* object = nullptr;
  int32_t result = fn(HostContext(), number, &object);
  // The host's object is destroyed on every path, also when memory runs out
  // while its path is copied.
  struct Destroy {
    MvLocationObject* object;
    ~Destroy() {
      if (object && object->destroy) object->destroy(object);
    }
  } destroy{object};
  if (!object) return result == 0 ? MV_ERR_GENERAL : result;
  if (result == 0) location = LocationFromObject(object);
  return result;
}

Location LocationFromObject(const MvLocationObject* object) {
  // A missing object and an object without a path both give an empty Location.
  if (!object || !object->path) return Location();
  return Location(UniString(reinterpret_cast<const char16_t*>(object->path)));
}

void DestroyHostLocation(MvLibPartRecord& record, const MvLocationObject* own) {
  MvLocationObject* object = record.location;
  // Cleared before anything is destroyed, so the record never holds a dangling pointer and a
  // second call finds nothing to do. The pointer is also cleared when it is `own`, which the
  // caller still has to dispose of.
  record.location = nullptr;
  if (object && object != own && object->destroy) object->destroy(object);
}

}  // namespace mv
