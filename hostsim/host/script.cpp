// The session script: parsing and the host's own commands.
#include <merivo/result_codes.h>

#include <algorithm>

#include "session.h"

namespace merivo::host {
namespace {

using Args = std::vector<std::string>;

std::optional<int64_t> Number(const std::string& text, int64_t min, int64_t max) {
  auto v = ParseInteger(text);
  if (!v || *v < min || *v > max) return std::nullopt;
  return v;
}

std::string NeedNumber(const std::string& text, int64_t min, int64_t max, const char* what) {
  return Number(text, min, max) ? "" : std::string(what) + " must be a number from " + std::to_string(min) + " to " +
                                           std::to_string(max) + ", not '" + text + "'";
}

std::string NeedOneOf(const std::string& text, std::initializer_list<const char*> words) {
  std::string list;
  for (const char* w : words) {
    if (text == w) return "";
    list += (list.empty() ? "" : "|") + std::string(w);
  }
  return "expected " + list + ", not '" + text + "'";
}

std::string Expected(const std::string& what, const std::string& expected, const std::string& found) {
  return "expected " + what + " " + expected + ", found " + found;
}

const char* EnabledText(const ServiceState* s) {
  if (!s || s->enabled == ServiceEnabled::Unset) return "unset";
  return s->enabled == ServiceEnabled::On ? "on" : "off";
}

std::vector<ScriptCommand> HostCommands() {
  std::vector<ScriptCommand> c;
  constexpr std::size_t kAny = 1u << 20;

  c.push_back({"echo", "echo TEXT", 0, kAny, nullptr,
               [](Session& s, const ScriptStep& step) {
                 s.Out() << step.TextFrom(0) << '\n';
                 return std::string();
               },
               CommandPlace::Anywhere});
  c.push_back({"help", "help", 0, 0, nullptr,
               [](Session& s, const ScriptStep&) {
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
                 return std::string();
               },
               CommandPlace::Anywhere});
  c.push_back({"menu", "menu [MENUID] ITEM", 1, 2,
               [](const Args& a) {
                 if (a.size() == 2) {
                   auto e = NeedNumber(a[0], 0, 65535, "MENUID");
                   if (!e.empty()) return e;
                 }
                 return NeedNumber(a.back(), INT32_MIN, INT32_MAX, "ITEM");
               },
               [](Session& s, const ScriptStep& step) {
                 const Args& a = step.args;
                 uint16_t menu = a.size() == 2 ? static_cast<uint16_t>(*ParseInteger(a[0])) : kAddOnMenu;
                 return s.CallMenu(menu, static_cast<int32_t>(*ParseInteger(a.back())));
               }});
  c.push_back({"initialize", "initialize", 0, 0, nullptr,
               [](Session& s, const ScriptStep&) { return s.CallInitialize(); }});
  c.push_back({"unload", "unload", 0, 0, nullptr, [](Session& s, const ScriptStep&) { return s.CallUnload(); }});
  c.push_back({"service", "service KIND TEXT", 1, kAny,
               [](const Args& a) { return NeedNumber(a[0], 0, UINT32_MAX, "KIND"); },
               [](Session& s, const ScriptStep& step) {
                 return s.CallService(static_cast<uint32_t>(*ParseInteger(step.args[0])), step.TextFrom(1));
               }});
  c.push_back({"refuse-enable", "refuse-enable on|off", 1, 1,
               [](const Args& a) { return NeedOneOf(a[0], {"on", "off"}); },
               [](Session& s, const ScriptStep& step) {
                 s.Host().SetRefuseServiceEnable(step.args[0] == "on");
                 s.Out() << "host: enabling the service is " << (step.args[0] == "on" ? "refused" : "allowed")
                         << " from now on\n";
                 return std::string();
               }});

  c.push_back({"expect mode", "expect mode 0|1|2", 1, 1, [](const Args& a) { return NeedNumber(a[0], 0, 2, "N"); },
               [](Session& s, const ScriptStep& step) {
                 auto mode = s.Mode();
                 if (!mode) return std::string("both items of menu 32500 carry the check mark");
                 int want = static_cast<int>(*ParseInteger(step.args[0]));
                 return *mode == want ? std::string() : Expected("mode", step.args[0], std::to_string(*mode));
               }});
  c.push_back({"expect mark", "expect mark [MENUID] ITEM on|off", 2, 3,
               [](const Args& a) {
                 if (a.size() == 3) {
                   auto e = NeedNumber(a[0], 0, 65535, "MENUID");
                   if (!e.empty()) return e;
                 }
                 auto e = NeedNumber(a[a.size() - 2], INT32_MIN, INT32_MAX, "ITEM");
                 return e.empty() ? NeedOneOf(a.back(), {"on", "off"}) : e;
               },
               [](Session& s, const ScriptStep& step) {
                 const Args& a = step.args;
                 uint16_t menu = a.size() == 3 ? static_cast<uint16_t>(*ParseInteger(a[0])) : kAddOnMenu;
                 int32_t item = static_cast<int32_t>(*ParseInteger(a[a.size() - 2]));
                 bool on = s.Host().ItemFlags(menu, item) & MV_MENU_FLAG_CHECKED;
                 return (on ? "on" : "off") == a.back()
                            ? std::string()
                            : Expected("check mark of menu " + std::to_string(menu) + " item " + std::to_string(item),
                                       a.back(), on ? "on" : "off");
               }});
  c.push_back({"expect service", "expect service on|off|unset", 1, 1,
               [](const Args& a) { return NeedOneOf(a[0], {"on", "off", "unset"}); },
               [](Session& s, const ScriptStep& step) {
                 std::string found = EnabledText(s.Host().Service(kAddOnService));
                 return found == step.args[0] ? std::string() : Expected("service state", step.args[0], found);
               }});
  c.push_back({"expect entry", "expect entry NAME VALUE", 2, 2,
               [](const Args& a) {
                 return ParseResult(a[1]) ? std::string() : "VALUE must be a number or a result name, not '" + a[1] + "'";
               },
               [](Session& s, const ScriptStep& step) {
                 auto found = s.LastResult(step.args[0]);
                 int32_t want = *ParseResult(step.args[1]);
                 if (!found) return step.args[0] + " was not called";
                 return *found == want ? std::string()
                                       : Expected(step.args[0] + " result", ResultText(want), ResultText(*found));
               }});
  c.push_back({"expect service-result", "expect service-result VALUE", 1, 1,
               [](const Args& a) {
                 return ParseResult(a[0]) ? std::string() : "VALUE must be a number or a result name, not '" + a[0] + "'";
               },
               [](Session& s, const ScriptStep& step) {
                 auto found = s.LastResult("HandleServiceCall");
                 int32_t want = *ParseResult(step.args[0]);
                 if (!found) return std::string("the service was not called");
                 return *found == want ? std::string() : Expected("service result", ResultText(want), ResultText(*found));
               }});
  c.push_back({"expect service-text", "expect service-text TEXT", 0, kAny, nullptr,
               [](Session& s, const ScriptStep& step) {
                 if (!s.LastResult("HandleServiceCall")) return std::string("the service was not called");
                 std::string want = step.TextFrom(0);
                 std::string found = Utf16ToUtf8(s.ServiceText());
                 return found == want ? std::string() : Expected("service text", Quote(want), Quote(found));
               }});
  c.push_back({"expect libparts", "expect libparts N", 1, 1,
               [](const Args& a) { return NeedNumber(a[0], 0, INT32_MAX, "N"); },
               [](Session& s, const ScriptStep& step) {
                 auto n = std::to_string(s.Host().LibParts().size());
                 return n == std::to_string(*ParseInteger(step.args[0])) ? std::string()
                                                                         : Expected("library part count", step.args[0], n);
               }});
  c.push_back({"expect libpart", "expect libpart NAME present|absent", 2, 2,
               [](const Args& a) { return NeedOneOf(a[1], {"present", "absent"}); },
               [](Session& s, const ScriptStep& step) {
                 std::u16string name = Utf8ToUtf16(step.args[0]);
                 bool present = false;
                 for (const auto& p : s.Host().LibParts()) present = present || p.name == name;
                 std::string found = present ? "present" : "absent";
                 return found == step.args[1] ? std::string() : Expected("library part " + Quote(step.args[0]), step.args[1], found);
               }});
  c.push_back({"expect prefs", "expect prefs stored|none", 1, 1,
               [](const Args& a) { return NeedOneOf(a[0], {"stored", "none"}); },
               [](Session& s, const ScriptStep& step) {
                 std::string found = s.Host().Preferences() ? "stored" : "none";
                 return found == step.args[0] ? std::string() : Expected("preferences", step.args[0], found);
               }});
  // The add-on's block is opaque to the host; a text it holds is found as its
  // UTF-16 units in either byte order.
  c.push_back({"expect prefs-text", "expect prefs-text TEXT", 1, kAny, nullptr,
               [](Session& s, const ScriptStep& step) {
                 std::u16string text = Utf8ToUtf16(step.TextFrom(0));
                 std::string little, big;
                 for (char16_t u : text) {
                   little += static_cast<char>(u & 0xFF);
                   little += static_cast<char>(u >> 8);
                   big += static_cast<char>(u >> 8);
                   big += static_cast<char>(u & 0xFF);
                 }
                 const auto& prefs = s.Host().Preferences();
                 if (!prefs) return Expected("preferences holding", Quote(step.TextFrom(0)), "none stored");
                 std::string bytes(prefs->bytes.begin(), prefs->bytes.end());
                 bool found = bytes.find(little) != std::string::npos || bytes.find(big) != std::string::npos;
                 return found ? std::string() : Expected("preferences holding", Quote(step.TextFrom(0)), "a block without it");
               }});
  c.push_back({"expect location-objects", "expect location-objects N", 1, 1,
               [](const Args& a) { return NeedNumber(a[0], 0, INT32_MAX, "N"); },
               [](Session&, const ScriptStep& step) {
                 auto n = std::to_string(HostServices::LiveLocationObjects());
                 return n == std::to_string(*ParseInteger(step.args[0]))
                            ? std::string()
                            : Expected("live host location objects", step.args[0], n);
               }});
  return c;
}

}  // namespace

ScriptRunner::ScriptRunner() : commands_(HostCommands()) {}

void ScriptRunner::Add(ScriptCommand command) { commands_.push_back(std::move(command)); }

const ScriptCommand* ScriptRunner::Find(const Line& line, std::size_t* words) const {
  const auto& t = line.tokens;
  if (t.size() >= 2) {
    std::string two = t[0].value + " " + t[1].value;
    for (const auto& c : commands_) {
      if (c.name == two) {
        *words = 2;
        return &c;
      }
    }
  }
  for (const auto& c : commands_) {
    if (c.name == t[0].value) {
      *words = 1;
      return &c;
    }
  }
  return nullptr;
}

bool ScriptRunner::ParseLine(std::string_view text, int number, std::optional<ScriptStep>* out,
                             std::string* error) const {
  out->reset();
  std::string_view l = Trim(text);
  if (l.empty() || l[0] == '#') return true;
  auto fail = [&](const std::string& what) {
    *error = what;
    return false;
  };
  std::string why;
  auto line = Tokenize(l, &why);
  if (!line) return fail(why);
  std::size_t words = 0;
  const ScriptCommand* command = Find(*line, &words);
  if (!command) {
    const auto& t = line->tokens;
    bool group = std::any_of(commands_.begin(), commands_.end(),
                             [&](const ScriptCommand& c) { return c.name.rfind(t[0].value + " ", 0) == 0; });
    return fail("unknown command '" + (group && t.size() > 1 ? t[0].value + " " + t[1].value : t[0].value) + "'");
  }
  ScriptStep step;
  step.lineNumber = number;
  step.command = command;
  step.firstArg = words;
  for (std::size_t i = words; i < line->tokens.size(); ++i) step.args.push_back(line->tokens[i].value);
  if (step.args.size() < command->minArgs || step.args.size() > command->maxArgs) {
    return fail("usage: " + command->usage);
  }
  if (command->check) {
    std::string bad = command->check(step.args);
    if (!bad.empty()) return fail(bad + " (usage: " + command->usage + ")");
  }
  step.line = std::move(*line);
  *out = std::move(step);
  return true;
}

bool ScriptRunner::Parse(std::string_view text, std::vector<ScriptStep>* steps, std::string* error) const {
  steps->clear();
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view raw = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    ++number;
    std::optional<ScriptStep> step;
    std::string why;
    if (!ParseLine(raw, number, &step, &why)) {
      *error = "script line " + std::to_string(number) + ": " + why;
      return false;
    }
    if (step) steps->push_back(std::move(*step));
  }
  return true;
}

}  // namespace merivo::host
