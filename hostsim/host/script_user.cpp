// The dialog commands of the session and the user that plays them.
#include "script_user.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace merivo::host {
namespace fs = std::filesystem;
using platform::DialogEvent;

namespace {

using Args = std::vector<std::string>;

std::optional<double> ParseReal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string RealText(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

std::string NeedInt(const std::string& text, int64_t min, int64_t max, const char* what) {
  auto v = ParseInteger(text);
  if (v && *v >= min && *v <= max) return "";
  return std::string(what) + " must be a number from " + std::to_string(min) + " to " + std::to_string(max) +
         ", not '" + text + "'";
}

int16_t Int16(const std::string& text) { return static_cast<int16_t>(*ParseInteger(text)); }

std::string Expected(const std::string& what, const std::string& expected, const std::string& found) {
  return "expected " + what + " " + expected + ", found " + found;
}

// The innermost open dialog and one of its items, for the assertions.
struct Target {
  int16_t dialog = 0;
  platform::DialogItemState item;
};

std::optional<Target> FindTarget(const std::string& itemText, std::string* error) {
  auto dialog = platform::InnermostDialogId();
  if (!dialog) {
    *error = "no dialog is open";
    return std::nullopt;
  }
  int16_t number = Int16(itemText);
  auto item = platform::QueryItem(*dialog, number);
  if (!item) {
    *error = "dialog " + std::to_string(*dialog) + " has no item " + itemText;
    return std::nullopt;
  }
  return Target{*dialog, *item};
}

std::optional<Target> FindList(const std::string& itemText, std::string* error) {
  auto target = FindTarget(itemText, error);
  if (target && target->item.kind != platform::DialogItemKind::List) {
    *error = "item " + itemText + " of dialog " + std::to_string(target->dialog) + " is not a list";
    return std::nullopt;
  }
  return target;
}

// An assertion on one item: `what` answers the failure or "".
ScriptCommand ItemAssertion(const std::string& name, const std::string& usage, std::size_t args,
                            std::function<std::string(const Args&)> check,
                            std::function<std::string(const Target&, const ScriptStep&)> what) {
  ScriptCommand c;
  c.name = name;
  c.usage = usage;
  c.minArgs = args;
  c.maxArgs = args;
  c.check = [check](const Args& a) {
    auto e = NeedInt(a[0], 1, 32767, "ITEM");
    return e.empty() && check ? check(a) : e;
  };
  c.run = [what](Session&, const ScriptStep& step) {
    std::string error;
    auto target = FindTarget(step.args[0], &error);
    return target ? what(*target, step) : error;
  };
  c.place = CommandPlace::InDialog;
  return c;
}

ScriptCommand ListAssertion(const std::string& name, const std::string& usage, std::size_t minArgs,
                            std::size_t maxArgs, std::function<std::string(const Args&)> check,
                            std::function<std::string(const Target&, const ScriptStep&)> what) {
  ScriptCommand c = ItemAssertion(name, usage, minArgs, std::move(check), nullptr);
  c.maxArgs = maxArgs;
  c.run = [what](Session&, const ScriptStep& step) {
    std::string error;
    auto target = FindList(step.args[0], &error);
    return target ? what(*target, step) : error;
  };
  return c;
}

ScriptCommand Event(const std::string& name, const std::string& usage, std::size_t minArgs, std::size_t maxArgs,
                    std::function<std::string(const Args&)> check,
                    std::function<DialogEvent(const ScriptStep&)> make) {
  ScriptCommand c;
  c.name = name;
  c.usage = usage;
  c.minArgs = minArgs;
  c.maxArgs = maxArgs;
  c.check = std::move(check);
  c.place = CommandPlace::InDialog;
  c.event = [make](Session&, const ScriptStep& step) { return make(step); };
  return c;
}

ScriptCommand Anywhere(const std::string& name, const std::string& usage, std::size_t minArgs, std::size_t maxArgs,
                       std::function<std::string(const Args&)> check,
                       std::function<std::string(Session&, const ScriptStep&)> run) {
  ScriptCommand c;
  c.name = name;
  c.usage = usage;
  c.minArgs = minArgs;
  c.maxArgs = maxArgs;
  c.check = std::move(check);
  c.run = std::move(run);
  c.place = CommandPlace::Anywhere;
  return c;
}

std::string CheckItemAndRow(const Args& a) {
  auto e = NeedInt(a[0], 1, 32767, "LIST");
  return e.empty() ? NeedInt(a[1], -1, 32767, "ROW") : e;
}

std::string PathOrCancel(const Args& a) { return a[0].empty() ? "PATH must not be empty" : ""; }

std::string ButtonList(const platform::AlertRequest& alert) {
  std::string list;
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    list += (i ? ", " : "") + std::to_string(i + 1) + " " + Quote(Utf16ToUtf8(alert.buttons[i]));
  }
  return list;
}

std::string Button(const platform::AlertRequest& alert, int16_t button) {
  std::string text = std::to_string(button);
  if (button >= 1 && static_cast<std::size_t>(button) <= alert.buttons.size())
    text += " " + Quote(Utf16ToUtf8(alert.buttons[static_cast<std::size_t>(button) - 1]));
  return text;
}

}  // namespace

