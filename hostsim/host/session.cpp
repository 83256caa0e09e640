/*
 * Drives one hosted run of an add-on module from project loading to exit code. Run prepares the
 * project, the script and the command source before the module is opened, then identifies the
 * module, performs the handshake, feeds commands to Perform, unloads and closes. Calls into the
 * entry points and handlers from CheckAddOnEnvironment on go through InPhase, which tells the
 * shared HostServices what the add-on is doing, and Record keeps their results for later commands
 * to examine. The flags failed_, stopped_ and unloaded_ carry state between the steps and decide
 * which further calls are made. The host object must exist before the module is opened and outlive
 * its closing.
 */
#include "session.h"

#include <merivo/resource_manager.h>
#include <merivo/result_codes.h>

#include <cstdio>

#include <cstring>
#include <istream>

#include "resource_store.h"
#include "script_user.h"

namespace merivo::host {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxSlotUnits = 4096;

// The environment record's text slots copy what the add-on hands over.
void SetSlotText(MvTextSlot* self, const MvChar16* text, int32_t length) {
  // hostData carries the address of the std::u16string that Start put in the slot, so the string
  // must still exist when the add-on calls back.
  auto* target = static_cast<std::u16string*>(self->hostData);
  if (!target) return;
  if (!text) {
    target->clear();
  } else if (length < 0) {
    *target = ReadU16(text, kMaxSlotUnits);
  } else {
    // Longer texts are cut, not refused: a length of 5000 copies 4096 units, and 0 leaves an empty
    // string.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), kMaxSlotUnits);
    target->assign(reinterpret_cast<const char16_t*>(text), n);
  }
}

// The stream of the lines the brief transcript leaves out: it has no buffer,
// so it takes every write and prints nothing.
std::ostream& Unprinted() {
  // A static stream outlives every session, so the reference kept in out_ cannot dangle.
  static std::ostream unprinted(nullptr);
  return unprinted;
}

}  // namespace

// options_ is declared before the stream references and therefore initialised first; the choice of
// out_ reads options_.brief and would read an unset member if that order changed. story_ is bound
// to the real stream in both modes, so without brief the two references name the same stream and
// their lines interleave in call order.
Session::Session(SessionOptions options, std::ostream& out, std::ostream& err, std::istream* in)
    : options_(std::move(options)),
      story_(out),
      out_(options_.brief ? Unprinted() : out),
      err_(err),
      in_(in) {
  // The dialog commands are added before any script is parsed. A parsed step holds a pointer to
  // its ScriptCommand, and the runner keeps the commands in a vector, so adding one after parsing
  // could move them and leave steps pointing at freed storage.
  for (ScriptCommand& command : DialogCommands()) runner_.Add(std::move(command));
}

std::optional<ScriptStep> Session::NextStep() {
  if (stopped_ || !source_) return std::nullopt;
  return source_->Next();
}

// The place is checked before the command is touched, so a misplaced command has no effect beyond
// the reported failure. An event command is only translated here; its `run` is not called.
std::optional<platform::DialogEvent> Session::Perform(const ScriptStep& step, std::optional<int16_t> dialog) {
  const ScriptCommand& command = *step.command;
  if (dialog && command.place == CommandPlace::Outside) {
    Fail(step.lineNumber, "'" + command.name + "' cannot be given while dialog " + std::to_string(*dialog) +
                              " is open; only dialog commands can");
    return std::nullopt;
  }
  if (!dialog && command.place == CommandPlace::InDialog) {
    Fail(step.lineNumber, "'" + command.name + "' needs an open dialog, and none is open");
    return std::nullopt;
  }
  if (command.event) return command.event(*this, step);
  std::string failure = command.run(*this, step);
  if (!failure.empty()) Fail(step.lineNumber, failure);
  return std::nullopt;
}

void Session::Fail(int lineNumber, const std::string& what) {
  // Before a source exists there is no script or keyboard wording to ask for, so the plain "line
  // N" is used.
  std::string text = (source_ ? source_->LineName(lineNumber) : "line " + std::to_string(lineNumber)) + ": " + what;
  story_ << text << '\n';
  failed_ = true;
  // failed_ is set for every failure, but stopped_ only if the source wants to stop or there is
  // none. A script run with keepGoing thus goes on and still ends with exit code 1.
  if (!source_ || source_->StopOnFailure()) {
    err_ << text << '\n';
    stopped_ = true;
  }
}

