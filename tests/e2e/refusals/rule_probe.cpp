// The rule probe: a test fixture module for the end-to-end tests of the
// host's refusals. It is not the add-on and shares no code with it; it loads
// like one and breaks, on request, a rule that the add-on keeps, so that the
// sessions can show the host refusing it.
//
// At load, the environment variable MERIVO_RULE_PROBE picks what its entry
// points do wrong (none when it is unset):
//   environment-declines  CheckAddOnEnvironment answers 1
//   register-twice        registers its service twice, answers the refusal
//   bad-record            registers its service with reserved bytes set
//   ignore-refusal        registers a menu its resources lack, answers 0
//   initialize-fails      InitializeAddOn answers an error
//   notice-at-initialize  calls NotifyHandlerEntry in InitializeAddOn
//   handler-unregistered  installs a handler for a menu it never registered
//   prefs-at-initialize   stores preferences in InitializeAddOn
// Its service handler reads the request text as words and runs each:
//   register         registers its service again, from the handler
//   leak             takes the special location 2 and never destroys it
//   destroy-twice    takes it and destroys it twice
//   text-leak        saves a library part in the host folder, takes its
//                    script as a text handle and never disposes it
//   dispose-twice    the same, disposing the handle twice
//   libpart-outside  creates a library part outside the project
//   prefs-too-big    stores a preference block of 2 MiB
//   call-after-unload  calls the host from its unload notification
//   abort            aborts the process
//   report           prints a sanitizer's report line on the error stream
// and answers "WORD=RESULT" for each (RESULT in hex), separated by "; ".
#include <merivo/host_table.h>
#include <merivo/platform_api.h>
#include <merivo/result_codes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define PROBE_EXPORT MV_ADDON_EXPORT

