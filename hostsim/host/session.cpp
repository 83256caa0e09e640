#include "session.h"

#include <merivo/resource_manager.h>
#include <merivo/result_codes.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace merivo::host {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxSlotUnits = 4096;

// The environment record's text slots copy what the add-on hands over.
void SetSlotText(MvTextSlot* self, const MvChar16* text, int32_t length) {
  auto* target = static_cast<std::u16string*>(self->hostData);
  if (!target) return;
  if (!text) {
    target->clear();
  } else if (length < 0) {
    *target = ReadU16(text, kMaxSlotUnits);
  } else {
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), kMaxSlotUnits);
    target->assign(reinterpret_cast<const char16_t*>(text), n);
  }
}

std::u16string ResourceText(int64_t module, int32_t menuId, int32_t item) {
  MvChar16 buf[512];
  int32_t n = MvRsrcGetMenuText(module, menuId, item, buf, 512);
  if (n < 0) return {};
  return ReadU16(buf, 512);
}

}  // namespace

Session::Session(SessionOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err) {}

Session::~Session() {
  if (resModule_ != MV_NO_RES_MODULE) MvRsrcExitModule(resModule_);
  module_.Close();
  host_.reset();
}

void Session::Record(const std::string& name, int32_t result, const std::string& extra) {
  results_[name] = result;
  out_ << name << " -> " << ResultText(result) << extra << '\n';
}

std::optional<int32_t> Session::LastResult(const std::string& name) const {
  auto it = results_.find(name);
  if (it == results_.end()) return std::nullopt;
  return it->second;
}

std::optional<MenuTexts> Session::ReadMenuTexts(uint16_t menuListId) const {
  if (resModule_ == MV_NO_RES_MODULE) return std::nullopt;
  int32_t count = MvRsrcGetMenuItemCount(resModule_, menuListId);
  if (count < 1) return std::nullopt;
  MenuTexts texts;
  texts.title = ResourceText(resModule_, menuListId, 0);
  for (int32_t i = 1; i <= count; ++i) texts.items.push_back(ResourceText(resModule_, menuListId, i));
  return texts;
}

std::optional<int> Session::Mode() const {
  bool one = host_->ItemFlags(kAddOnMenu, 1) & MV_MENU_FLAG_CHECKED;
  bool two = host_->ItemFlags(kAddOnMenu, 2) & MV_MENU_FLAG_CHECKED;
  if (one && two) return std::nullopt;
  return one ? 1 : two ? 2 : 0;
}

std::string Session::CallInitialize() {
  if (unloaded_) return "the add-on was unloaded";
  if (!block_.initialize) return "the add-on has no InitializeAddOn";
  Record("InitializeAddOn", block_.initialize(host_->Context()));
  return "";
}

std::string Session::CallUnload() {
  if (unloaded_) return "the add-on was unloaded already";
  if (!block_.unload) return "the add-on has no UnloadAddOn";
  Record("UnloadAddOn", block_.unload());
  unloaded_ = true;
  return "";
}

std::string Session::CallMenu(uint16_t menuListId, int32_t item) {
  if (unloaded_) return "the add-on was unloaded";
  const MenuState* menu = host_->Menu(menuListId);
  if (!menu) return "menu " + std::to_string(menuListId) + " is not registered";
  if (!menu->handler) return "no handler installed for menu " + std::to_string(menuListId);
  MvMenuCommandRecord command{};
  command.menuListId = menuListId;
  command.itemNumber = item;
  std::string label;
  if (item >= 1 && static_cast<std::size_t>(item) <= menu->items.size() &&
      !menu->items[static_cast<std::size_t>(item) - 1].empty()) {
    label = " " + Quote(Utf16ToUtf8(menu->items[static_cast<std::size_t>(item) - 1]));
  } else if (item < 1 || static_cast<std::size_t>(item) > menu->items.size()) {
    label = " (not an item of the menu)";
  }
  out_ << "menu " << menuListId << " item " << item << label << '\n';
  Record("HandleMenuCommand", menu->handler(&command));
  return "";
}

std::string Session::CallService(uint32_t kind, const std::string& utf8Text) {
  if (unloaded_) return "the add-on was unloaded";
  const ServiceState* service = host_->Service(kAddOnService);
  if (!service || !service->registered) return "service " + std::to_string(kAddOnService) + " is not registered";
  if (!service->handler) return "no handler installed for service " + std::to_string(kAddOnService);
  MvServiceRequestBlock block{};
  block.kind = kind;
  WriteFieldU16(block.text, MV_SERVICE_TEXT_UNITS - 1, Utf8ToUtf16(utf8Text));
  out_ << "service " << kAddOnService << " kind " << kind << " text " << Quote(utf8Text) << '\n';
  int32_t result = service->handler(&block);
  serviceText_ = ReadU16(block.text, MV_SERVICE_TEXT_UNITS);
  Record("HandleServiceCall", result, ", text " + Quote(Utf16ToUtf8(serviceText_)));
  return "";
}

