// A host instance and its rules: the project it loads, the current host for
// the registrations, the phase the add-on is in and the breaches of the
// host's rules it reports.
#include "service_table.h"

#include <merivo/result_codes.h>

#include <system_error>

#include "host_paths.h"
#include "service_common.h"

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
  if (!IsFolder(project_)) throw ProjectError("no project folder " + PathToUtf8(project_));
  settings_ = ProjectSettings::Load(project_);
  fs::create_directories(SettingsFolder(), ec);
  if (!IsFolder(SettingsFolder())) throw ProjectError("cannot create " + PathToUtf8(SettingsFolder()));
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

}  // namespace merivo::host
