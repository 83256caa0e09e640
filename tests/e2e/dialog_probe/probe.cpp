// The dialog probe: a test fixture module for the end-to-end tests of the
// host's dialog commands. It is not the add-on and shares no code with it; it
// loads like one (the same two exports, the same entry points) so that the
// host drives real modal dialogs of the platform library through it.
//
// Its service handler reads the request text as words and runs, in order:
//   dialog  the modal dialog 700 (see probe.res and Callback below)
//   alert   alert 702
//   file    an open-file dialog for "txt" files
//   folder  a folder dialog preset to "preset"
//   lists   the modal dialog 703: tab columns, row height and styles, cell
//           icons and two icon pop-ups (see ListsCallback)
//   part    creates the library part "Probe part" in the project folder,
//           with a property script
//   throw   the modal dialog 700, whose callback throws at a click on OK
//           instead of answering: a broken rule of the host
//   components  the kind-3 entries of list-data set 1, each as
//           "CODE>ENTRY>OTHER>LABEL": its code, the code of its kind-1 entry
//           (text at 48), the code of its kind-2 entry (text at 208) and that
//           kind-2 entry's label, as a cost row of the add-on shows it
// and writes what each answered into the request text, separated by "; ":
//   "dialog=1 rows=3 popup=2 flag=1 count=5 real=2.5 text=Roof; alert=1;
//    file=listdata.txt; folder=Merivo Data"
// (file and folder: the last path component, or "cancel").
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <merivo/dialog_api.h>
#include <merivo/host_table.h>
#include <merivo/resource_manager.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#define PROBE_EXPORT MV_ADDON_EXPORT