std::vector<ScriptCommand> DialogCommands() {
  std::vector<ScriptCommand> c;
  constexpr std::size_t kAny = 1u << 20;
  auto item = [](const Args& a) { return NeedInt(a[0], 1, 32767, "ITEM"); };

  // ---- The user's events -------------------------------------------------------------
  c.push_back(Event("click", "click ITEM", 1, 1, item,
                    [](const ScriptStep& s) { return DialogEvent::Click(Int16(s.args[0])); }));
  c.push_back(Event("click-row", "click-row LIST ROW", 2, 2, CheckItemAndRow, [](const ScriptStep& s) {
    return DialogEvent::ClickRow(Int16(s.args[0]), Int16(s.args[1]));
  }));
  c.push_back(Event("select", "select LIST ROW", 2, 2, CheckItemAndRow, [](const ScriptStep& s) {
    return DialogEvent::SelectRow(Int16(s.args[0]), Int16(s.args[1]));
  }));
  c.push_back(Event("set-text", "set-text ITEM TEXT", 1, kAny, item, [](const ScriptStep& s) {
    return DialogEvent::SetText(Int16(s.args[0]), Utf8ToUtf16(s.TextFrom(1)));
  }));
  c.push_back(Event(
      "set-value", "set-value ITEM N", 2, 2,
      [item](const Args& a) {
        auto e = item(a);
        return e.empty() ? NeedInt(a[1], INT32_MIN, INT32_MAX, "N") : e;
      },
      [](const ScriptStep& s) {
        return DialogEvent::SetLong(Int16(s.args[0]), static_cast<int32_t>(*ParseInteger(s.args[1])));
      }));
  c.push_back(Event(
      "set-real", "set-real ITEM X", 2, 2,
      [item](const Args& a) {
        auto e = item(a);
        if (!e.empty()) return e;
        return ParseReal(a[1]) ? std::string() : "X must be a finite number, not '" + a[1] + "'";
      },
      [](const ScriptStep& s) { return DialogEvent::SetDouble(Int16(s.args[0]), *ParseReal(s.args[1])); }));
  c.push_back(Event("close", "close", 0, 0, nullptr, [](const ScriptStep&) { return DialogEvent::CloseBox(); }));

  // ---- Answers for the dialogs to come, and the rendering ------------------------------
  c.push_back(Anywhere(
      "answer-alert", "answer-alert N", 1, 1, [](const Args& a) { return NeedInt(a[0], 1, 32767, "N"); },
      [](Session& s, const ScriptStep& step) {
        s.User().QueueAlert(step.lineNumber, Int16(step.args[0]));
        return std::string();
      }));
  c.push_back(Anywhere("answer-file", "answer-file PATH|cancel", 1, 1, PathOrCancel,
                       [](Session& s, const ScriptStep& step) {
                         const std::string& a = step.args[0];
                         s.User().QueueFile(step.lineNumber,
                                            a == "cancel" ? std::nullopt : std::optional<std::string>(a));
                         return std::string();
                       }));
  c.push_back(Anywhere("answer-folder", "answer-folder PATH|cancel", 1, 1, PathOrCancel,
                       [](Session& s, const ScriptStep& step) {
                         const std::string& a = step.args[0];
                         s.User().QueueFolder(step.lineNumber,
                                              a == "cancel" ? std::nullopt : std::optional<std::string>(a));
                         return std::string();
                       }));
  c.push_back(Anywhere("show", "show", 0, 0, nullptr, [](Session& s, const ScriptStep&) {
    s.Out() << platform::RenderDialog();
    return std::string();
  }));

  // ---- Assertions on the open dialog ----------------------------------------------------
  c.push_back(Anywhere(
      "expect dialog", "expect dialog ID|none", 1, 1,
      [](const Args& a) { return a[0] == "none" ? std::string() : NeedInt(a[0], 1, 32767, "ID"); },
      [](Session&, const ScriptStep& step) {
        auto open = platform::InnermostDialogId();
        std::string found = open ? std::to_string(*open) : "none";
        std::string want = step.args[0] == "none" ? "none" : std::to_string(*ParseInteger(step.args[0]));
        return found == want ? std::string() : Expected("open dialog", want, found);
      }));
  c.push_back(ItemAssertion("expect text", "expect text ITEM TEXT", 2, nullptr,
                            [](const Target& t, const ScriptStep& step) {
                              std::string want = step.TextFrom(1);
                              std::string found = Utf16ToUtf8(platform::ItemText(t.dialog, t.item.number));
                              return found == want ? std::string()
                                                   : Expected("text of item " + step.args[0], Quote(want), Quote(found));
                            }));
  c.back().maxArgs = kAny;
  c.push_back(ItemAssertion(
      "expect value", "expect value ITEM N", 2,
      [](const Args& a) { return NeedInt(a[1], INT32_MIN, INT32_MAX, "N"); },
      [](const Target& t, const ScriptStep& step) {
        auto want = std::to_string(*ParseInteger(step.args[1]));
        auto found = std::to_string(platform::ItemLong(t.dialog, t.item.number));
        return found == want ? std::string() : Expected("value of item " + step.args[0], want, found);
      }));
  c.push_back(ItemAssertion(
      "expect real", "expect real ITEM X", 2,
      [](const Args& a) { return ParseReal(a[1]) ? std::string() : "X must be a finite number, not '" + a[1] + "'"; },
      [](const Target& t, const ScriptStep& step) {
        double want = *ParseReal(step.args[1]);
        double found = platform::ItemDouble(t.dialog, t.item.number);
        double scale = std::max({1.0, std::fabs(want), std::fabs(found)});
        return std::fabs(found - want) <= 1e-9 * scale
                   ? std::string()
                   : Expected("number of item " + step.args[0], RealText(want), RealText(found));
      }));
  struct StateCase {
    const char* word;
    bool (*holds)(const Target&);
    const char* opposite;
  };
  static const StateCase kStates[] = {
      {"enabled", [](const Target& t) { return t.item.enabled; }, "disabled"},
      {"disabled", [](const Target& t) { return !t.item.enabled; }, "enabled"},
      {"shown", [](const Target& t) { return platform::ItemShown(t.dialog, t.item.number); }, "hidden"},
      {"hidden", [](const Target& t) { return !platform::ItemShown(t.dialog, t.item.number); }, "shown"},
  };
  for (const StateCase& state : kStates) {
    std::string word = state.word;
    c.push_back(ItemAssertion("expect " + word, "expect " + word + " ITEM", 1, nullptr,
                              [state](const Target& t, const ScriptStep& step) {
                                return state.holds(t) ? std::string()
                                                      : Expected("item " + step.args[0], state.word, state.opposite);
                              }));
  }
  c.push_back(ListAssertion(
      "expect rows", "expect rows LIST N", 2, 2, [](const Args& a) { return NeedInt(a[1], 0, 32767, "N"); },
      [](const Target& t, const ScriptStep& step) {
        auto want = std::to_string(*ParseInteger(step.args[1]));
        auto found = std::to_string(t.item.list.Count());
        return found == want ? std::string() : Expected("rows of list " + step.args[0], want, found);
      }));
  c.push_back(ListAssertion(
      "expect cell", "expect cell LIST ROW COL TEXT", 4, kAny,
      [](const Args& a) {
        auto e = NeedInt(a[1], 1, 32767, "ROW");
        return e.empty() ? NeedInt(a[2], 1, 32767, "COL") : e;
      },
      [](const Target& t, const ScriptStep& step) {
        auto row = *ParseInteger(step.args[1]);
        auto column = *ParseInteger(step.args[2]);
        const auto& rows = t.item.list.rows;
        if (row > static_cast<int64_t>(rows.size()))
          return "list " + step.args[0] + " has " + std::to_string(rows.size()) + " rows, no row " + step.args[1];
        if (column > t.item.list.ColumnCount())
          return "list " + step.args[0] + " has " + std::to_string(t.item.list.ColumnCount()) + " columns, no column " +
                 step.args[2];
        const auto& cells = rows[static_cast<std::size_t>(row) - 1].cells;
        std::string found =
            column <= static_cast<int64_t>(cells.size()) ? Utf16ToUtf8(cells[static_cast<std::size_t>(column) - 1].text) : "";
        std::string want = step.TextFrom(3);
        return found == want ? std::string()
                             : Expected("cell " + step.args[1] + "/" + step.args[2] + " of list " + step.args[0],
                                        Quote(want), Quote(found));
      }));
  c.push_back(ListAssertion(
      "expect selected", "expect selected LIST ROW", 2, 2, [](const Args& a) { return NeedInt(a[1], 0, 32767, "ROW"); },
      [](const Target& t, const ScriptStep& step) {
        auto want = std::to_string(*ParseInteger(step.args[1]));
        auto found = std::to_string(t.item.list.SelectedRow());
        return found == want ? std::string() : Expected("selected row of list " + step.args[0], want, found);
      }));
  ScriptCommand status;
  status.name = "expect status";
  status.usage = "expect status TEXT";
  status.minArgs = 0;
  status.maxArgs = kAny;
  status.place = CommandPlace::InDialog;
  status.run = [](Session&, const ScriptStep& step) {
    auto dialog = platform::InnermostDialogId();
    if (!dialog) return std::string("no dialog is open");
    auto line = platform::StatusLine(*dialog);
    if (!line) return "dialog " + std::to_string(*dialog) + " has no status line (item 3 is not a static text)";
    std::string want = step.TextFrom(0);
    std::string found = Utf16ToUtf8(*line);
    return found == want ? std::string() : Expected("status line", Quote(want), Quote(found));
  };
  c.push_back(std::move(status));
  return c;
}