Session::~Session() {
  // After a normal run CloseModule has already reset the handle, so the resources are not released
  // twice. The module is closed before the host is destroyed because its unload notification may
  // still call the host.
  if (resModule_ != MV_NO_RES_MODULE) MvRsrcExitModule(resModule_);
  module_.Close();
  host_.reset();
}

void Session::Record(const std::string& name, int32_t result, const std::string& extra, std::ostream* out) {
  // A repeated call overwrites the earlier result, so LastResult gives the latest one. Start and
  // CallInitialize share the name "InitializeAddOn".
  results_[name] = result;
  (out ? *out : story_) << name << " -> " << ResultText(result) << extra << '\n';
}

std::optional<int32_t> Session::LastResult(const std::string& name) const {
  auto it = results_.find(name);
  if (it == results_.end()) return std::nullopt;
  return it->second;
}

// A menu as a host builds it: the menu resource with its items and the
// string list of their prompts, both from the module's resources.
std::optional<MenuTexts> Session::ReadMenuTexts(uint16_t menuListId, uint16_t promptListId,
                                                std::string* missing) const {
  std::optional<platform::MenuResource> menu = platform::FindMenu(resModule_, menuListId);
  // A menu without items counts as missing, since there would be nothing to register. The message
  // then ends in "with items", which tells this case from an absent resource.
  if (!menu || menu->items.empty()) {
    *missing = "the module has no menu resource " + std::to_string(menuListId) + (menu ? " with items" : "");
    return std::nullopt;
  }
  std::optional<std::vector<std::u16string>> prompts = platform::FindStringList(resModule_, promptListId);
  if (!prompts) {
    *missing = "the module has no prompt string list " + std::to_string(promptListId);
    return std::nullopt;
  }
  return MenuTexts{menu->title, menu->items, *prompts};
}

// The phase after the call is fixed and not the one that was set before it. A nested call would
// therefore put the host in Outside while the outer handler is still running.
template <typename Call>
int32_t Session::InPhase(AddOnPhase phase, Call call) {
  host_->SetPhase(phase);
  int32_t result = call();
  host_->SetPhase(phase == AddOnPhase::Unload ? AddOnPhase::Unloaded : AddOnPhase::Outside);
  return result;
}

bool Session::LoadFails(const std::string& why) {
  story_ << "error: " << why << "; the load stops\n";
  err_ << "error: " << why << "; the load stops\n";
  return false;
}

bool Session::CheckRules() {
  // Three sources are merged into one numbered report: breaches the host noted, calls the platform
  // refused, and objects still alive. The leaks are meaningful only once the add-on has been
  // unloaded and the module closed, which is when Run calls this.
  std::vector<std::string> broken = host_->Breaches();
  for (std::string& refused : merivo::platform::TakeRefusedCalls()) broken.push_back(std::move(refused));
  for (std::string& leak : host_->Leaks()) broken.push_back(std::move(leak));
  if (broken.empty()) return true;
  std::string report = "the add-on broke " + std::to_string(broken.size()) + " rule(s) of the host:\n";
  for (const std::string& line : broken) report += "  " + line + "\n";
  story_ << report;
  err_ << report;
  return false;
}

// Derived from the check marks of items 1 and 2 and not from any state of the session: only item 2
// marked gives 2, no mark gives 0.
std::optional<int> Session::Mode() const {
  bool one = host_->ItemFlags(kAddOnMenu, 1) & MV_MENU_FLAG_CHECKED;
  bool two = host_->ItemFlags(kAddOnMenu, 2) & MV_MENU_FLAG_CHECKED;
  if (one && two) return std::nullopt;
  return one ? 1 : two ? 2 : 0;
}

std::string Session::CallInitialize() {
  if (unloaded_) return "the add-on was unloaded";
  if (!block_.initialize) return "the add-on has no InitializeAddOn";
  // The result is recorded before it is judged, so LastResult also sees a failing one. Any value
  // but 0 becomes an error text, which Perform reports as a failed command.
  int32_t result = InPhase(AddOnPhase::Initialisation, [&] { return block_.initialize(host_->Context()); });
  Record("InitializeAddOn", result);
  return result == 0 ? "" : "InitializeAddOn failed: " + ResultText(result);
}

std::string Session::CallUnload() {
  if (unloaded_) return "the add-on was unloaded already";
  if (!block_.unload) return "the add-on has no UnloadAddOn";
  // The add-on counts as unloaded whatever it answers. A nonzero result is printed and recorded
  // but does not fail the command.
  Record("UnloadAddOn", InPhase(AddOnPhase::Unload, [&] { return block_.unload(); }));
  unloaded_ = true;
  return "";
}

