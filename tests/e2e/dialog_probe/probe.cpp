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
// and writes what each answered into the request text, separated by "; ":
//   "dialog=1 rows=3 popup=2 flag=1 count=5 real=2.5 text=Roof; alert=1;
//    file=listdata.txt; folder=Merivo Data"
// (file and folder: the last path component, or "cancel").
#include <dlfcn.h>

#include <merivo/dialog_api.h>
#include <merivo/host_table.h>
#include <merivo/resource_manager.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int16_t kDialog = 700;
constexpr int16_t kRowsAlert = 701;
constexpr int16_t kPlainAlert = 702;
constexpr uint16_t kService = 32620;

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

std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
const MvChar16* Units(const std::u16string& text) { return reinterpret_cast<const MvChar16*>(text.c_str()); }

std::u16string Text(int16_t item) {
  MvChar16 buffer[256];
  MvDgGetItemText(kDialog, item, buffer, 256);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

void Status(const std::string& text) { MvDgSetItemText(kDialog, kStatus, Units(U16(text))); }

void AddRow(const std::u16string& name, const std::string& code, const std::string& quantity) {
  int16_t row = MvDgListInsertItem(kDialog, kList, -1);
  MvDgListSetTabItemText(kDialog, kList, row, 1, Units(name));
  MvDgListSetTabItemText(kDialog, kList, row, 2, Units(U16(code)));
  MvDgListSetTabItemText(kDialog, kList, row, 3, Units(U16(quantity)));
}

void CountStatus() { Status(std::to_string(MvDgListGetItemCount(kDialog, kList)) + " rows"); }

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

std::u16string LastComponent(const MvChar16* path) {
  std::u16string text(reinterpret_cast<const char16_t*>(path));
  std::size_t slash = text.find_last_of(u"/\\");
  return slash == std::u16string::npos ? text : text.substr(slash + 1);
}

std::u16string RunDialog() {
  g_dialogResult.clear();
  int16_t result = MvDgModalDialog(g_resources, kDialog, MV_NO_RES_MODULE, &Callback, 0);
  return g_dialogResult.empty() ? U16("dialog=" + std::to_string(result)) : g_dialogResult;
}

std::u16string RunAlert() { return U16("alert=" + std::to_string(MvDgResourceAlert(g_resources, kPlainAlert))); }

std::u16string RunOpenFile() {
  const std::u16string description = u"Text files", extension = u"txt", title = u"Probe file";
  MvFileTypeItem type{Units(description), Units(extension), 0x54455854u};
  MvChar16 path[1024];
  if (!MvDgGetOpenFile(path, 1024, 1, &type, nullptr, Units(title), 0)) return u"file=cancel";
  return u"file=" + LastComponent(path);
}

std::u16string RunFolder() {
  MvFolderDialog* dialog = MvDgFolderDialogCreate();
  MvDgFolderDialogSetFolder(dialog, Units(u"preset"));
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
                                              : u"unknown=" + word;
    answer += (answer.empty() ? u"" : u"; ") + part;
  }
  std::size_t n = answer.size() < MV_SERVICE_TEXT_UNITS - 1 ? answer.size() : MV_SERVICE_TEXT_UNITS - 1;
  std::memcpy(request->text, answer.data(), n * sizeof(MvChar16));
  request->text[n] = 0;
  return 0;
}

template <typename Fn>
Fn Host(int index) {
  return g_table ? reinterpret_cast<Fn>(g_table->entries[index]) : nullptr;
}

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
  if (auto fn = Host<MvHostFn_RegisterService>(MvHostIndex_RegisterService)) fn(&service);
  if (auto fn = Host<MvHostFn_CompleteRegistration>(MvHostIndex_CompleteRegistration)) fn(nullptr);
  return 0;
}

int32_t Initialize(uint64_t context) {
  g_context = context;
  if (g_resources == MV_NO_RES_MODULE) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Initialize), &info) && info.dli_fname) {
      std::u16string path = std::filesystem::path(info.dli_fname).u16string();
      g_resources = MvRsrcInitModule(Units(path), nullptr, 0);
    }
  }
  if (auto fn = Host<MvHostFn_InstallServiceHandler>(MvHostIndex_InstallServiceHandler)) fn(context, kService, &Service);
  return 0;
}

int32_t Unload() {
  if (g_resources != MV_NO_RES_MODULE) MvRsrcExitModule(g_resources);
  g_resources = MV_NO_RES_MODULE;
  g_context = 0;
  return 0;
}

}  // namespace

PROBE_EXPORT void GetExportedFuncAddrs(MvExportedEntryBlock* block) {
  if (!block) return;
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
