// The host's menus and services as the add-on registers them: taken only
// during RegisterAddOnInterface, a menu built from the module's resources;
// then their handlers, whether the service is enabled, and the menu items'
// flags.
#include "service_table.h"

#include <merivo/result_codes.h>

#include <algorithm>

#include "service_common.h"

namespace merivo::host {
namespace {

// Keeps what the add-on registers in two maps, menus_ and services_, keyed by id, and lets the
// later calls act on the entries found there. A registration passes a phase check, a record check
// and a check for duplicates before it changes an entry, and CompleteRegistration sets the flag
// that has further registrations refused. Handlers, enabling and item flags need an existing
// entry, so registration has to come first. Refusals take different routes: a breach for a call at
// the wrong time or a bad handler installation, a separate list for a registration refused in its
// own phase, and elsewhere a plain error code.
bool AllZero(const uint8_t* bytes, std::size_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

// What every registration record must be: there, with its reserved bytes
// zero. Answers "" or why the record is refused.
template <typename Record>
std::string RecordRefusal(const Record* record) {
  // Must come before the next test, which reads through the pointer.
  if (!record) return "no registration record";
  if (!AllZero(record->reserved, sizeof record->reserved)) return "the record's reserved bytes are not zero";
  return "";
}

}  // namespace

// An empty answer lets the call go on. An Unchecked host skips the rule of phase but not that of
// completion, so it too takes no registration after CompleteRegistration.
std::string HostServices::RegistrationRefusal() const {
  if (phase_ == AddOnPhase::Unchecked || phase_ == AddOnPhase::Registration) {
    return registrationComplete_ ? "the registration was completed already" : "";
  }
  return std::string("registration is taken only during RegisterAddOnInterface, not in ") + PhaseText(phase_);
}

// Out of its phase a registration is a breach; in it, a refused registration
// fails the load.
int32_t HostServices::RefuseRegistration(const std::string& service, const std::string& why) {
  if (phase_ != AddOnPhase::Unchecked && phase_ != AddOnPhase::Registration) return Breach(service, why);
  std::string line = service + " refused: " + why;
  Log("host: " + line);
  // Comes after the logging, because the move leaves `line` without a dependable value.
  refusedRegistrations_.push_back(std::move(line));
  return MV_ERR_GENERAL;
}

// The pointer leads into the map itself. A std::map does not move its elements when others are
// added, so it stays good while the entry exists.
const MenuState* HostServices::Menu(uint16_t menuListId) const {
  auto it = menus_.find(menuListId);
  return it == menus_.end() ? nullptr : &it->second;
}

// Answers 0 for an unknown menu, for an item whose flags were never set and for flags set to 0;
// the caller cannot tell these apart.
uint32_t HostServices::ItemFlags(uint16_t menuListId, int32_t item) const {
  const MenuState* menu = Menu(menuListId);
  if (!menu) return 0;
  auto it = menu->itemFlags.find(item);
  return it == menu->itemFlags.end() ? 0 : it->second;
}

const ServiceState* HostServices::Service(uint16_t serviceId) const {
  auto it = services_.find(serviceId);
  return it == services_.end() ? nullptr : &it->second;
}

int32_t HostServices::RegisterMenu(const MvMenuRegistrationRecord* record) {
  // Built before the record is checked, so the id is added only if there is a record to read it
  // from.
  const std::string call = "RegisterMenu" + (record ? " " + std::to_string(record->menuListId) : std::string());
  if (std::string why = RegistrationRefusal(); !why.empty()) return RefuseRegistration(call, why);
  if (std::string why = RecordRefusal(record); !why.empty()) return RefuseRegistration(call, why);
  if (menus_.count(record->menuListId) != 0) {
    return RefuseRegistration(call, "menu " + std::to_string(record->menuListId) + " is registered already");
  }
  // The menu is built from the module's resources, as a host builds it.
  std::string missing = "the host has no access to the module's resources";
  std::optional<MenuTexts> texts;
  // With no text source installed, the message set above stands as the reason; a source that finds
  // nothing can replace it through the pointer.
  if (menuTexts_) texts = menuTexts_(record->menuListId, record->promptListId, &missing);
  if (!texts) return RefuseRegistration(call, missing);
  MenuState menu;
  menu.promptListId = record->promptListId;
  menu.positionCode = record->positionCode;
  menu.title = texts->title;
  menu.items = texts->items;
  menu.prompts = texts->prompts;
  std::string line = "registered menu " + std::to_string(record->menuListId) + " (prompts " +
                     std::to_string(record->promptListId) + "): " + Quote(U8(menu.title)) + " items:";
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    // Counts from 1 although the vector counts from 0, so the logged numbers are the ones
    // MenuItemFlags takes.
    line += (i ? ", " : " ") + std::to_string(i + 1) + " " + Quote(U8(menu.items[i]));
  }
  // The move empties `menu`, so the log line that reads its title and items has to be complete by
  // now.
  menus_[record->menuListId] = std::move(menu);
  Log(line);
  return MV_NO_ERROR;
}

int32_t HostServices::RegisterService(const MvServiceRegistrationRecord* record) {
  const std::string call = "RegisterService" + (record ? " " + std::to_string(record->serviceId) : std::string());
  if (std::string why = RegistrationRefusal(); !why.empty()) return RefuseRegistration(call, why);
  if (std::string why = RecordRefusal(record); !why.empty()) return RefuseRegistration(call, why);
  // Makes a default entry for a new id, with `registered` false. That flag, and not the presence
  // of the entry, therefore tells a second registration from a first.
  ServiceState& service = services_[record->serviceId];
  if (service.registered) {
    return RefuseRegistration(call, "service " + std::to_string(record->serviceId) + " is registered already");
  }
  service.registered = true;
  Log("registered service " + std::to_string(record->serviceId));
  return MV_NO_ERROR;
}

int32_t HostServices::CompleteRegistration() {
  // A second completion is refused as well, since the flag set below makes this check answer a
  // reason.
  if (std::string why = RegistrationRefusal(); !why.empty()) return RefuseRegistration("CompleteRegistration", why);
  registrationComplete_ = true;
  Log("registration complete");
  return MV_NO_ERROR;
}

// Applies no rule of phase itself; through the table, Admit has run before. Installing again
// replaces the earlier handler without complaint.
int32_t HostServices::InstallMenuHandler(uint16_t menuListId, MvMenuHandlerFn handler) {
  const std::string call = "InstallMenuHandler " + std::to_string(menuListId);
  if (!handler) return Breach(call, "no handler");
  auto it = menus_.find(menuListId);
  if (it == menus_.end()) return Breach(call, "menu " + std::to_string(menuListId) + " was never registered");
  it->second.handler = handler;
  Log("installed menu handler for " + std::to_string(menuListId));
  return MV_NO_ERROR;
}

int32_t HostServices::InstallServiceHandler(uint16_t serviceId, MvServiceHandlerFn handler) {
  const std::string call = "InstallServiceHandler " + std::to_string(serviceId);
  if (!handler) return Breach(call, "no handler");
  auto it = services_.find(serviceId);
  if (it == services_.end() || !it->second.registered) {
    return Breach(call, "service " + std::to_string(serviceId) + " was never registered");
  }
  it->second.handler = handler;
  Log("installed service handler for " + std::to_string(serviceId));
  return MV_NO_ERROR;
}

// The reason is ignored; only the phase decides.
int32_t HostServices::NotifyHandlerEntry(int32_t) {
  if (phase_ == AddOnPhase::Unchecked || phase_ == AddOnPhase::MenuHandler || phase_ == AddOnPhase::ServiceHandler) {
    return MV_NO_ERROR;
  }
  return Breach("NotifyHandlerEntry", std::string("the notice belongs inside a handler, not in ") + PhaseText(phase_));
}

int32_t HostServices::SetServiceEnabled(uint16_t serviceId, int32_t enabled) {
  auto it = services_.find(serviceId);
  if (it == services_.end() || !it->second.registered) return MV_ERR_GENERAL;
  ServiceState& s = it->second;
  const char* now = s.enabled == ServiceEnabled::On ? "on" : s.enabled == ServiceEnabled::Off ? "off" : "unset";
  // Only switching on can be refused. The stored state is then left as it was, while switching off
  // still goes through.
  if (enabled != 0 && settings_.refuseServiceEnable) {
    Log("service " + std::to_string(serviceId) + ": enabling refused (stays " + now + ")");
    return MV_RESULT_REFUSED;
  }
  ServiceEnabled next = enabled != 0 ? ServiceEnabled::On : ServiceEnabled::Off;
  // A step from Unset to Off counts as a change and is logged; On to On is not.
  if (next != s.enabled) {
    Log("service " + std::to_string(serviceId) + ": enabled " + (enabled != 0 ? "on" : "off") + " (was " + now + ")");
  }
  s.enabled = next;
  return MV_NO_ERROR;
}

int32_t HostServices::MenuItemFlags(uint32_t selector, const MvMenuItemRef* item, uint32_t* flags) {
  if (!item || !flags) return MV_ERR_GENERAL;
  auto it = menus_.find(item->menuListId);
  // The menu has the items of its resource and no others.
  if (it == menus_.end() || item->itemNumber < 1 ||
      static_cast<std::size_t>(item->itemNumber) > it->second.items.size()) {
    return MV_ERR_GENERAL;
  }
  if (selector == MV_SELECTOR_GET_MENU_ITEM_FLAGS) {
    // Looks the item up with find, so that asking for flags adds no entry to the map.
    auto f = it->second.itemFlags.find(item->itemNumber);
    *flags = f == it->second.itemFlags.end() ? 0 : f->second;
    return MV_NO_ERROR;
  }
  if (selector != MV_SELECTOR_SET_MENU_ITEM_FLAGS) return MV_ERR_GENERAL;
  // An item without an entry gets one holding 0, which gives the comparisons below an old value
  // the first time too.
  uint32_t& stored = it->second.itemFlags[item->itemNumber];
  std::string what = "menu " + std::to_string(item->menuListId) + " item " + std::to_string(item->itemNumber);
  // The XOR leaves just the bits that differ: stored 5 and new 4 give 1. The check mark and the
  // remaining flags are logged apart, so one call can write two lines, or none when nothing
  // changes.
  if ((stored ^ *flags) & MV_MENU_FLAG_CHECKED) {
    Log(what + ": check mark " + ((*flags & MV_MENU_FLAG_CHECKED) ? "on" : "off"));
  }
  if ((stored ^ *flags) & ~MV_MENU_FLAG_CHECKED) Log(what + ": flags " + Hex(stored) + " -> " + Hex(*flags));
  stored = *flags;
  return MV_NO_ERROR;
}

}  // namespace merivo::host