// Only a missing menu or handler is an error here. The handler's own result, even a nonzero one,
// is recorded and left for later commands to judge.
std::string Session::CallMenu(uint16_t menuListId, int32_t item) {
  if (unloaded_) return "the add-on was unloaded";
  const MenuState* menu = host_->Menu(menuListId);
  if (!menu) return "menu " + std::to_string(menuListId) + " is not registered";
  if (!menu->handler) return "no handler installed for menu " + std::to_string(menuListId);
  MvMenuCommandRecord command{};
  command.menuListId = menuListId;
  command.itemNumber = item;
  std::string label;
  // Items count from 1 and the vector from 0. With three items, item 3 reads element 2, item 4 is
  // labelled as not an item, and an item with an empty text gets no label. An item out of range is
  // still passed to the handler.
  if (item >= 1 && static_cast<std::size_t>(item) <= menu->items.size() &&
      !menu->items[static_cast<std::size_t>(item) - 1].empty()) {
    label = " " + Quote(Utf16ToUtf8(menu->items[static_cast<std::size_t>(item) - 1]));
  } else if (item < 1 || static_cast<std::size_t>(item) > menu->items.size()) {
    label = " (not an item of the menu)";
  }
  // The brief transcript gives the command and its result in one line.
  const std::string called = "menu " + std::to_string(menuListId) + " item " + std::to_string(item) + label;
  if (!options_.brief) out_ << called << '\n';
  int32_t result = InPhase(AddOnPhase::MenuHandler, [&] { return menu->handler(&command); });
  // Printed after the call, because lines the handler causes on the same stream would otherwise
  // land between the command and its result.
  if (options_.brief) story_ << called << ": ";
  Record("HandleMenuCommand", result);
  return "";
}

std::string Session::CallService(uint32_t kind, const std::string& utf8Text) {
  if (unloaded_) return "the add-on was unloaded";
  const ServiceState* service = host_->Service(kAddOnService);
  if (!service || !service->registered) return "service " + std::to_string(kAddOnService) + " is not registered";
  if (!service->handler) return "no handler installed for service " + std::to_string(kAddOnService);
  // A disabled service cannot be called: its handler is not entered.
  if (service->enabled == ServiceEnabled::Off) {
    return "service " + std::to_string(kAddOnService) + " is disabled; the host refuses the call and does not enter "
           "its handler";
  }
  MvServiceRequestBlock block{};
  block.kind = kind;
  // One unit fewer than the field holds is offered for the text, so the zeroed block keeps a
  // terminator at its end.
  WriteFieldU16(block.text, MV_SERVICE_TEXT_UNITS - 1, Utf8ToUtf16(utf8Text));
  story_ << "service " << kAddOnService << " kind " << kind << " text " << Quote(utf8Text) << '\n';
  int32_t result = InPhase(AddOnPhase::ServiceHandler, [&] { return service->handler(&block); });
  // The handler answers in the same field it was given, so the text is read back after the call,
  // bounded by the full field size. It stays available through ServiceText until the next service
  // call.
  serviceText_ = ReadU16(block.text, MV_SERVICE_TEXT_UNITS);
  Record("HandleServiceCall", result, ", text " + Quote(Utf16ToUtf8(serviceText_)));
  return "";
}