bool Session::Start() {
  // Handshake: the exports, the versions and the host's table.
  std::memset(&block_, 0, sizeof block_);
  module_.getExports(&block_);
  out_ << "GetExportedFuncAddrs: interface version " << block_.interfaceVersion << ", API version 0x" << std::hex
       << block_.apiVersion << std::dec << '\n';
  if (block_.interfaceVersion != MV_INTERFACE_VERSION || block_.apiVersion != MV_API_VERSION) {
    err_ << "error: the module's interface or API version is not the host's (interface " << MV_INTERFACE_VERSION
         << ", API 0x" << std::hex << MV_API_VERSION << std::dec << ")\n";
    return false;
  }
  if (!block_.checkEnvironment || !block_.registerInterface || !block_.initialize || !block_.unload) {
    err_ << "error: the module's entry block lacks an entry point\n";
    return false;
  }
  if (options_.noTable) {
    out_ << "SetImportedFuncAddrs: skipped (--no-table)\n";
  } else {
    Record("SetImportedFuncAddrs", module_.setTable(HostServices::Table()));
  }

  MvEnvironmentRecord env{};
  env.recordSize = sizeof env;
  env.hostVersion = host_->Settings().hostVersion;
  std::u16string name, description;
  env.addOnName = MvTextSlot{&SetSlotText, &name};
  env.addOnDescription = MvTextSlot{&SetSlotText, &description};
  int32_t envResult = block_.checkEnvironment(&env);
  Record("CheckAddOnEnvironment", envResult, envResult == MV_ENVIRONMENT_OK ? " (wants to be loaded)" : "");
  out_ << "add-on name: " << Quote(Utf16ToUtf8(name)) << '\n';
  out_ << "add-on description: " << Quote(Utf16ToUtf8(description)) << '\n';

  host_->MakeCurrent();
  Record("RegisterAddOnInterface", block_.registerInterface(0));
  Record("InitializeAddOn", block_.initialize(host_->Context()));
  return true;
}

int Session::Run() {
  ProjectSettings settings;
  std::vector<ScriptStep> steps;
  try {
    settings = ProjectSettings::Load(options_.project);
  } catch (const ProjectError& e) {
    err_ << "error: " << e.what() << '\n';
    return kExitError;
  }
  std::string language = !options_.language.empty() ? options_.language
                         : !settings.language.empty() ? settings.language
                                                      : "en";
  MvRsrcSetLanguage(language.c_str());
  out_ << "language: " << language << '\n';
  try {
    host_ = std::make_unique<HostServices>(options_.project, &out_);
  } catch (const ProjectError& e) {
    err_ << "error: " << e.what() << '\n';
    return kExitError;
  }
  out_ << "project: " << host_->ProjectFolder().string() << " (" << host_->LibParts().size() << " library parts, "
       << host_->ListData().size() << " list-data sets, preferences "
       << (host_->Preferences() ? "stored" : "none") << ")\n";

  if (options_.script) {
    std::ifstream in(*options_.script, std::ios::binary);
    if (!in) {
      err_ << "error: cannot read script " << options_.script->string() << '\n';
      return kExitError;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    if (!runner_.Parse(text.str(), &steps, &error)) {
      err_ << "error: " << error << '\n';
      return kExitError;
    }
  }

  std::string error;
  if (!module_.Open(options_.module, &error)) {
    err_ << "error: " << error << '\n';
    return kExitError;
  }
  out_ << "module loaded: " << options_.module.string() << '\n';
  std::u16string modulePath = PathToU16(fs::absolute(options_.module).lexically_normal());
  resModule_ = MvRsrcInitModule(reinterpret_cast<const MvChar16*>(modulePath.c_str()), nullptr, 0);
  host_->SetMenuTextSource([this](uint16_t id) { return ReadMenuTexts(id); });

  int exitCode = kExitOk;
  if (!Start()) {
    exitCode = kExitError;
  } else {
    for (const ScriptStep& step : steps) {
      out_ << "[" << step.lineNumber << "] " << std::string(Trim(step.line.raw)) << '\n';
      std::string failure = step.command->run(*this, step);
      if (!failure.empty()) {
        out_ << "script line " << step.lineNumber << ": " << failure << '\n';
        err_ << "script line " << step.lineNumber << ": " << failure << '\n';
        exitCode = kExitFailed;
        break;
      }
    }
    if (unloaded_) {
    } else if (options_.noUnload) {
      out_ << "UnloadAddOn: skipped (--no-unload)\n";
    } else {
      CallUnload();
    }
  }
  if (resModule_ != MV_NO_RES_MODULE) MvRsrcExitModule(resModule_);
  resModule_ = MV_NO_RES_MODULE;
  module_.Close();
  out_ << "module closed\n";

  std::size_t leaked = HostServices::LiveLocationObjects();
  if (leaked > 0) {
    out_ << "warning: " << leaked << " host location object(s) never destroyed\n";
    err_ << "warning: " << leaked << " host location object(s) never destroyed\n";
  }
  if (host_->LiveTextHandles() > 0) {
    out_ << "warning: " << host_->LiveTextHandles() << " text handle(s) never disposed\n";
    err_ << "warning: " << host_->LiveTextHandles() << " text handle(s) never disposed\n";
  }
  out_ << "exit " << exitCode << '\n';
  return exitCode;
}

}  // namespace merivo::host
