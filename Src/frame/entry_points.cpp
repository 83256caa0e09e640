#include "entry_points.h"

#include "addon_state.h"
#include "first_use.h"
#include "base/debug.h"
#include "base/file.h"
#include "files/definition_files.h"
#include "host/boundary.h"
#include "host/host_calls.h"
#include "host/resources.h"
#include "menu.h"
#include "model/records.h"
#include "model/item_index.h"
#include "model/relations.h"
#include "model/settings.h"

namespace mv {
namespace {

void SetSlot(MvTextSlot& slot, const UniString& text) {
  if (slot.set)
    slot.set(&slot, reinterpret_cast<const MvChar16*>(text.ToCStr()), static_cast<int32_t>(text.Length()));
}

// "<name>.lpo" in the folder; empty for a name that is not a plain file name.
Location PropertyObjectFile(const Location& folder, const UniString& name) {
  Location file = folder;
  if (!Name(name).IsPlainFileName() || !file.AppendToLocal(Name(UniString::Printf("%T.lpo", &name)))) return Location();
  return file;
}

// The spelling under which a deleted name lives on in its side's table, in
// the folder it was deleted from (renamed in letter case only, or taken again
// in another case); null when the name is gone.
const UniString* LivingSpelling(const DeletedPORec& deleted) {
  if (deleted.costSide)
    return deleted.folder == costLinks.dataFolder ? SpellingOf(costLinks.relations, deleted.name) : nullptr;
  return deleted.folder == avaLinks.dataFolder ? SpellingOf(avaLinks.relations, deleted.name) : nullptr;
}

int32_t CheckEnvironment(MvEnvironmentRecord* env) {
  UniString name, description;
  // Without its name the add-on does not ask to be loaded.
  if (!GetResourceString(kNameListId, 1, name)) {
    DebugPrint("Merivo: the add-on's name (string list %d item 1) cannot be read\n", static_cast<int>(kNameListId));
    return 0;
  }
  GetResourceString(kNameListId, 2, description);
  if (env) {
    SetSlot(env->addOnName, name);
    SetSlot(env->addOnDescription, description);
  }
  return MV_ENVIRONMENT_OK;
}

int32_t RegisterInterface() {
  MvMenuRegistrationRecord menu{};
  menu.menuListId = kMenuListId;
  menu.promptListId = kMenuPromptListId;
  menu.positionCode = 9;
  menu.flags = 0;
  // A registration the host refuses fails the registration, and the load
  // with it. An empty table entry only means that the host offers no such
  // registration: the menu or service is then absent.
  auto refused = [](int32_t result) { return result != 0 && result != ErrMissingFunction; };
  if (int32_t result = RegisterMenu(menu); refused(result)) return result;
  MvServiceRegistrationRecord service{};
  service.serviceId = kServiceId;
  if (int32_t result = RegisterService(service); refused(result)) return result;
  if (int32_t result = CompleteRegistration(); refused(result)) return result;
  return 0;
}

int32_t Initialize() {
  if (addOn.initPending) {
    addOn.initPending = false;
    addOn.workingMode = kNoMode;
    std::string marker;
    if (GetResourceString8(kTextListId, kStartModeItem, marker, 31) && !marker.empty() && marker[0] == '+')
      SetMenuMode(kMenuListId, 1, true);
  }
  InstallMenuHandler(kMenuListId, &HandleMenuCommand);
  InstallServiceHandler(kServiceId, &HandleServiceCall);
  return 0;
}

}  // namespace

// Each entry point answers the host's general error when its work fails by
// an exception (memory ran out); nothing thrown reaches the host. Without its
// environment, the add-on answers 0: it does not ask to be loaded.
int32_t CheckAddOnEnvironment(MvEnvironmentRecord* env) {
  if (!HostTableReceived()) return 0;
  return Guarded(0, [&] { return CheckEnvironment(env); });
}

int32_t RegisterAddOnInterface(uint64_t) {
  if (!HostTableReceived()) return ErrNoHostTable;
  return Guarded(ErrGeneral, [] { return RegisterInterface(); });
}

int32_t InitializeAddOn(uint64_t hostContext) {
  if (!HostTableReceived()) return ErrNoHostTable;
  SetHostContext(hostContext);
  return Guarded(ErrGeneral, [] { return Initialize(); });
}

bool DeletePropertyObjectFile(const Location& folder, const UniString& name) {
  const Location file = PropertyObjectFile(folder, name);
  return file.IsUsable() && File::Delete(file);
}

bool RespellPropertyObjectFile(const Location& folder, const UniString& spelling, const UniString& living) {
  const Location from = PropertyObjectFile(folder, spelling), to = PropertyObjectFile(folder, living);
  if (!from.IsUsable() || !to.IsUsable()) return false;
  if (spelling == living || !from.IsFile()) return true;
  if (from.IsSameEntry(to)) return File::Rename(from, to);
  if (to.Exists()) return File::Delete(from);
  return File::Rename(from, to);
}

int32_t UnloadAddOn() {
  if (!HostTableReceived()) return ErrNoHostTable;
  // A store that fails is the unload's result; the files go all the same,
  // each on its own, and the host context is given up whatever happens; but
  // never the file of a name that lives on.
  int32_t result = Guarded(ErrGeneral, [] { return StoreAddOnSettings(); });
  for (const DeletedPORec& deleted : deletedObjects) {
    Guarded(false, [&] {
      if (const UniString* living = LivingSpelling(deleted))
        return RespellPropertyObjectFile(deleted.folder, deleted.name, *living);
      return DeletePropertyObjectFile(deleted.folder, deleted.name);
    });
  }
  // What the readings keep for the next one goes too: a host may keep the
  // module loaded long after.
  ReleaseDefinitionFileBlock();
  ReleaseAVAItemIndex();
  SetHostContext(0);
  return result;
}

}  // namespace mv
