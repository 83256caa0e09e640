// The host's services behind the function table, with their state kept on
// the files of one project folder. A HostServices object is one host
// instance; its address is the host context that every service checks.
//
// One file a concern: service_host.cpp (instances and the host's rules),
// service_registration.cpp (menus, services, handlers), service_lib_parts.cpp,
// service_list_data.cpp, service_preferences.cpp, service_memory.cpp
// (location objects and text handles) and service_table.cpp (the table).
#pragma once

#include <merivo/host_table.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "project.h"

namespace merivo::host {

enum class ServiceEnabled { Unset, On, Off };

struct MenuState {
  uint16_t promptListId = 0;
  uint32_t positionCode = 0;
  std::u16string title;
  std::vector<std::u16string> items;    // item texts from 1 (index 0 is item 1)
  std::vector<std::u16string> prompts;  // the prompt list's texts, likewise
  std::map<int32_t, uint32_t> itemFlags;
  MvMenuHandlerFn handler = nullptr;
};

struct ServiceState {
  bool registered = false;
  MvServiceHandlerFn handler = nullptr;
  ServiceEnabled enabled = ServiceEnabled::Unset;
};

struct StoredPreferences {
  int32_t version = 0;
  uint16_t platformSign = 0;
  std::vector<uint8_t> bytes;
};

// The texts of a module menu, read from the module's resources: the menu
// resource (title and items) and the string list of its prompts.
struct MenuTexts {
  std::u16string title;
  std::vector<std::u16string> items;
  std::vector<std::u16string> prompts;
};
// Answers the texts, or nullopt with *missing naming the resource that the
// module lacks.
using MenuTextSource =
    std::function<std::optional<MenuTexts>(uint16_t menuListId, uint16_t promptListId, std::string* missing)>;

// What the add-on is running, as the host that drives it sees it; the host's
// rules depend on it. A host whose services are called in-process (the unit
// tests) is Unchecked: the rules of phase are off. A session sets the phase
// around each entry point and handler it calls:
// - registration (RegisterMenu, RegisterService, CompleteRegistration) is
//   taken only during RegisterAddOnInterface;
// - NotifyHandlerEntry only inside a menu or service handler;
// - SetPreferences only inside a handler or UnloadAddOn;
// - no service at all outside the entry points and handlers (Outside: module
//   load and unload notifications) or after UnloadAddOn returned (Unloaded).
enum class AddOnPhase {
  Unchecked,
  Outside,
  Environment,
  Registration,
  Initialisation,
  MenuHandler,
  ServiceHandler,
  Unload,
  Unloaded,
};
// "RegisterAddOnInterface", "the menu handler", "after UnloadAddOn", ...
const char* PhaseText(AddOnPhase phase);

// The largest preference block the host stores: the add-on's settings are a
// few folders and file settings; a block beyond this is refused.
constexpr uint32_t kMaxPreferenceBytes = 1u << 20;

class HostServices {
 public:
  // Loads the project folder: settings, list data, preferences and every
  // *.lpo file under it; creates <project>/host when missing. Throws
  // ProjectError for a project file it cannot read. The transcript, when
  // given, receives one line per state change the module causes.
  explicit HostServices(const std::filesystem::path& projectFolder, std::ostream* transcript = nullptr);
  ~HostServices();
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // The table with every service of this host; the other entries are null.
  static const MvHostFunctionTable* Table();
  // The host context to pass to InitializeAddOn.
  uint64_t Context() const { return reinterpret_cast<uint64_t>(this); }
  // RegisterMenu, RegisterService and CompleteRegistration carry no context:
  // they go to the current host, the one constructed last unless another
  // was made current since.
  void MakeCurrent();

  void SetMenuTextSource(MenuTextSource source) { menuTexts_ = std::move(source); }
  void SetPhase(AddOnPhase phase) { phase_ = phase; }
  AddOnPhase Phase() const { return phase_; }
  void SetRefuseServiceEnable(bool refuse) { settings_.refuseServiceEnable = refuse; }
  // Makes SetPreferences fail, as a full disk or a read-only project would.
  void SetFailPreferencesStore(bool fail) { failPreferencesStore_ = fail; }

  const std::filesystem::path& ProjectFolder() const { return project_; }
  std::filesystem::path SettingsFolder() const { return project_ / "host"; }
  std::filesystem::path PreferencesFile() const { return SettingsFolder() / "preferences.bin"; }
  const ProjectSettings& Settings() const { return settings_; }

  // State as the host sees it, for the script runner and the tests.
  const std::map<uint16_t, MenuState>& Menus() const { return menus_; }
  const MenuState* Menu(uint16_t menuListId) const;
  uint32_t ItemFlags(uint16_t menuListId, int32_t item) const;
  const ServiceState* Service(uint16_t serviceId) const;
  const std::optional<StoredPreferences>& Preferences() const { return prefs_; }
  const std::vector<LibPart>& LibParts() const { return parts_; }
  const std::vector<ListDataSet>& ListData() const { return listData_; }
  std::size_t LiveTextHandles() const { return textHandles_.size(); }

