#include "service_table.h"

#include <merivo/result_codes.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>

#include "faults.h"
#include "file_replace.h"
#include "service_common.h"
#include "text.h"

namespace merivo::host {
namespace fs = std::filesystem;
namespace {

// Live host instances (their addresses are the host contexts) and the one
// that receives the registrations.
std::set<const HostServices*> g_hosts;
HostServices* g_current = nullptr;

}  // namespace

HostServices* CurrentHost() { return g_current; }

const char* PhaseText(AddOnPhase phase) {
  switch (phase) {
    case AddOnPhase::Unchecked: return "an unchecked call";
    case AddOnPhase::Outside: return "outside every entry point and handler";
    case AddOnPhase::Environment: return "CheckAddOnEnvironment";
    case AddOnPhase::Registration: return "RegisterAddOnInterface";
    case AddOnPhase::Initialisation: return "InitializeAddOn";
    case AddOnPhase::MenuHandler: return "the menu handler";
    case AddOnPhase::ServiceHandler: return "the service handler";
    case AddOnPhase::Unload: return "UnloadAddOn";
    case AddOnPhase::Unloaded: return "after UnloadAddOn";
  }
  return "?";
}

// ---- Instances ------------------------------------------------------------

HostServices::HostServices(const fs::path& projectFolder, std::ostream* transcript)
    : project_(fs::absolute(projectFolder).lexically_normal()), transcript_(transcript) {
  if (!project_.has_filename()) project_ = project_.parent_path();
  std::error_code ec;
  if (!fs::is_directory(project_, ec)) throw ProjectError("no project folder " + PathToUtf8(project_));
  settings_ = ProjectSettings::Load(project_);
  fs::create_directories(SettingsFolder(), ec);
  if (!fs::is_directory(SettingsFolder(), ec)) throw ProjectError("cannot create " + PathToUtf8(SettingsFolder()));
  listData_ = LoadListData(project_ / settings_.listDataFile);
  LoadPreferences();
  LoadLibParts();
  g_hosts.insert(this);
  g_current = this;
}

HostServices::~HostServices() {
  ReleaseMemory();
  g_hosts.erase(this);
  if (g_current == this) g_current = nullptr;
}

void HostServices::MakeCurrent() { g_current = this; }

HostServices* HostServices::FromContext(uint64_t ctx) {
  auto* host = reinterpret_cast<HostServices*>(ctx);
  return g_hosts.count(host) != 0 ? host : nullptr;
}

void HostServices::Log(const std::string& line) const {
  if (transcript_) *transcript_ << line << '\n';
}

// ---- The host's rules ----------------------------------------------------------

void HostServices::NoteBreach(std::string line) {
  Log("host: " + line);
  breaches_.push_back(std::move(line));
}

int32_t HostServices::Breach(const std::string& service, const std::string& why) {
  NoteBreach(service + " refused: " + why);
  return MV_ERR_GENERAL;
}

bool HostServices::Admit(const char* service) {
  if (phase_ != AddOnPhase::Outside && phase_ != AddOnPhase::Unloaded) return true;
  Breach(service, phase_ == AddOnPhase::Unloaded ? "called after UnloadAddOn returned"
                                                 : "called outside every entry point and handler");
  return false;
}

// ---- The function table -----------------------------------------------------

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
  if (!g_current || !g_current->Admit(#name)) return MV_ERR_GENERAL;             \
  static ServiceCounter& counter = CounterOf(#name);                             \
  if (std::optional<int32_t> fault = FailCall(counter)) return *fault;           \
  return g_current->name(__VA_ARGS__)

int32_t TRegisterMenu(const MvMenuRegistrationRecord* menu) { MV_WITH_CURRENT(RegisterMenu, menu); }
int32_t TRegisterService(const MvServiceRegistrationRecord* service) { MV_WITH_CURRENT(RegisterService, service); }
int32_t TCompleteRegistration(void*) { MV_WITH_CURRENT(CompleteRegistration); }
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
int32_t TSearchLibPart(uint64_t ctx, MvLibPartRecord* record, int32_t, int32_t) {
  MV_WITH_HOST(ctx, SearchLibPart, record);
}
int32_t TCreateLibPart(uint64_t ctx, MvLibPartRecord* record) { MV_WITH_HOST(ctx, CreateLibPart, record); }
int32_t TAddLibPartSection(uint64_t ctx, const MvLibPartSectionHeader* header, void*, const MvChar16* text) {
  MV_WITH_HOST(ctx, AddLibPartSection, header, text);
}
int32_t TSaveLibPart(uint64_t ctx, MvLibPartRecord* record) { MV_WITH_HOST(ctx, SaveLibPart, record); }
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
int32_t TGetListDataSetCount(uint64_t ctx) { MV_WITH_HOST(ctx, GetListDataSetCount); }
int32_t TGetListDataSet(uint64_t ctx, MvListDataSetRecord* set) { MV_WITH_HOST(ctx, GetListDataSet, set); }
int32_t TGetListDataEntryCount(uint64_t ctx, int32_t set, int32_t kind, int32_t* count) {
  MV_WITH_HOST(ctx, GetListDataEntryCount, set, kind, count);
}
int32_t TGetListDataEntry(uint64_t ctx, MvListDataEntryRecord* entry) { MV_WITH_HOST(ctx, GetListDataEntry, entry); }
int32_t TSearchListDataEntry(uint64_t ctx, MvListDataEntryRecord* entry) {
  MV_WITH_HOST(ctx, SearchListDataEntry, entry);
}
int32_t TDisposeHandle(uint64_t ctx, void* handle) {
  HostServices* host = HostServices::FromContext(ctx);
  if (!host || !host->Admit("DisposeHandle")) return MV_ERR_GENERAL;
  static ServiceCounter& counter = CounterOf("DisposeHandle");
  if (std::optional<int32_t> fault = FailCall(counter)) {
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

MvHostFunctionTable BuildTable() {
  MvHostFunctionTable table{};
  // Each entry is the function of the same name above, checked against the
  // signature that the contract gives for its index.
#define MV_SET_ENTRY(index, name, result, params)                \
  {                                                              \
    MvHostFn_##name fn = &T##name;                               \
    table.entries[index] = reinterpret_cast<MvHostAnyFn>(fn);    \
  }
  MV_HOST_FUNCTIONS(MV_SET_ENTRY)
#undef MV_SET_ENTRY
  return table;
}

}  // namespace

const MvHostFunctionTable* HostServices::Table() {
  static const MvHostFunctionTable table = BuildTable();
  return &table;
}

}  // namespace merivo::host