namespace {

// These numbers must agree with the resources of this module, which MvDgModalDialog and
// MvDgResourceAlert look them up in.
constexpr int16_t kDialog = 700;
constexpr int16_t kRowsAlert = 701;
constexpr int16_t kPlainAlert = 702;
constexpr int16_t kListsDialog = 703;
// Both icon ids must fit in 16 bits: they also initialise PopupEntry::iconId, a uint16_t, inside
// braces, where a larger constant would not compile.
constexpr int32_t kWallIcon = 7001;
constexpr int32_t kDoorIcon = 7002;
// RegisterInterface and Initialize must use the same number, as one announces the service and the
// other attaches its handler.
constexpr uint16_t kService = 32620;

// Items of dialog 700. ListsCallback uses kOk and kCancel for dialog 703 as well.
enum Item : int16_t {
  kOk = 1,
  kCancel = 2,
  kStatus = 3,
  kName = 4,
  kAdd = 5,
  kList = 6,
  kPopup = 7,
  kFlag = 8,
  kCount = 9,
  kReal = 10,
  kRemove = 11,
  kNote = 12,
  kAsk = 13,
};

const MvHostFunctionTable* g_table = nullptr;
uint64_t g_context = 0;
MvResModule g_resources = MV_NO_RES_MODULE;
std::u16string g_dialogResult;
// Set by "throw": the next click on OK throws out of the callback.
bool g_throwAtOk = false;

// The cast is unchecked, so Fn has to be the type that belongs to the index. Without a table the
// result is null, which callers test before calling.
template <typename Fn>
Fn Host(int index) {
  return g_table ? reinterpret_cast<Fn>(g_table->entries[index]) : nullptr;
}

// Widens byte by byte without decoding: "310" becomes three units.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
// The pointer borrows the string's buffer. A temporary such as Units(U16(x)) lives until the end
// of the full expression, long enough for the call it is passed to, but the pointer must not be
// stored.
const MvChar16* Units(const std::u16string& text) { return reinterpret_cast<const MvChar16*>(text.c_str()); }

std::u16string Text(int16_t item) {
  MvChar16 buffer[256];
  MvDgGetItemText(kDialog, item, buffer, 256);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

void Status(const std::string& text) { MvDgSetItemText(kDialog, kStatus, Units(U16(text))); }

// Position -1 appends. The returned row number is needed to address the three cells, whose columns
// count from 1.
void AddRow(const std::u16string& name, const std::string& code, const std::string& quantity) {
  int16_t row = MvDgListInsertItem(kDialog, kList, -1);
  MvDgListSetTabItemText(kDialog, kList, row, 1, Units(name));
  MvDgListSetTabItemText(kDialog, kList, row, 2, Units(U16(code)));
  MvDgListSetTabItemText(kDialog, kList, row, 3, Units(U16(quantity)));
}

void CountStatus() { Status(std::to_string(MvDgListGetItemCount(kDialog, kList)) + " rows"); }

// %g drops trailing zeros, so 2.5 is written as "2.5" and 3.0 as "3".
std::string Real(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Item 11 (Remove) is enabled only while a row is selected; item 12 is
// shown once alert 701 was answered with its first button.
int16_t Callback(int16_t message, int16_t, int16_t item, intptr_t) {
  switch (message) {
    case MV_MSG_INIT: {
      const MvListTabData tabs[3] = {{0, 180, 0, 0, 1, 0}, {180, 270, 0, 0, 1, 0}, {270, 384, 0, 0, 0, 0}};
      MvDgListSetTabData(kDialog, kList, 3, tabs);
      AddRow(u"Wall", "310", "2");
      AddRow(u"Door", "410", "1");
      for (const char* entry : {"First", "Second", "Third"}) {
        MvDgPopupInsertItem(kDialog, kPopup, -1);
        MvDgPopupSetItemText(kDialog, kPopup, -1, Units(U16(entry)));
      }
      MvDgSetItemLong(kDialog, kPopup, 1);
      MvDgDisableItem(kDialog, kRemove);
      MvDgHideItem(kDialog, kNote);
      CountStatus();
      return 0;
    }
    case MV_MSG_CHANGE: {
      switch (item) {
        case kList: {
          int16_t row = MvDgListGetSelected(kDialog, kList, 1);
          if (row) {
            MvDgEnableItem(kDialog, kRemove);
          } else {
            MvDgDisableItem(kDialog, kRemove);
          }
          Status(row ? "row " + std::to_string(row) + " selected" : "no row selected");
          break;
        }
        case kName: {
          std::u16string name = Text(kName);
          Status("name " + std::string(name.begin(), name.end()));
          break;
        }
        case kPopup:
          Status("entry " + std::to_string(MvDgGetItemLong(kDialog, kPopup)));
          break;
        case kFlag:
          Status(MvDgGetItemLong(kDialog, kFlag) ? "flag on" : "flag off");
          break;
        case kCount:
          Status("count " + std::to_string(MvDgGetItemLong(kDialog, kCount)));
          break;
        case kReal:
          Status("real " + Real(MvDgGetItemDouble(kDialog, kReal)));
          break;
        default:
          break;
      }
      return 0;
    }
    case MV_MSG_CLICK:
      switch (item) {
        case kOk:
          if (g_throwAtOk) {
            g_throwAtOk = false;
            throw std::runtime_error("thrown at OK");
          }
          return 1;
        case kCancel:
          return 2;
        case -1:  // the close box: a result of its own, so that a session can tell
          return 3;
        case kAdd:
          AddRow(Text(kName), "999", "0");
          CountStatus();
          return 0;
        case kRemove: {
          int16_t row = MvDgListGetSelected(kDialog, kList, 1);
          if (row) MvDgListDeleteItem(kDialog, kList, row);
          MvDgDisableItem(kDialog, kRemove);
          CountStatus();
          return 0;
        }
        case kList:
          Status("clicked row " + std::to_string(MvDgListGetSelected(kDialog, kList, 1)));
          return 0;
        case kAsk: {
          int16_t answer = MvDgResourceAlert(g_resources, kRowsAlert);
          if (answer == 1) MvDgShowItem(kDialog, kNote);
          Status("asked " + std::to_string(answer));
          return 0;
        }
        default:
          return 0;
      }
    case MV_MSG_CLOSE: {
      std::u16string name = Text(kName);
      g_dialogResult = U16("dialog=" + std::to_string(item) + " rows=" +
                           std::to_string(MvDgListGetItemCount(kDialog, kList)) +
                           " popup=" + std::to_string(MvDgGetItemLong(kDialog, kPopup)) +
                           " flag=" + std::to_string(MvDgGetItemLong(kDialog, kFlag)) +
                           " count=" + std::to_string(MvDgGetItemLong(kDialog, kCount)) +
                           " real=" + Real(MvDgGetItemDouble(kDialog, kReal)) + " text=") +
                       name;
      return 0;
    }
    default:
      return 0;
  }
}

// Accepts both separators: "C:\data\list.txt" gives "list.txt". A text without a separator is
// returned whole, and one that ends in a separator gives an empty text.
std::u16string LastComponent(const MvChar16* path) {
  std::u16string text(reinterpret_cast<const char16_t*>(path));
  std::size_t slash = text.find_last_of(u"/\\");
  return slash == std::u16string::npos ? text : text.substr(slash + 1);
}

std::u16string RunDialog() {
  // Cleared so that an earlier run's values cannot be reported again. If no close message fills
  // it, the answer falls back to the bare result, such as "dialog=1".
  g_dialogResult.clear();
  int16_t result = MvDgModalDialog(g_resources, kDialog, MV_NO_RES_MODULE, &Callback, 0);
  return g_dialogResult.empty() ? U16("dialog=" + std::to_string(result)) : g_dialogResult;
}

// ---- Dialog 703: what the lists and icon pop-ups of the add-on's dialogs use ----

enum ListsItem : int16_t {
  kListsList = 4,
  kTextEntries = 5,
  kIconEntries = 6,
  kMove = 7,
  kMoved = 8,
};

struct PopupEntry {
  uint32_t flags;
  const char16_t* text;
  uint16_t iconId;
  uint32_t value;
};

// Set while "badtable" runs: the text entries' table then holds a byte in
// its header that must be zero.
bool g_spoilTable = false;

// An icon pop-up table as the control takes it: the header, then the entries.
void SetIconPopup(int16_t item, uint32_t width, int32_t type, std::initializer_list<PopupEntry> entries) {
  // The buffer starts as zeros, so fields that are not set below stay zero and each copied text is
  // already terminated. The size is one header plus one block per entry.
  std::string table(MV_ICON_POPUP_HEADER_BYTES + MV_ICON_POPUP_ENTRY_BYTES * entries.size(), '\0');
  auto* header = reinterpret_cast<MvIconPopupHeader*>(table.data());
  header->entryWidth = width;
  header->one = 1;
  header->entryCount = static_cast<uint32_t>(entries.size());
  std::size_t at = MV_ICON_POPUP_HEADER_BYTES;
  for (const PopupEntry& e : entries) {
    auto* entry = reinterpret_cast<MvIconPopupEntry*>(table.data() + at);
    // Copies up to the terminator without a length test, so a text must be shorter than the
    // entry's text field.
    for (std::size_t i = 0; e.text[i] != 0; ++i) entry->text[i] = e.text[i];
    entry->flags = e.flags;
    // Only icon entries name a module; for the text kinds it stays zero.
    if (e.flags == MV_ICON_POPUP_FLAGS_ICON) entry->module = g_resources;
    entry->iconId = e.iconId;
    entry->value = e.value;
    at += MV_ICON_POPUP_ENTRY_BYTES;
  }
  // Width 128 singles out the text entries' table, as the icon table is built with width 40. The
  // icon pop-up therefore stays well formed during "badtable".
  if (g_spoilTable && width == 128) table[100] = 1;
  MvDgIconPopupSetData(kListsDialog, item, table.data(), 0, static_cast<uint32_t>(table.size()));
  MvDgIconPopupSetType(kListsDialog, item, type);
  MvDgIconPopupSetStyle(kListsDialog, item, 16);
}

// Row 1 "Wall" is emphasised and shows an icon in column 3; row 2 "Door" is
// plain. Item 7 (Move) moves item 8 by (10, 5) and widens it by 20.
int16_t ListsCallback(int16_t message, int16_t, int16_t item, intptr_t) {
  switch (message) {
    case MV_MSG_INIT: {
      const MvListTabData tabs[3] = {{0, 120, 0, 0, 1, 0}, {120, 200, 0, 0, 1, 0}, {200, 300, 0, 0, 0, 0}};
      MvDgListSetTabData(kListsDialog, kListsList, 3, tabs);
      MvDgListSetItemHeight(kListsDialog, kListsList, 22);
      const char16_t* names[2] = {u"Wall", u"Door"};
      for (const char16_t* name : names) {
        int16_t row = MvDgListInsertItem(kListsDialog, kListsList, -1);
        MvDgListSetTabItemText(kListsDialog, kListsList, row, 1, Units(name));
      }
      // The style and the icon address row 1, so they have to follow the loop that inserts the
      // rows.
      MvDgListSetItemStyle(kListsDialog, kListsList, 1, 0x20);
      MvDgListSetTabItemIcon(kListsDialog, kListsList, 1, 3, MvDgIcon(g_resources, kWallIcon));
      SetIconPopup(kTextEntries, 128, MV_ICON_POPUP_TYPE_TEXT,
                   {{MV_ICON_POPUP_FLAGS_TEXT, u"Alpha", 0, 1},
                    {MV_ICON_POPUP_FLAGS_SEPARATOR, u"", 0, 2},
                    {MV_ICON_POPUP_FLAGS_GREYED, u"Gamma", 0, 3}});
      SetIconPopup(kIconEntries, 40, MV_ICON_POPUP_TYPE_ICONS,
                   {{MV_ICON_POPUP_FLAGS_ICON, u"", kWallIcon, kWallIcon},
                    {MV_ICON_POPUP_FLAGS_ICON, u"", kDoorIcon, kDoorIcon}});
      return 0;
    }
    case MV_MSG_CLICK:
      if (item == kMove) {
        MvDgMoveItem(kListsDialog, kMoved, 10, 5);
        MvDgGrowItem(kListsDialog, kMoved, 20, 0);
        return 0;
      }
      // OK and Cancel end the dialog with their own item numbers, giving "lists=1" or "lists=2"; a
      // click on another item leaves it open.
      return item == kOk || item == kCancel ? item : 0;
    default:
      return 0;
  }
}

std::u16string RunListsDialog() {
  int16_t result = MvDgModalDialog(g_resources, kListsDialog, MV_NO_RES_MODULE, &ListsCallback, 0);
  return U16("lists=" + std::to_string(result));
}

// The flag is reset after the run, so in "badtable lists" the second dialog gets a proper table
// again.
std::u16string RunListsDialogWithABadTable() {
  g_spoilTable = true;
  std::u16string result = RunListsDialog();
  g_spoilTable = false;
  return result;
}

// ---- A library part with a property script ------------------------------------------

struct ProbeLocation {
  MvLocationObject object;
  std::u16string path;
};
// The location in CreatePart lives on the stack, so its destroy function must not free anything.
void KeepLocation(MvLocationObject*) {}

// The steps build on each other: find the folder, create the part, add the script section, save. A
// step that fails ends the sequence with "part=failed".
std::u16string CreatePart() {
  auto special = Host<MvHostFn_GetSpecialLocation>(MvHostIndex_GetSpecialLocation);
  auto create = Host<MvHostFn_CreateLibPart>(MvHostIndex_CreateLibPart);
  auto add = Host<MvHostFn_AddLibPartSection>(MvHostIndex_AddLibPartSection);
  auto save = Host<MvHostFn_SaveLibPart>(MvHostIndex_SaveLibPart);
  MvLocationObject* settings = nullptr;
  // The four functions are tested before special is called, since || stops at the first true
  // operand. A host call reports success with 0.
  if (!special || !create || !add || !save || special(g_context, 2, &settings) != 0 || !settings) return u"part=failed";
  // The settings folder is <project>/host.
  std::u16string folder(reinterpret_cast<const char16_t*>(settings->path));
  // The path was copied into folder above, so the host's object can go now.
  if (settings->destroy) settings->destroy(settings);
  // Drops the last component: "/work/project/host" becomes "/work/project".
  folder = folder.substr(0, folder.find_last_of(u"/\\"));
  ProbeLocation location{{nullptr, &KeepLocation}, folder + u"/Probe part"};
  // Set only once location holds its final string, because the pointer refers to that string's
  // buffer.
  location.object.path = Units(location.path);
  MvLibPartRecord record{};
  const std::u16string name = u"Probe part";
  // Copies 10 units; the record was zeroed, so the name is already terminated.
  for (std::size_t i = 0; i < name.size(); ++i) record.name[i] = name[i];
  record.location = &location.object;
  if (create(g_context, &record) != 0) return u"part=failed";
  // The create call may have put a location of its own into the record. Only such a foreign one is
  // destroyed here, and the field is then cleared so that the save does not meet a dead or local
  // pointer.
  if (record.location && record.location != &location.object && record.location->destroy)
    record.location->destroy(record.location);
  record.location = nullptr;
  MvLibPartSectionHeader header{};
  header.sectionType = MV_SECTION_PROPERTY_SCRIPT;
  const std::u16string script = u"database_set \"Probe\"\r\ncomponent \"Gr\u00f6\u00dfe\", 2\r\n";
  if (add(g_context, &header, nullptr, Units(script)) != 0) return u"part=failed";
  return save(g_context, &record) == 0 ? u"part=saved" : u"part=failed";
}

// ---- The components of list-data set 1 ----------------------------------------------

std::string Field(const char* field, std::size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// Walks the kind-3 entries, numbered from 1 to n, and resolves each one's second code to a label.
// A failed count or a failed read of a component gives up the whole list.
std::u16string Components() {
  auto count = Host<MvHostFn_GetListDataEntryCount>(MvHostIndex_GetListDataEntryCount);
  auto get = Host<MvHostFn_GetListDataEntry>(MvHostIndex_GetListDataEntry);
  auto search = Host<MvHostFn_SearchListDataEntry>(MvHostIndex_SearchListDataEntry);
  int32_t n = 0;
  if (!count || !get || !search || count(g_context, 1, 3, &n) != 0) return u"components=failed";
  std::string list;
  for (int32_t i = 1; i <= n; ++i) {
    // A fresh zeroed record each round keeps text of the previous entry out of a shorter one.
    MvListDataEntryRecord component{};
    component.kind = 3;
    component.setIndex = 1;
    component.entryIndex = i;
    if (get(g_context, &component) != 0) return u"components=failed";
    const char* bytes = reinterpret_cast<const char*>(&component);
    // The field runs from byte 208 to 8 bytes before the end of the record. Field stops at the
    // first zero or at that limit, so a text that fills the space needs no terminator.
    std::string other = Field(bytes + 208, sizeof component - 8 - 208);
    MvListDataEntryRecord label{};
    label.kind = 2;
    label.setIndex = 1;
    // Copies at most one byte less than the field holds, so the zero at its end survives as
    // terminator.
    std::memcpy(label.code, other.data(), std::min(other.size(), sizeof label.code - 1));
    // The label record starts with a code but no entry index, so the search by code has to come
    // before the get.
    search(g_context, &label);
    get(g_context, &label);
    // Commas separate components and ">" the parts of one. The text at byte 48 may take 208 - 48 =
    // 160 bytes, up to where the next field starts.
    list += (list.empty() ? "" : ",") + Field(component.code, sizeof component.code) + ">" +
            Field(component.text, 208 - 48) + ">" + other + ">" + Field(label.text, sizeof label.text);
  }
  return U16("components=" + list);
}

std::u16string RunAlert() { return U16("alert=" + std::to_string(MvDgResourceAlert(g_resources, kPlainAlert))); }

std::u16string RunOpenFile() {
  const std::u16string description = u"Text files", extension = u"txt", title = u"Probe file";
  // The record borrows both strings' buffers, which is why they are named variables that outlive
  // the call below.
  MvFileTypeItem type{Units(description), Units(extension), 0x54455854u};
  MvChar16 path[1024];
  if (!MvDgGetOpenFile(path, 1024, 1, &type, nullptr, Units(title), 0)) return u"file=cancel";
  return u"file=" + LastComponent(path);
}

std::u16string RunFolder() {
  MvFolderDialog* dialog = MvDgFolderDialogCreate();
  MvDgFolderDialogSetFolder(dialog, Units(u"preset"));
  // Stands unless the dialog is confirmed. Both outcomes pass through the destroy call at the end,
  // as the dialog object belongs to this function.
  std::u16string answer = u"folder=cancel";
  if (MvDgFolderDialogInvoke(dialog)) {
    MvChar16 path[1024];
    MvDgFolderDialogGetFolder(dialog, path, 1024);
    answer = u"folder=" + LastComponent(path);
  }
  MvDgFolderDialogDestroy(dialog);
  return answer;
}

int32_t Service(MvServiceRequestBlock* request) {
  std::u16string words(reinterpret_cast<const char16_t*>(request->text));
  std::u16string answer;
  std::size_t at = 0;
  while (at < words.size()) {
    std::size_t end = words.find(u' ', at);
    if (end == std::u16string::npos) end = words.size();
    std::u16string word = words.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    std::u16string part = word == u"dialog"   ? RunDialog()
                          : word == u"alert"  ? RunAlert()
                          : word == u"file"   ? RunOpenFile()
                          : word == u"folder" ? RunFolder()
                          : word == u"lists"  ? RunListsDialog()
                          : word == u"badtable" ? RunListsDialogWithABadTable()
                          : word == u"throw"  ? (g_throwAtOk = true, RunDialog())
                          : word == u"part"   ? CreatePart()
                          : word == u"components" ? Components()
                                              : u"unknown=" + word;
    answer += (answer.empty() ? u"" : u"; ") + part;
  }
  std::size_t n = answer.size() < MV_SERVICE_TEXT_UNITS - 1 ? answer.size() : MV_SERVICE_TEXT_UNITS - 1;
  std::memcpy(request->text, answer.data(), n * sizeof(MvChar16));
  request->text[n] = 0;
  return 0;
}

// The length is passed in UTF-16 units. A slot without a setter is left alone.
void SetSlot(MvTextSlot& slot, const std::u16string& text) {
  if (slot.set) slot.set(&slot, Units(text), static_cast<int32_t>(text.size()));
}

int32_t CheckEnvironment(MvEnvironmentRecord* env) {
  SetSlot(env->addOnName, u"Dialog probe");
  SetSlot(env->addOnDescription, u"Test fixture for the host's dialog commands");
  return MV_ENVIRONMENT_OK;
}

int32_t RegisterInterface(uint64_t) {
  MvServiceRegistrationRecord service{};
  service.serviceId = kService;
  // The service is announced before the registration is completed.
  if (auto fn = Host<MvHostFn_RegisterService>(MvHostIndex_RegisterService)) fn(&service);
  if (auto fn = Host<MvHostFn_CompleteRegistration>(MvHostIndex_CompleteRegistration)) fn(nullptr);
  return 0;
}

int32_t Initialize(uint64_t context) {
  g_context = context;
  // An open resource module is kept, so a repeated call refreshes the context and the handler
  // without opening the file twice.
  if (g_resources == MV_NO_RES_MODULE) {
#if defined(_WIN32)
    HMODULE self = nullptr;
    wchar_t file[1024];
    // Looking up the address of a function in this module finds the module itself and not the host
    // program. The reference count is left unchanged, so there is no handle to release. A returned
    // length of 1024 means the path was cut to the buffer, and it is then not used.
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&Initialize), &self) &&
        GetModuleFileNameW(self, file, 1024) < 1024) {
      std::u16string path = std::filesystem::path(file).u16string();
      g_resources = MvRsrcInitModule(Units(path), nullptr, 0);
    }
#else
    Dl_info info{};
    // dladdr returns zero on failure, and dli_fname is the file this function was loaded from.
    if (dladdr(reinterpret_cast<void*>(&Initialize), &info) && info.dli_fname) {
      std::u16string path = std::filesystem::path(info.dli_fname).u16string();
      g_resources = MvRsrcInitModule(Units(path), nullptr, 0);
    }
#endif
  }
  // Installed last, so that the resources are open before a request can start a dialog.
  if (auto fn = Host<MvHostFn_InstallServiceHandler>(MvHostIndex_InstallServiceHandler)) fn(context, kService, &Service);
  return 0;
}

// Resetting the module handle lets a later Initialize open the resources again. The function table
// pointer is kept.
int32_t Unload() {
  if (g_resources != MV_NO_RES_MODULE) MvRsrcExitModule(g_resources);
  g_resources = MV_NO_RES_MODULE;
  g_context = 0;
  return 0;
}

}  // namespace

PROBE_EXPORT void GetExportedFuncAddrs(MvExportedEntryBlock* block) {
  if (!block) return;
  // Zeroing the block first leaves the entries that are not assigned below null.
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