// ---- The user ----------------------------------------------------------------------------

std::optional<DialogEvent> ScriptUser::NextEvent(int16_t dialogId) {
  while (auto step = session_.NextStep()) {
    if (auto event = session_.Perform(*step, dialogId)) {
      line_ = step->lineNumber;
      return event;
    }
  }
  auto cancel = platform::QueryItem(dialogId, 2);
  std::ostream& out = session_.Out();
  out << "dialog " << dialogId << ": " << (session_.Stopped() ? "the session stopped" : "end of input") << ", ";
  if (cancel && cancel->kind == platform::DialogItemKind::Button && cancel->enabled)
    out << "the dialog manager clicks item 2 " << Quote(Utf16ToUtf8(cancel->text)) << '\n';
  else
    out << "the dialog manager closes it with 2\n";
  return std::nullopt;
}

int16_t ScriptUser::AnswerAlert(const platform::AlertRequest& alert) {
  std::ostream& out = session_.Out();
  out << "alert " << alert.alertId << ' ' << Quote(Utf16ToUtf8(alert.text)) << " [" << ButtonList(alert) << "]: ";
  const auto last = static_cast<int16_t>(alert.buttons.size());
  if (!alerts_.empty() && !session_.Stopped()) {
    Answer answer = alerts_.front();
    alerts_.pop_front();
    line_ = answer.lineNumber;
    out << "answered " << Button(alert, answer.button) << " (" << session_.Source().LineName(answer.lineNumber)
        << ")\n";
    return answer.button;
  }
  if (auto typed = session_.Source().Ask("button (empty: the last)> ", &line_)) {
    auto number = ParseInteger(std::string(Trim(*typed)));
    if (number && *number >= INT16_MIN && *number <= INT16_MAX) {
      out << "answered " << Button(alert, static_cast<int16_t>(*number)) << '\n';
      return static_cast<int16_t>(*number);
    }
  }
  out << "no answer given, the last button " << Button(alert, last) << '\n';
  return last;
}

