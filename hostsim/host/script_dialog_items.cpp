// The assertions of the session script on one item of the innermost open
// dialog: its text, value, state and rectangle, a list's rows, cells and
// tabs, an icon pop-up's entries. One function an assertion; the table at
// the end names them.
#include <merivo/dialog_api.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "script_commands.h"

namespace merivo::host {
namespace {

using platform::DialogItemKind;
using platform::DialogItemState;

std::string RealText(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

// The item an assertion is about.
struct Found {
  int16_t dialog = 0;
  MvResModule module = MV_NO_RES_MODULE;
  DialogItemState item;
};

enum class Wanted { Item, List, IconPopup };

std::optional<Found> FindItem(const std::string& itemText, Wanted wanted, std::string* error) {
  auto dialog = platform::InnermostDialogId();
  if (!dialog) {
    *error = "no dialog is open";
    return std::nullopt;
  }
  auto view = platform::QueryDialog(*dialog);
  auto item = platform::QueryItem(*dialog, Int16(itemText));
  if (!view || !item) {
    *error = "dialog " + std::to_string(*dialog) + " has no item " + itemText;
    return std::nullopt;
  }
  const char* kind = wanted == Wanted::List ? "a list" : wanted == Wanted::IconPopup ? "an icon pop-up" : nullptr;
  DialogItemKind need = wanted == Wanted::List ? DialogItemKind::List : DialogItemKind::IconPopup;
  if (kind && item->kind != need) {
    *error = "item " + itemText + " of dialog " + std::to_string(*dialog) + " is not " + kind;
    return std::nullopt;
  }
  return Found{*dialog, view->module, std::move(*item)};
}

struct AssertionRow {
  const char* name;
  const char* usage;
  std::size_t minArgs;
  std::size_t maxArgs;
  std::string (*check)(const Args& args);  // the arguments after ITEM; null: none to check
  Wanted wanted;
  std::string (*what)(const Found& found, const ScriptStep& step);  // "" when it holds
};

std::string ExpectText(const Found& f, const ScriptStep& step) {
  std::string want = step.TextFrom(1);
  std::string found = Utf16ToUtf8(platform::ItemText(f.dialog, f.item.number));
  return found == want ? std::string() : Expected("text of item " + step.args[0], Quote(want), Quote(found));
}

std::string CheckLong(const Args& a) { return NeedNumber(a[1], INT32_MIN, INT32_MAX, "N"); }

std::string ExpectValue(const Found& f, const ScriptStep& step) {
  auto want = std::to_string(Number(step.args[1]));
  auto found = std::to_string(platform::ItemLong(f.dialog, f.item.number));
  return found == want ? std::string() : Expected("value of item " + step.args[0], want, found);
}

std::string CheckRealArg(const Args& a) { return NeedReal(a[1]); }

std::string ExpectReal(const Found& f, const ScriptStep& step) {
  double want = *ParseReal(step.args[1]);
  double found = platform::ItemDouble(f.dialog, f.item.number);
  double scale = std::max({1.0, std::fabs(want), std::fabs(found)});
  if (std::fabs(found - want) <= 1e-9 * scale) return "";
  return Expected("number of item " + step.args[0], RealText(want), RealText(found));
}

std::string State(bool holds, const ScriptStep& step, const char* word, const char* opposite) {
  return holds ? std::string() : Expected("item " + step.args[0], word, opposite);
}
std::string ExpectEnabled(const Found& f, const ScriptStep& step) {
  return State(f.item.enabled, step, "enabled", "disabled");
}
std::string ExpectDisabled(const Found& f, const ScriptStep& step) {
  return State(!f.item.enabled, step, "disabled", "enabled");
}
std::string ExpectShown(const Found& f, const ScriptStep& step) {
  return State(platform::ItemShown(f.dialog, f.item.number), step, "shown", "hidden");
}
std::string ExpectHidden(const Found& f, const ScriptStep& step) {
  return State(!platform::ItemShown(f.dialog, f.item.number), step, "hidden", "shown");
}

std::string CheckRect(const Args& a) {
  for (std::size_t i = 1; i < 5; ++i) {
    auto e = NeedNumber(a[i], INT16_MIN, INT16_MAX, "a side of the rectangle");
    if (!e.empty()) return e;
  }
  return "";
}

std::string ExpectRect(const Found& f, const ScriptStep& step) {
  const auto& r = f.item.rect;
  std::string found = std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
                      std::to_string(r.bottom);
  std::string want;
  for (std::size_t i = 1; i < 5; ++i) want += (i > 1 ? " " : "") + std::to_string(Number(step.args[i]));
  return found == want ? std::string() : Expected("rectangle of item " + step.args[0], want, found);
}

// ---- Lists ------------------------------------------------------------------------------------

std::string CheckCount(const Args& a) { return NeedNumber(a[1], 0, 32767, "N"); }

std::string ExpectRows(const Found& f, const ScriptStep& step) {
  auto want = std::to_string(Number(step.args[1]));
  auto found = std::to_string(f.item.list.Count());
  return found == want ? std::string() : Expected("rows of list " + step.args[0], want, found);
}

std::string CheckRowAndColumn(const Args& a) {
  auto e = NeedNumber(a[1], 1, 32767, "ROW");
  return e.empty() ? NeedNumber(a[2], 1, 32767, "COL") : e;
}

// The cell at ROW (argument 1) and COL (argument 2); null with *error when
// the list has no such row or column.
const platform::ListCell* CellAt(const Found& f, const ScriptStep& step, std::string* error) {
  static const platform::ListCell kEmpty;
  auto row = Number(step.args[1]);
  auto column = Number(step.args[2]);
  const auto& list = f.item.list;
  if (row > list.Count()) {
    *error = "list " + step.args[0] + " has " + std::to_string(list.Count()) + " rows, no row " + step.args[1];
    return nullptr;
  }
  if (column > list.ColumnCount()) {
    *error =
        "list " + step.args[0] + " has " + std::to_string(list.ColumnCount()) + " columns, no column " + step.args[2];
    return nullptr;
  }
  const auto& cells = list.rows[static_cast<std::size_t>(row) - 1].cells;
  return column <= static_cast<int64_t>(cells.size()) ? &cells[static_cast<std::size_t>(column) - 1] : &kEmpty;
}

std::string ExpectCell(const Found& f, const ScriptStep& step) {
  std::string error;
  const platform::ListCell* cell = CellAt(f, step, &error);
  if (!cell) return error;
  std::string want = step.TextFrom(3);
  std::string found = Utf16ToUtf8(cell->text);
  return found == want ? std::string()
                       : Expected("cell " + step.args[1] + "/" + step.args[2] + " of list " + step.args[0], Quote(want),
                                  Quote(found));
}

std::string CheckCellIcon(const Args& a) {
  auto e = CheckRowAndColumn(a);
  return e.empty() && a[3] != "none" ? NeedNumber(a[3], 0, INT32_MAX, "ICONID") : e;
}

std::string ExpectCellIcon(const Found& f, const ScriptStep& step) {
  std::string error;
  const platform::ListCell* cell = CellAt(f, step, &error);
  if (!cell) return error;
  std::string what = "icon of cell " + step.args[1] + "/" + step.args[2] + " of list " + step.args[0];
  std::string found = cell->hasIcon ? std::to_string(cell->icon.iconId) : "none";
  std::string want = step.args[3] == "none" ? "none" : std::to_string(Number(step.args[3]));
  if (found != want) return Expected(what, want, found);
  if (cell->hasIcon && cell->icon.module != f.module)
    return Expected(what, want + " of the dialog's resource module",
                    found + " of resource module " + std::to_string(cell->icon.module));
  return "";
}

std::string CheckSelected(const Args& a) { return NeedNumber(a[1], 0, 32767, "ROW"); }

std::string ExpectSelected(const Found& f, const ScriptStep& step) {
  auto want = std::to_string(Number(step.args[1]));
  auto found = std::to_string(f.item.list.SelectedRow());
  return found == want ? std::string() : Expected("selected row of list " + step.args[0], want, found);
}

// A tab column written BEGIN-END, e.g. 0-180 or -20-40.
std::optional<std::pair<int64_t, int64_t>> TabColumn(const std::string& text) {
  std::size_t dash = text.find('-', 1);
  if (dash == std::string::npos) return std::nullopt;
  auto begin = ParseInteger(text.substr(0, dash));
  auto end = ParseInteger(text.substr(dash + 1));
  if (!begin || !end || *begin < INT16_MIN || *begin > INT16_MAX || *end < INT16_MIN || *end > INT16_MAX)
    return std::nullopt;
  return std::pair{*begin, *end};
}

std::string CheckTabs(const Args& a) {
  for (std::size_t i = 1; i < a.size(); ++i) {
    if (!TabColumn(a[i])) return "a column is BEGIN-END, not '" + a[i] + "'";
  }
  return "";
}

std::string ExpectTabs(const Found& f, const ScriptStep& step) {
  std::string want, found;
  for (std::size_t i = 1; i < step.args.size(); ++i) {
    auto [begin, end] = *TabColumn(step.args[i]);
    want += (i > 1 ? " " : "") + std::to_string(begin) + "-" + std::to_string(end);
  }
  for (const MvListTabData& tab : f.item.list.tabs)
    found += (found.empty() ? "" : " ") + std::to_string(tab.begin) + "-" + std::to_string(tab.end);
  if (want.empty()) want = "(no tab data)";
  if (found.empty()) found = "(no tab data)";
  return found == want ? std::string() : Expected("tab columns of list " + step.args[0], want, found);
}

std::string CheckRowHeight(const Args& a) { return NeedNumber(a[1], 1, 32767, "N"); }

std::string ExpectRowHeight(const Found& f, const ScriptStep& step) {
  auto want = std::to_string(Number(step.args[1]));
  auto found = std::to_string(f.item.list.rowHeight);
  return found == want ? std::string() : Expected("row height of list " + step.args[0], want, found);
}

std::string CheckRowStyle(const Args& a) {
  auto e = NeedNumber(a[1], 1, 32767, "ROW");
  return e.empty() ? NeedNumber(a[2], INT16_MIN, INT16_MAX, "STYLE") : e;
}

std::string ExpectRowStyle(const Found& f, const ScriptStep& step) {
  auto row = Number(step.args[1]);
  const auto& list = f.item.list;
  if (row > list.Count())
    return "list " + step.args[0] + " has " + std::to_string(list.Count()) + " rows, no row " + step.args[1];
  auto want = std::to_string(Number(step.args[2]));
  auto found = std::to_string(list.rows[static_cast<std::size_t>(row) - 1].style);
  return found == want ? std::string()
                       : Expected("style of row " + step.args[1] + " of list " + step.args[0], want, found);
}

// ---- Icon pop-ups -------------------------------------------------------------------------------

struct FlagName {
  const char* word;
  uint32_t flags;
};
constexpr FlagName kFlagNames[] = {
    {"text", MV_ICON_POPUP_FLAGS_TEXT},
    {"greyed", MV_ICON_POPUP_FLAGS_GREYED},
    {"separator", MV_ICON_POPUP_FLAGS_SEPARATOR},
    {"icon", MV_ICON_POPUP_FLAGS_ICON},
};

std::optional<uint32_t> ParseFlags(const std::string& text) {
  for (const FlagName& f : kFlagNames) {
    if (text == f.word) return f.flags;
  }
  auto n = ParseInteger(text);
  if (!n || *n < 0 || *n > static_cast<int64_t>(UINT32_MAX)) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

std::string FlagsText(uint32_t flags) {
  for (const FlagName& f : kFlagNames) {
    if (flags == f.flags) return f.word;
  }
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", flags);
  return buffer;
}

std::string ExpectIconEntries(const Found& f, const ScriptStep& step) {
  auto want = std::to_string(Number(step.args[1]));
  auto found = std::to_string(f.item.iconPopup.entries.size());
  return found == want ? std::string() : Expected("entries of icon pop-up " + step.args[0], want, found);
}

std::string CheckIconEntry(const Args& a) {
  auto e = NeedNumber(a[1], 1, 32767, "POS");
  if (!e.empty()) return e;
  auto flags = ParseFlags(a[2]);
  if (!flags) return "FLAGS must be text, greyed, separator, icon or a number, not '" + a[2] + "'";
  e = NeedNumber(a[3], 0, UINT32_MAX, "VALUE");
  if (!e.empty() || a.size() < 5) return e;
  if (*flags == MV_ICON_POPUP_FLAGS_ICON) {
    return a.size() == 5 ? NeedNumber(a[4], 0, 65535, "ICONID") : "an icon entry takes one ICONID after VALUE";
  }
  return *flags == MV_ICON_POPUP_FLAGS_SEPARATOR ? "a separator takes nothing after VALUE" : "";
}

// An entry as the assertion writes it: "text 2 'Gamma'", "icon 32603 #32603".
std::string EntryText(uint32_t flags, uint32_t value, const std::string& last) {
  std::string text = FlagsText(flags) + " " + std::to_string(value);
  if (flags == MV_ICON_POPUP_FLAGS_ICON) return text + " #" + last;
  return flags == MV_ICON_POPUP_FLAGS_SEPARATOR ? text : text + " " + Quote(last);
}

std::string ExpectIconEntry(const Found& f, const ScriptStep& step) {
  const auto& entries = f.item.iconPopup.entries;
  auto position = Number(step.args[1]);
  if (position > static_cast<int64_t>(entries.size()))
    return "icon pop-up " + step.args[0] + " has " + std::to_string(entries.size()) + " entries, no entry " +
           step.args[1];
  const auto& entry = entries[static_cast<std::size_t>(position) - 1];
  uint32_t flags = *ParseFlags(step.args[2]);
  auto value = static_cast<uint32_t>(Number(step.args[3]));
  bool icon = flags == MV_ICON_POPUP_FLAGS_ICON;
  // An icon entry is compared by its icon id (given, or else its value).
  std::string wantLast =
      icon ? (step.args.size() > 4 ? std::to_string(Number(step.args[4])) : std::to_string(value)) : step.TextFrom(4);
  std::string foundLast = entry.IsIcon() ? std::to_string(entry.iconId) : Utf16ToUtf8(f.item.iconPopup.Text(entry));
  std::string want = EntryText(flags, value, wantLast);
  std::string found = EntryText(entry.flags, entry.value, foundLast);
  std::string what = "entry " + step.args[1] + " of icon pop-up " + step.args[0];
  if (found != want) return Expected(what, want, found);
  if (entry.IsIcon() && entry.module != f.module)
    return Expected(what, want + " of the dialog's resource module",
                    found + " of resource module " + std::to_string(entry.module));
  return "";
}

constexpr Wanted kItem = Wanted::Item;
constexpr Wanted kList = Wanted::List;
constexpr Wanted kIconPopup = Wanted::IconPopup;

const AssertionRow kAssertions[] = {
    {"expect text", "expect text ITEM TEXT", 2, kAnyArgs, nullptr, kItem, ExpectText},
    {"expect value", "expect value ITEM N", 2, 2, CheckLong, kItem, ExpectValue},
    {"expect real", "expect real ITEM X", 2, 2, CheckRealArg, kItem, ExpectReal},
    {"expect enabled", "expect enabled ITEM", 1, 1, nullptr, kItem, ExpectEnabled},
    {"expect disabled", "expect disabled ITEM", 1, 1, nullptr, kItem, ExpectDisabled},
    {"expect shown", "expect shown ITEM", 1, 1, nullptr, kItem, ExpectShown},
    {"expect hidden", "expect hidden ITEM", 1, 1, nullptr, kItem, ExpectHidden},
    {"expect rect", "expect rect ITEM LEFT TOP RIGHT BOTTOM", 5, 5, CheckRect, kItem, ExpectRect},
    {"expect rows", "expect rows LIST N", 2, 2, CheckCount, kList, ExpectRows},
    {"expect cell", "expect cell LIST ROW COL TEXT", 4, kAnyArgs, CheckRowAndColumn, kList, ExpectCell},
    {"expect cell-icon", "expect cell-icon LIST ROW COL ICONID|none", 4, 4, CheckCellIcon, kList, ExpectCellIcon},
    {"expect selected", "expect selected LIST ROW", 2, 2, CheckSelected, kList, ExpectSelected},
    {"expect tabs", "expect tabs LIST [BEGIN-END ...]", 1, kAnyArgs, CheckTabs, kList, ExpectTabs},
    {"expect row-height", "expect row-height LIST N", 2, 2, CheckRowHeight, kList, ExpectRowHeight},
    {"expect row-style", "expect row-style LIST ROW STYLE", 3, 3, CheckRowStyle, kList, ExpectRowStyle},
    {"expect icon-entries", "expect icon-entries ITEM N", 2, 2, CheckCount, kIconPopup, ExpectIconEntries},
    {"expect icon-entry", "expect icon-entry ITEM POS FLAGS VALUE [TEXT|ICONID]", 4, kAnyArgs, CheckIconEntry,
     kIconPopup, ExpectIconEntry},
};

ScriptCommand AssertionCommand(const AssertionRow& row) {
  ScriptCommand c = CommandOf(row, CommandPlace::InDialog);
  c.check = [check = row.check, wanted = row.wanted](const Args& a) {
    auto e = NeedNumber(a[0], 1, 32767, wanted == Wanted::List ? "LIST" : "ITEM");
    return e.empty() && check ? check(a) : e;
  };
  c.run = [wanted = row.wanted, what = row.what](Session&, const ScriptStep& step) {
    std::string error;
    auto found = FindItem(step.args[0], wanted, &error);
    return found ? what(*found, step) : error;
  };
  return c;
}

}  // namespace

std::vector<ScriptCommand> ItemAssertionCommands() {
  std::vector<ScriptCommand> c;
  for (const AssertionRow& row : kAssertions) c.push_back(AssertionCommand(row));
  return c;
}

}  // namespace merivo::host