bool Session::Start() {
  // Handshake: the exports, the versions and the host's table.
  std::memset(&block_, 0, sizeof block_);
  // The block was zeroed first, so an entry the module does not fill in stays null and is caught
  // by the check below before anything is called through it.
  module_.getExports(&block_);
  out_ << "GetExportedFuncAddrs: interface version " << block_.interfaceVersion << ", API version 0x" << std::hex
       << block_.apiVersion << std::dec << '\n';
  // The versions are compared before any function pointer is used, since a different interface
  // could give the block another meaning.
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
    Record("SetImportedFuncAddrs", module_.setTable(HostServices::Table()), "", &out_);
  }

  MvEnvironmentRecord env{};
  env.recordSize = sizeof env;
  env.hostVersion = host_->Settings().hostVersion;
  std::u16string name, description;
  // Both slots point at local strings that SetSlotText fills during the call below; they are
  // printed afterwards even when the add-on declines to be loaded.
  env.addOnName = MvTextSlot{&SetSlotText, &name};
  env.addOnDescription = MvTextSlot{&SetSlotText, &description};
  int32_t envResult = InPhase(AddOnPhase::Environment, [&] { return block_.checkEnvironment(&env); });
  Record("CheckAddOnEnvironment", envResult, envResult == MV_ENVIRONMENT_OK ? " (wants to be loaded)" : "", &out_);
  out_ << "add-on name: " << Quote(Utf16ToUtf8(name)) << '\n';
  out_ << "add-on description: " << Quote(Utf16ToUtf8(description)) << '\n';
  if (envResult != MV_ENVIRONMENT_OK) {
    return LoadFails("CheckAddOnEnvironment answered " + ResultText(envResult) + ", not " +
                     std::to_string(MV_ENVIRONMENT_OK) + ": the add-on does not ask to be loaded");
  }

  host_->MakeCurrent();
  int32_t registered = InPhase(AddOnPhase::Registration, [&] { return block_.registerInterface(0); });
  Record("RegisterAddOnInterface", registered, "", &out_);
  // A failure here ends the load without UnloadAddOn, unlike a failed InitializeAddOn further
  // down.
  if (registered != 0) return LoadFails("RegisterAddOnInterface failed: " + ResultText(registered));
  // A registration the host refused counts, whatever the add-on answers.
  if (!host_->RefusedRegistrations().empty()) {
    std::string refused;
    for (const std::string& line : host_->RefusedRegistrations()) refused += (refused.empty() ? "" : "; ") + line;
    return LoadFails("RegisterAddOnInterface answered 0 although the host refused a registration (" + refused + ")");
  }
  int32_t initialised = InPhase(AddOnPhase::Initialisation, [&] { return block_.initialize(host_->Context()); });
  Record("InitializeAddOn", initialised, "", &out_);
  if (initialised != 0) {
    // The add-on may have taken resources before it failed: it is unloaded.
    LoadFails("InitializeAddOn failed: " + ResultText(initialised));
    story_ << "the host unloads the add-on\n";
    // The answer can be ignored: the unload entry was checked above and nothing has unloaded the
    // add-on yet, so neither of its refusals can occur. It also sets unloaded_, which CloseModule
    // uses to choose the phase.
    CallUnload();
    return false;
  }
  // The brief transcript says in one line what the load lines say.
  if (options_.brief) {
    story_ << "loaded: add-on " << Quote(Utf16ToUtf8(name)) << ", " << Quote(Utf16ToUtf8(description)) << " (language "
           << language_ << ")\n";
  }
  return true;
}

// The project's settings give the language; then the host loads the project.
bool Session::LoadProject() {
  ProjectSettings settings;
  try {
    settings = ProjectSettings::Load(options_.project);
  } catch (const ProjectError& e) {
    err_ << "error: " << e.what() << '\n';
    return false;
  }
  // The command line wins over the project, and "en" is the last resort: a project set to "de" run
  // with the option "fr" uses "fr".
  std::string language = !options_.language.empty() ? options_.language
                         : !settings.language.empty() ? settings.language
                                                      : "en";
  MvRsrcSetLanguage(language.c_str());
  language_ = language;
  out_ << "language: " << language << '\n';
  try {
    // From here on host_ is set; the later steps use it without a null check, so this step has to
    // succeed first.
    host_ = std::make_unique<HostServices>(options_.project, &out_);
  } catch (const ProjectError& e) {
    err_ << "error: " << e.what() << '\n';
    return false;
  }
  out_ << "project: " << PathToUtf8(host_->ProjectFolder()) << " (" << host_->LibParts().size() << " library parts, "
       << host_->ListData().size() << " list-data sets, preferences "
       << (host_->Preferences() ? "stored" : "none") << ")\n";
  return true;
}

// The whole script is parsed before anything runs; without one, no steps.
bool Session::ReadScript(std::vector<ScriptStep>* steps) {
  if (!options_.script) return true;
  std::optional<std::string> text = ReadWholeFile(*options_.script);
  if (!text) {
    err_ << "error: cannot read script " << options_.script->string() << '\n';
    return false;
  }
  std::string error;
  // Parsing before the module is opened means that a mistake on the last line ends the run before
  // any add-on code has executed.
  if (!runner_.Parse(*text, steps, &error)) {
    err_ << "error: " << error << '\n';
    return false;
  }
  return true;
}

bool Session::OpenSource(std::vector<ScriptStep> steps) {
  if (!options_.interactive) {
    // An interactive session takes the other path and drops any parsed steps.
    source_ = ScriptCommands(std::move(steps), out_, !options_.keepGoing);
    return true;
  }
  if (!in_) {
    err_ << "error: no input for the interactive session\n";
    return false;
  }
  source_ = KeyboardCommands(*in_, out_, runner_, options_.echoInput);
  return true;
}