fs::path ScriptUser::Resolve(const std::string& typed) const {
  fs::path path(Utf8ToUtf16(typed));
  if (path.is_relative()) path = session_.Host().ProjectFolder() / path;
  return path.lexically_normal();
}

namespace {

std::optional<std::u16string> Answered(std::ostream& out, const std::optional<fs::path>& path,
                                       const std::string& where) {
  if (!path) {
    out << "cancelled" << where << '\n';
    return std::nullopt;
  }
  out << "answered " << Quote(Utf16ToUtf8(path->u16string())) << where << '\n';
  return path->u16string();
}

}  // namespace

std::optional<std::u16string> ScriptUser::AnswerPath(std::deque<Answer>& queue, const char* prompt) {
  std::ostream& out = session_.Out();
  if (!queue.empty() && !session_.Stopped()) {
    Answer answer = queue.front();
    queue.pop_front();
    line_ = answer.lineNumber;
    return Answered(out, answer.path ? std::optional<fs::path>(Resolve(*answer.path)) : std::nullopt,
                    " (" + session_.Source().LineName(answer.lineNumber) + ")");
  }
  if (auto typed = session_.Source().Ask(prompt, &line_)) {
    std::string text(Trim(*typed));
    if (!text.empty()) return Answered(out, Resolve(text), "");
  }
  out << "no answer given, ";
  return Answered(out, std::nullopt, "");
}