namespace {

constexpr uint16_t kService = 32620;
constexpr uint16_t kMenu = 32500;  // the probe's resources hold no menu

const MvHostFunctionTable* g_table = nullptr;
uint64_t g_context = 0;
uint64_t g_lastContext = 0;  // kept after unload, for call-after-unload
bool g_callAfterUnload = false;
std::string g_case;

template <typename Fn>
Fn Host(int index) {
  return g_table ? reinterpret_cast<Fn>(g_table->entries[index]) : nullptr;
}
#define PROBE_CALL(name, ...) \
  (Host<MvHostFn_##name>(MvHostIndex_##name) ? Host<MvHostFn_##name>(MvHostIndex_##name)(__VA_ARGS__) : -1)

std::string Hex(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

// A location object as the probe makes it: it owns nothing, so destroying it
// does nothing.
struct ProbeLocation {
  MvLocationObject object{};
  std::u16string path;
  explicit ProbeLocation(std::u16string p) : path(std::move(p)) {
    object.path = reinterpret_cast<const MvChar16*>(path.c_str());
    object.destroy = [](MvLocationObject*) {};
  }
};

std::u16string SpecialFolder() {
  MvLocationObject* folder = nullptr;
  if (PROBE_CALL(GetSpecialLocation, g_context, 2, &folder) != 0 || !folder) return {};
  std::u16string path(reinterpret_cast<const char16_t*>(folder->path));
  folder->destroy(folder);
  return path;
}

// Creates and saves a part at `path` with a one-line script; answers the
// first failing result or SaveLibPart's, and the part's index.
int32_t SavePart(const std::u16string& path, int32_t* index) {
  ProbeLocation own(path);
  MvLibPartRecord record{};
  record.typeCode = MV_LIBPART_TYPE_PROPERTY;
  const std::u16string name = u"Probe part";
  std::memcpy(record.name, name.c_str(), (name.size() + 1) * sizeof(MvChar16));
  record.location = &own.object;
  int32_t result = PROBE_CALL(CreateLibPart, g_context, &record);
  if (result != 0) return result;
  if (record.location != &own.object) record.location->destroy(record.location);
  MvLibPartSectionHeader header{};
  header.sectionType = MV_SECTION_PROPERTY_SCRIPT;
  const std::u16string script = u"database_set \"probe\"\n";
  result =
      PROBE_CALL(AddLibPartSection, g_context, &header, nullptr, reinterpret_cast<const MvChar16*>(script.c_str()));
  if (result != 0) return result;
  result = PROBE_CALL(SaveLibPart, g_context, &record);
  *index = record.index;
  return result;
}

// Saves a part and takes its script as a text handle; disposes it `disposals` times.
int32_t TextHandle(int disposals) {
  int32_t index = 0;
  int32_t result = SavePart(SpecialFolder() + u"/probe-part", &index);
  if (result != 0) return result;
  MvLibPartSectionHeader header{};
  header.sectionType = MV_SECTION_PROPERTY_SCRIPT;
  char* text = nullptr;
  result = PROBE_CALL(GetLibPartSection, g_context, index, &header, &text, nullptr, nullptr);
  for (int i = 0; result == 0 && i < disposals; ++i) result = PROBE_CALL(DisposeHandle, g_context, text);
  return result;
}

int32_t Run(const std::u16string& word) {
  if (word == u"register") {
    MvServiceRegistrationRecord service{};
    service.serviceId = kService;
    return PROBE_CALL(RegisterService, &service);
  }
  if (word == u"leak" || word == u"destroy-twice") {
    MvLocationObject* folder = nullptr;
    int32_t result = PROBE_CALL(GetSpecialLocation, g_context, 2, &folder);
    if (result == 0 && word == u"destroy-twice") {
      folder->destroy(folder);
      folder->destroy(folder);
    }
    return result;
  }
  if (word == u"text-leak") return TextHandle(0);
  if (word == u"dispose-twice") return TextHandle(2);
  if (word == u"libpart-outside") {
    int32_t index = 0;
    return SavePart(SpecialFolder() + u"/../../outside-part", &index);
  }
  if (word == u"prefs-too-big") {
    std::vector<uint8_t> block(2u << 20, 0x50);
    return PROBE_CALL(SetPreferences, g_context, 0x0100, static_cast<uint32_t>(block.size()), block.data());
  }
  if (word == u"call-after-unload") {
    g_callAfterUnload = true;
    return 0;
  }
  if (word == u"abort") std::abort();
  if (word == u"report") {
    std::fprintf(stderr, "==1==ERROR: AddressSanitizer: a report line printed by the rule probe\n");
    return 0;
  }
  return MV_ERR_MISSING_FUNCTION;
}

int32_t Service(MvServiceRequestBlock* request) {
  PROBE_CALL(NotifyHandlerEntry, g_context, 1);
  std::u16string words(reinterpret_cast<const char16_t*>(request->text));
  std::u16string answer;
  std::size_t at = 0;
  while (at < words.size()) {
    std::size_t end = words.find(u' ', at);
    if (end == std::u16string::npos) end = words.size();
    std::u16string word = words.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    std::string result = Hex(Run(word));
    answer += (answer.empty() ? u"" : u"; ") + word + u"=" + std::u16string(result.begin(), result.end());
  }
  std::size_t n = answer.size() < MV_SERVICE_TEXT_UNITS - 1 ? answer.size() : MV_SERVICE_TEXT_UNITS - 1;
  std::memcpy(request->text, answer.data(), n * sizeof(MvChar16));
  request->text[n] = 0;
  return 0;
}

int32_t MenuCommand(const MvMenuCommandRecord*) { return 0; }

void SetSlot(MvTextSlot& slot, const std::u16string& text) {
  if (slot.set) slot.set(&slot, reinterpret_cast<const MvChar16*>(text.c_str()), static_cast<int32_t>(text.size()));
}

int32_t CheckEnvironment(MvEnvironmentRecord* env) {
  SetSlot(env->addOnName, u"Rule probe");
  SetSlot(env->addOnDescription, u"Test fixture for the host's refusals");
  return g_case == "environment-declines" ? 1 : MV_ENVIRONMENT_OK;
}

int32_t RegisterInterface(uint64_t) {
  MvServiceRegistrationRecord service{};
  service.serviceId = kService;
  if (g_case == "bad-record") service.reserved[3] = 7;
  if (g_case == "ignore-refusal") {
    MvMenuRegistrationRecord menu{};
    menu.menuListId = kMenu;
    menu.promptListId = 32520;
    PROBE_CALL(RegisterMenu, &menu);
  }
  int32_t result = PROBE_CALL(RegisterService, &service);
  if (result == 0 && g_case == "register-twice") result = PROBE_CALL(RegisterService, &service);
  if (result != 0) return result;
  return PROBE_CALL(CompleteRegistration, nullptr);
}

int32_t Initialize(uint64_t context) {
  g_context = g_lastContext = context;
  if (g_case == "initialize-fails") return MV_ERR_GENERAL;
  if (g_case == "notice-at-initialize") PROBE_CALL(NotifyHandlerEntry, context, 1);
  if (g_case == "handler-unregistered") PROBE_CALL(InstallMenuHandler, context, kMenu, &MenuCommand);
  if (g_case == "prefs-at-initialize") PROBE_CALL(SetPreferences, context, 0x0100, 5, "early");
  return PROBE_CALL(InstallServiceHandler, context, kService, &Service);
}

int32_t Unload() {
  g_context = 0;
  return 0;
}

// The module's unload notification.
__attribute__((destructor)) void ModuleUnloaded() {
  int32_t count = 0;
  if (g_callAfterUnload) PROBE_CALL(GetLibPartCount, g_lastContext, &count);
}

}  // namespace

PROBE_EXPORT void GetExportedFuncAddrs(MvExportedEntryBlock* block) {
  if (!block) return;
  const char* probeCase = std::getenv("MERIVO_RULE_PROBE");
  g_case = probeCase ? probeCase : "";
  std::memset(block, 0, sizeof *block);
  block->interfaceVersion = MV_INTERFACE_VERSION;
  block->checkEnvironment = &CheckEnvironment;
  block->registerInterface = &RegisterInterface;
  block->initialize = &Initialize;
  block->unload = &Unload;
  block->apiVersion = MV_API_VERSION;
}

PROBE_EXPORT int32_t SetImportedFuncAddrs(const MvHostFunctionTable* table) {
  g_table = table;
  return 0;
}