// Loads the module with the system loader and opens its resources, from
// which the host builds the menus it registers.
bool Session::OpenModule() {
  std::string error;
  if (!module_.Open(options_.module, &error)) {
    err_ << "error: " << error << '\n';
    return false;
  }
  out_ << "module loaded: " << PathToUtf8(options_.module) << '\n';
  host_->SetPhase(AddOnPhase::Outside);
  // The resource manager gets an absolute path with "." and ".." resolved, so it does not depend
  // on the current folder. For example, "out/../demo" becomes "demo" under that folder.
  std::u16string modulePath = PathToU16(fs::absolute(options_.module).lexically_normal());
  resModule_ = MvRsrcInitModule(reinterpret_cast<const MvChar16*>(modulePath.c_str()), nullptr, 0);
  // The callback captures this session and reads through resModule_, so it is usable only while
  // the resources are open.
  host_->SetMenuTextSource([this](uint16_t menuId, uint16_t promptId, std::string* missing) {
    return ReadMenuTexts(menuId, promptId, missing);
  });
  return true;
}

// The host identifies a module by its identifier record before it calls it.
bool Session::IdentifyModule() {
  std::optional<platform::ModuleIdResource> moduleId = platform::FindModuleId(resModule_, kModuleIdResource);
  if (!moduleId) {
    return LoadFails("the module has no module identifier resource " + std::to_string(kModuleIdResource));
  }
  char id[48];
  // Each half is padded to eight digits, so 26 prints as 0x0000001A. The full text needs 22
  // characters with its terminator and fits the buffer.
  std::snprintf(id, sizeof id, "0x%08X 0x%08X", moduleId->first, moduleId->second);
  out_ << "module identifier " << kModuleIdResource << ": " << id << '\n';
  return true;
}

// The commands run until the input ends or a failed one stops the script.
int Session::RunCommands() {
  if (options_.interactive) story_ << "interactive session: one command a line, help lists them, end of input ends\n";
  while (auto step = NextStep()) Perform(*step, platform::InnermostDialogId());
  // failed_ is used and not stopped_, because a script that keeps going or a person at the
  // keyboard can have failures without being stopped.
  return failed_ ? kExitFailed : kExitOk;
}

// Unless a command unloaded the add-on, the host does at the end.
void Session::UnloadAtEnd() {
  // A second UnloadAddOn would act on an add-on that has already given up its state.
  if (unloaded_) return;
  if (options_.noUnload) {
    story_ << "UnloadAddOn: skipped (--no-unload)\n";
    return;
  }
  CallUnload();
}

void Session::CloseModule() {
  if (resModule_ != MV_NO_RES_MODULE) MvRsrcExitModule(resModule_);
  // Resetting the handle keeps the destructor from releasing the resources again.
  resModule_ = MV_NO_RES_MODULE;
  // The module's unload notification runs here: outside every call, or after
  // UnloadAddOn, so that any host call it makes is refused.
  host_->SetPhase(unloaded_ ? AddOnPhase::Unloaded : AddOnPhase::Outside);
  module_.Close();
}

int Session::Run() {
  std::vector<ScriptStep> steps;
  // The order matters: the steps are moved only after ReadScript has filled them, and a failure
  // here happens before the dialog user is replaced, so nothing has to be restored.
  if (!LoadProject() || !ReadScript(&steps) || !OpenSource(std::move(steps))) return kExitError;
  user_ = std::make_unique<ScriptUser>(*this);
  // Installed before the module is loaded, so dialogs find the script's user from the first call
  // on. The previous user is put back on both ways out from here.
  platform::DialogUser* previousUser = platform::SetDialogUser(user_.get());
  if (!OpenModule()) {
    platform::SetDialogUser(previousUser);
    return kExitError;
  }
  int exitCode = kExitError;
  if (IdentifyModule() && Start()) {
    exitCode = RunCommands();
    UnloadAtEnd();
  }
  // Runs after a failed identification or start too, because the module and its resources are open
  // by then.
  CloseModule();
  platform::SetDialogUser(previousUser);
  out_ << "module closed\n";
  // Objects still alive now were alive at unload: they leaked.
  if (!CheckRules() && exitCode != kExitError) exitCode = kExitRulesBroken;
  story_ << "exit " << exitCode << '\n';
  return exitCode;
}

}  // namespace merivo::host
