// The host's services behind the function table, with their state kept on
// the files of one project folder. A HostServices object is one host
// instance; its address is the host context that every service checks.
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
  std::vector<std::u16string> items;  // item texts from 1 (index 0 is item 1)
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

// The texts of a module menu: title and items, or nothing when its
// resources can't be read.
struct MenuTexts {
  std::u16string title;
  std::vector<std::u16string> items;
};
using MenuTextSource = std::function<std::optional<MenuTexts>(uint16_t menuListId)>;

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

  // Host-made location objects alive now, across all host instances.
  static std::size_t LiveLocationObjects();
  // A new host-made location object with that path; the receiver destroys it.
  static MvLocationObject* NewLocation(std::u16string_view path);

  // The services themselves, as the table entries call them.
  static HostServices* FromContext(uint64_t ctx);
  int32_t RegisterMenu(const MvMenuRegistrationRecord* menu);
  int32_t RegisterService(const MvServiceRegistrationRecord* service);
  int32_t CompleteRegistration();
  int32_t InstallMenuHandler(uint16_t menuListId, MvMenuHandlerFn handler);
  int32_t InstallServiceHandler(uint16_t serviceId, MvServiceHandlerFn handler);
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
  int32_t GetSpecialLocation(int32_t number, MvLocationObject** location);

  // The platform sign this host writes with the preferences.
  static constexpr uint16_t kPlatformSign = 0x5757;

 private:
  void Log(const std::string& line) const;
  void LoadPreferences();
  void LoadLibParts();
  const ListDataSet* SetAt(int32_t setIndex) const;
  const std::vector<ListDataEntry>* EntriesOf(int32_t setIndex, int32_t kind) const;
  LibPart* PartAt(int32_t index);

  std::filesystem::path project_;
  std::ostream* transcript_;
  ProjectSettings settings_;
  MenuTextSource menuTexts_;
  std::map<uint16_t, MenuState> menus_;
  std::map<uint16_t, ServiceState> services_;
  std::optional<StoredPreferences> prefs_;
  bool failPreferencesStore_ = false;
  std::vector<LibPart> parts_;
  std::optional<LibPart> pending_;
  std::vector<ListDataSet> listData_;
  std::set<void*> textHandles_;
};

}  // namespace merivo::host
