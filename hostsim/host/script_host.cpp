// The host's own commands of the session script: calls into the add-on and
// expectations on what the host holds. One function a command; the table at
// the end names them.
#include <merivo/result_codes.h>

#include "script_commands.h"
#include "script_user.h"

namespace merivo::host {
namespace {

// A service the host has no state for and one whose state was never set read the same, "unset".
// The three words are those CheckServiceState lets through, so ExpectService can compare plain
// text.
const char* EnabledText(const ServiceState* s) {
  if (!s || s->enabled == ServiceEnabled::Unset) return "unset";
  return s->enabled == ServiceEnabled::On ? "on" : "off";
}

// Because this has parsed the value once, ExpectEntry and ExpectServiceResult take the parsed
// result without testing it.
std::string NeedResult(const std::string& text) {
  return ParseResult(text) ? std::string() : "VALUE must be a number or a result name, not '" + text + "'";
}

std::string CheckN(const Args& a) { return NeedNumber(a[0], 0, INT32_MAX, "N"); }

// ---- Any time ---------------------------------------------------------------------------

// A script's line "[LINE] echo TEXT" is on the whole transcript already; the
// brief transcript, which leaves the command lines out, and the keyboard get
// the text.
std::string Echo(Session& s, const ScriptStep& step) {
  if (s.Brief() || !s.Source().PrintsCommands()) s.Story() << step.TextFrom(0) << '\n';
  return "";
}

// Goes through the runner's whole command list once for each place, so commands from every table
// appear together under the right title, in the order of the list. A new command shows up here
// through its row alone.
std::string Help(Session& s, const ScriptStep&) {
  const auto& all = s.Runner().Commands();
  auto group = [&](const char* title, CommandPlace place) {
    s.Out() << title << '\n';
    for (const auto& command : all) {
      if (command.place == place) s.Out() << "  " << command.usage << '\n';
    }
  };
  group("outside dialogs:", CommandPlace::Outside);
  group("while a dialog is open:", CommandPlace::InDialog);
  group("at any time:", CommandPlace::Anywhere);
  return "";
}

// ---- Calls into the add-on -----------------------------------------------------------------
// Each notes its line: a dialog the call opens belongs to it.

std::string CheckMenu(const Args& a) {
  // The menu number is the optional one and comes first, so the item is taken from the end: "menu
  // 7" means item 7 of kAddOnMenu, "menu 32500 7" names both. The bounds are those of the types
  // Menu casts to, so neither cast loses anything.
  if (a.size() == 2) {
    auto e = NeedNumber(a[0], 0, 65535, "MENUID");
    if (!e.empty()) return e;
  }
  return NeedNumber(a.back(), INT32_MIN, INT32_MAX, "ITEM");
}

std::string Menu(Session& s, const ScriptStep& step) {
  const Args& a = step.args;
  uint16_t menu = a.size() == 2 ? static_cast<uint16_t>(*ParseInteger(a[0])) : kAddOnMenu;
  // The line has to be noted before the call, because a dialog may open and be answered while
  // CallMenu is still running. The other calls below keep the same order.
  s.User().Entering(step.lineNumber);
  return s.CallMenu(menu, static_cast<int32_t>(*ParseInteger(a.back())));
}

std::string Initialize(Session& s, const ScriptStep& step) {
  s.User().Entering(step.lineNumber);
  return s.CallInitialize();
}

std::string Unload(Session& s, const ScriptStep& step) {
  s.User().Entering(step.lineNumber);
  return s.CallUnload();
}

std::string CheckService(const Args& a) { return NeedNumber(a[0], 0, UINT32_MAX, "KIND"); }

// The first argument is the kind, checked to fit 32 unsigned bits; everything after it is handed
// over as one text.
std::string Service(Session& s, const ScriptStep& step) {
  s.User().Entering(step.lineNumber);
  return s.CallService(static_cast<uint32_t>(*ParseInteger(step.args[0])), step.TextFrom(1));
}

std::string CheckOnOff(const Args& a) { return NeedOneOf(a[0], {"on", "off"}); }

// "on" switches the refusal on, not the service. It stays in force for later steps until a script
// says "off".
std::string RefuseEnable(Session& s, const ScriptStep& step) {
  bool refuse = step.args[0] == "on";
  s.Host().SetRefuseServiceEnable(refuse);
  s.Out() << "host: enabling the service is " << (refuse ? "refused" : "allowed") << " from now on\n";
  return "";
}

// ---- Expectations on the host's state ---------------------------------------------------------

std::string CheckMode(const Args& a) { return NeedNumber(a[0], 0, 2, "N"); }

std::string ExpectMode(Session& s, const ScriptStep& step) {
  auto mode = s.Mode();
  // Without a mode there is no number to compare, so this state fails whichever mode the script
  // expects.
  if (!mode) return "both items of menu 32500 carry the check mark";
  int want = static_cast<int>(*ParseInteger(step.args[0]));
  return *mode == want ? std::string() : Expected("mode", step.args[0], std::to_string(*mode));
}

std::string CheckMark(const Args& a) {
  if (a.size() == 3) {
    auto e = NeedNumber(a[0], 0, 65535, "MENUID");
    if (!e.empty()) return e;
  }
  // Item and state are counted from the end, as the menu number in front may be left out: with "3
  // on" the item is a[0], with "32500 3 on" it is a[1]. ExpectMark picks its arguments the same
  // way, and the two have to stay in step.
  auto e = NeedNumber(a[a.size() - 2], INT32_MIN, INT32_MAX, "ITEM");
  return e.empty() ? NeedOneOf(a.back(), {"on", "off"}) : e;
}

std::string ExpectMark(Session& s, const ScriptStep& step) {
  const Args& a = step.args;
  uint16_t menu = a.size() == 3 ? static_cast<uint16_t>(*ParseInteger(a[0])) : kAddOnMenu;
  int32_t item = static_cast<int32_t>(*ParseInteger(a[a.size() - 2]));
  // Only the check mark bit is looked at; other flags of the item do not affect the result.
  bool on = s.Host().ItemFlags(menu, item) & MV_MENU_FLAG_CHECKED;
  if ((on ? "on" : "off") == a.back()) return "";
  return Expected("check mark of menu " + std::to_string(menu) + " item " + std::to_string(item), a.back(),
                  on ? "on" : "off");
}

std::string CheckServiceState(const Args& a) { return NeedOneOf(a[0], {"on", "off", "unset"}); }

std::string ExpectService(Session& s, const ScriptStep& step) {
  // Held as a std::string so that the comparison is of the text and not of pointers.
  std::string found = EnabledText(s.Host().Service(kAddOnService));
  return found == step.args[0] ? std::string() : Expected("service state", step.args[0], found);
}

std::string CheckEntry(const Args& a) { return NeedResult(a[1]); }

std::string ExpectEntry(Session& s, const ScriptStep& step) {
  auto found = s.LastResult(step.args[0]);
  int32_t want = *ParseResult(step.args[1]);
  // An entry point that was never called has no result, and this is reported in its own words, so
  // that it is not mistaken for a wrong result.
  if (!found) return step.args[0] + " was not called";
  return *found == want ? std::string() : Expected(step.args[0] + " result", ResultText(want), ResultText(*found));
}

std::string CheckServiceResult(const Args& a) { return NeedResult(a[0]); }

std::string ExpectServiceResult(Session& s, const ScriptStep& step) {
  // Reads the same record as "expect entry HandleServiceCall"; only the wording of the messages
  // differs.
  auto found = s.LastResult("HandleServiceCall");
  int32_t want = *ParseResult(step.args[0]);
  if (!found) return "the service was not called";
  return *found == want ? std::string() : Expected("service result", ResultText(want), ResultText(*found));
}

std::string ExpectServiceText(Session& s, const ScriptStep& step) {
  // The result serves only as proof that a call took place. Without this test a text compared
  // before any call could seem to be the service's answer.
  if (!s.LastResult("HandleServiceCall")) return "the service was not called";
  std::string want = step.TextFrom(0);
  std::string found = Utf16ToUtf8(s.ServiceText());
  return found == want ? std::string() : Expected("service text", Quote(want), Quote(found));
}

std::string ExpectLibParts(Session& s, const ScriptStep& step) {
  auto n = std::to_string(s.Host().LibParts().size());
  // The expected number is parsed and printed again, so its value counts and not the way the
  // script spells it.
  return n == std::to_string(*ParseInteger(step.args[0])) ? std::string()
                                                          : Expected("library part count", step.args[0], n);
}

std::string CheckPresence(const Args& a) { return NeedOneOf(a[1], {"present", "absent"}); }

std::string ExpectLibPart(Session& s, const ScriptStep& step) {
  std::u16string name = Utf8ToUtf16(step.args[0]);
  bool present = false;
  // The names are compared exactly, in UTF-16. Several parts with the same name still count simply
  // as present.
  for (const auto& p : s.Host().LibParts()) present = present || p.name == name;
  std::string found = present ? "present" : "absent";
  return found == step.args[1] ? std::string() : Expected("library part " + Quote(step.args[0]), step.args[1], found);
}

std::string CheckPrefs(const Args& a) { return NeedOneOf(a[0], {"stored", "none"}); }

std::string ExpectPrefs(Session& s, const ScriptStep& step) {
  // Asks only whether a block is stored; what is in it is the matter of "expect prefs-text".
  std::string found = s.Host().Preferences() ? "stored" : "none";
  return found == step.args[0] ? std::string() : Expected("preferences", step.args[0], found);
}

// The add-on's block is opaque to the host; a text it holds is found as its
// UTF-16 units in either byte order. A script is written once for every
// system: on Windows a '/' of the text stands for the path separator '\'.
std::string ExpectPrefsText(Session& s, const ScriptStep& step) {
  std::u16string text = Utf8ToUtf16(step.TextFrom(0));
#if defined(_WIN32)
  // Only the text to search for is changed. The messages take it from the step again and so show
  // it as the script has it.
  for (char16_t& u : text) {
    if (u == u'/') u = u'\\';
  }
#endif
  // Each unit becomes two bytes, low byte first in one text and high byte first in the other: 'A',
  // 0x0041, gives 41 00 and 00 41. Both orders are tried, as nothing tells the host which one the
  // block uses.
  std::string little, big;
  for (char16_t u : text) {
    little += static_cast<char>(u & 0xFF);
    little += static_cast<char>(u >> 8);
    big += static_cast<char>(u >> 8);
    big += static_cast<char>(u & 0xFF);
  }
  const auto& prefs = s.Host().Preferences();
  if (!prefs) return Expected("preferences holding", Quote(step.TextFrom(0)), "none stored");
  // A std::string carries its length, so the zero bytes in the block and in the text do not cut
  // the search short. The match may begin at any byte, even or odd, since text in the block need
  // not be aligned.
  std::string bytes(prefs->bytes.begin(), prefs->bytes.end());
  bool found = bytes.find(little) != std::string::npos || bytes.find(big) != std::string::npos;
  return found ? std::string() : Expected("preferences holding", Quote(step.TextFrom(0)), "a block without it");
}

std::string ExpectLocationObjects(Session&, const ScriptStep& step) {
  // The count is asked of the class and not of the session's host, which is why the session is
  // left unnamed.
  auto n = std::to_string(HostServices::LiveLocationObjects());
  return n == std::to_string(*ParseInteger(step.args[0])) ? std::string()
                                                          : Expected("live host location objects", step.args[0], n);
}

constexpr CommandPlace kAnywhere = CommandPlace::Anywhere;

// Rows without a last entry take the default place of CommandRow; echo and help name theirs. The
// argument counts carry the optional forms: 1 to 2 for menu and 2 to 3 for "expect mark" are what
// lets their functions tell by the count alone whether a menu number was given.
const CommandRow kHostCommands[] = {
    {"echo", "echo TEXT", 0, kAnyArgs, nullptr, Echo, kAnywhere},
    {"help", "help", 0, 0, nullptr, Help, kAnywhere},
    {"menu", "menu [MENUID] ITEM", 1, 2, CheckMenu, Menu},
    {"initialize", "initialize", 0, 0, nullptr, Initialize},
    {"unload", "unload", 0, 0, nullptr, Unload},
    {"service", "service KIND TEXT", 1, kAnyArgs, CheckService, Service},
    {"refuse-enable", "refuse-enable on|off", 1, 1, CheckOnOff, RefuseEnable},
    {"expect mode", "expect mode 0|1|2", 1, 1, CheckMode, ExpectMode},
    {"expect mark", "expect mark [MENUID] ITEM on|off", 2, 3, CheckMark, ExpectMark},
    {"expect service", "expect service on|off|unset", 1, 1, CheckServiceState, ExpectService},
    {"expect entry", "expect entry NAME VALUE", 2, 2, CheckEntry, ExpectEntry},
    {"expect service-result", "expect service-result VALUE", 1, 1, CheckServiceResult, ExpectServiceResult},
    {"expect service-text", "expect service-text TEXT", 0, kAnyArgs, nullptr, ExpectServiceText},
    {"expect libparts", "expect libparts N", 1, 1, CheckN, ExpectLibParts},
    {"expect libpart", "expect libpart NAME present|absent", 2, 2, CheckPresence, ExpectLibPart},
    {"expect prefs", "expect prefs stored|none", 1, 1, CheckPrefs, ExpectPrefs},
    {"expect prefs-text", "expect prefs-text TEXT", 1, kAnyArgs, nullptr, ExpectPrefsText},
    {"expect location-objects", "expect location-objects N", 1, 1, CheckN, ExpectLocationObjects},
};

}  // namespace

std::vector<ScriptCommand> HostCommands() { return CommandsOf(kHostCommands); }

}  // namespace merivo::host