std::optional<std::u16string> ScriptUser::AnswerOpenFile(const platform::OpenFileRequest& request) {
  std::ostream& out = session_.Out();
  out << "open-file dialog " << Quote(Utf16ToUtf8(request.title)) << " (types";
  for (const auto& type : request.types) out << ' ' << Utf16ToUtf8(type.extension);
  out << "): ";
  return AnswerPath(files_, "file (empty: cancel)> ");
}

std::optional<std::u16string> ScriptUser::AnswerFolder(const std::u16string& presetFolder) {
  std::ostream& out = session_.Out();
  out << "folder dialog (preset " << Quote(Utf16ToUtf8(presetFolder)) << "): ";
  return AnswerPath(folders_, "folder (empty: cancel)> ");
}

void ScriptUser::Rejected(const std::string& reason) { session_.Fail(line_, "rejected: " + reason); }

void ScriptUser::QueueAlert(int lineNumber, int16_t button) { alerts_.push_back({lineNumber, button, std::nullopt}); }

void ScriptUser::QueueFile(int lineNumber, std::optional<std::string> path) {
  files_.push_back({lineNumber, 0, std::move(path)});
}

void ScriptUser::QueueFolder(int lineNumber, std::optional<std::string> path) {
  folders_.push_back({lineNumber, 0, std::move(path)});
}

}  // namespace merivo::host