  // The calls refused because the add-on broke a rule of the host (a call in
  // the wrong phase or after unload, a handler for something never
  // registered, a location object destroyed twice, a handle disposed twice),
  // one line each, in the order they happened.
  const std::vector<std::string>& Breaches() const { return breaches_; }
  // Registrations refused during RegisterAddOnInterface (a second
  // registration, a bad record, missing menu resources): the load fails.
  const std::vector<std::string>& RefusedRegistrations() const { return refusedRegistrations_; }
  // The location objects this host made and text handles it handed out that
  // are still alive, one line each.
  std::vector<std::string> Leaks() const;

  // Host-made location objects alive now, across all host instances.
  static std::size_t LiveLocationObjects();
  // A new host-made location object with that path; the receiver destroys it.
  // `origin` names the service that made it, for the list of leaks.
  static MvLocationObject* NewLocation(std::u16string_view path, const HostServices* owner = nullptr,
                                       std::string origin = "");
  // Whether a service may run now: not outside the entry points and handlers,
  // not after unload. A refusal is reported and counted as a breach.
  bool Admit(const char* service);
  // Reports a breach of the host's rules by the add-on; answers the error
  // code of the refused call.
  int32_t Breach(const std::string& service, const std::string& why);
  // Reports a breach that is not a refused call (a second destroy()).
  void NoteBreach(std::string line);

  // The services themselves, as the table entries call them.
  static HostServices* FromContext(uint64_t ctx);
  int32_t RegisterMenu(const MvMenuRegistrationRecord* menu);
  int32_t RegisterService(const MvServiceRegistrationRecord* service);
  int32_t CompleteRegistration();
  int32_t InstallMenuHandler(uint16_t menuListId, MvMenuHandlerFn handler);
  int32_t InstallServiceHandler(uint16_t serviceId, MvServiceHandlerFn handler);
  int32_t NotifyHandlerEntry(int32_t reason);
  int32_t SetServiceEnabled(uint16_t serviceId, int32_t enabled);
  int32_t MenuItemFlags(uint32_t selector, const MvMenuItemRef* item, uint32_t* flags);
  int32_t GetPreferencesInfo(int32_t* version, uint32_t* size);
  int32_t GetPreferences(int32_t* version, uint32_t* size, void* buffer, uint16_t* platformSign);
  int32_t SetPreferences(int32_t version, uint32_t size, const void* bytes);
  int32_t SearchLibPart(MvLibPartRecord* record);
  int32_t CreateLibPart(MvLibPartRecord* record);
  int32_t AddLibPartSection(const MvLibPartSectionHeader* header, const MvChar16* text);
  int32_t SaveLibPart(MvLibPartRecord* record);
  int32_t UpdateLibPartSection(int32_t index, const MvLibPartSectionHeader* header, const MvChar16* text);
  int32_t GetLibPartCount(int32_t* count);
  int32_t GetLibPart(MvLibPartRecord* record);
  int32_t GetLibPartSection(int32_t index, MvLibPartSectionHeader* header, char** text);
  int32_t GetBuiltInLibPartId(int32_t number, MvGuid* mainId, MvGuid* revisionId);
  int32_t GetListDataSetCount();
  int32_t GetListDataSet(MvListDataSetRecord* set);
  int32_t GetListDataEntryCount(int32_t setIndex, int32_t kind, int32_t* count);
  int32_t GetListDataEntry(MvListDataEntryRecord* entry);
  int32_t SearchListDataEntry(MvListDataEntryRecord* entry);
  int32_t DisposeHandle(void* handle);
  // A DisposeHandle that a planned fault failed: the host keeps the handle
  // (and frees it at the end); it is no leak of the add-on.
  void KeepHandleOfFailedDispose(void* handle);
  int32_t GetSpecialLocation(int32_t number, MvLocationObject** location);

  // The platform sign this host writes with the preferences.
  static constexpr uint16_t kPlatformSign = 0x5757;

 private:
  void Log(const std::string& line) const;
  // A registration call: taken only during RegisterAddOnInterface and before
  // CompleteRegistration; answers "" or why it is refused.
  std::string RegistrationRefusal() const;
  int32_t RefuseRegistration(const std::string& service, const std::string& why);
  bool Inside(const std::filesystem::path& file) const;
  // Frees the text handles and forgets the destroyed location objects this
  // host made; those still alive lose their owner.
  void ReleaseMemory();
  void LoadPreferences();
  void LoadLibParts();
  const ListDataSet* SetAt(int32_t setIndex) const;
  const std::vector<ListDataEntry>* EntriesOf(int32_t setIndex, int32_t kind) const;
  LibPart* PartAt(int32_t index);

  std::filesystem::path project_;
  std::ostream* transcript_;
  ProjectSettings settings_;
  MenuTextSource menuTexts_;
  AddOnPhase phase_ = AddOnPhase::Unchecked;
  bool registrationComplete_ = false;
  std::vector<std::string> breaches_;
  std::vector<std::string> refusedRegistrations_;
  std::map<uint16_t, MenuState> menus_;
  std::map<uint16_t, ServiceState> services_;
  std::optional<StoredPreferences> prefs_;
  bool failPreferencesStore_ = false;
  std::vector<LibPart> parts_;
  std::optional<LibPart> pending_;
  std::vector<ListDataSet> listData_;
  std::map<void*, std::string> textHandles_;  // handle -> what it holds
  std::set<void*> keptHandles_;               // whose dispose a fault failed
};

}  // namespace merivo::host
