// Text rendering of an open dialog for a terminal.
//
//   == Dialog 32503: List-Data Set ==
//    1 button   "OK"
//    3 popup    2 of 3 "DIN 276"
//                  1 "Own set"
//                * 2 "DIN 276"
//   12 list     2 rows, 2 columns, row 1 selected
//                  row | column 1                         |c2|
//                >   1 | Wall A                           |  |
//
// Lists show one character per kColumnUnits dialog units of each column's
// width (from the tab data), at least one; longer cells end in "~".
#include <merivo/resource_manager.h>

#include <sstream>

#include "dialog_state.h"
#include "dialog_user.h"
#include "text_codec.h"

namespace merivo::platform {

namespace {

// Draws an open dialog as text, item by item in the order of the view. Render writes the title,
// RenderItem the number, kind and state of each item, and lists and icon pop-ups go through a
// renderer of their own into a separate buffer, so that the state can be added to their first
// line. The `entries` flag runs through all of them: without it, pop-up entries, placed editors
// and an empty status line are left out, while list rows are still drawn. Column widths are
// counted in code points, not in UTF-16 units or bytes.
constexpr int kColumnUnits = 6;
constexpr const char* kIndent = "               ";

std::string Quoted(std::u16string_view text) {
  std::string out = "\"";
  for (char ch : Utf16ToUtf8(text)) {
    // Quotes and backslashes are escaped and a line feed becomes \n, so a text stays on one line
    // and its end is plain to see.
    if (ch == '"' || ch == '\\') out.push_back('\\');
    if (ch == '\n') {
      out += "\\n";
      continue;
    }
    out.push_back(ch);
  }
  return out + "\"";
}

std::string KindName(DialogItemKind kind) {
  for (const auto& entry : rsrc::kDialogItemKindNames) {
    if (entry.kind == kind) return std::string(entry.name);
  }
  return "item";
}

std::u16string Glyph(MvResModule module, int32_t iconId) {
  MvChar16 buffer[64];
  int32_t n = MvRsrcGetIconGlyph(module, iconId, buffer, 64);
  // Without a glyph the icon's number is shown, as in "[#128]"; that text is plain ASCII, so it
  // can be widened character by character.
  if (n < 0) {
    std::string fallback = "[#" + std::to_string(iconId) + "]";
    return std::u16string(fallback.begin(), fallback.end());
  }
  std::u16string glyph;
  // At most 63 units are read, even if the count answered is larger than the buffer; the last
  // place is left for the terminator.
  for (int32_t i = 0; i < n && i < 63; ++i) glyph.push_back(static_cast<char16_t>(buffer[i]));
  return glyph;
}

// Characters as a terminal counts them (code points).
std::size_t Width(const std::u16string& text) {
  std::size_t n = 0;
  for (char16_t c : text) {
    // Low surrogates are skipped, so the pair D83D DE00 counts as one character.
    if (c < 0xDC00 || c >= 0xE000) ++n;
  }
  return n;
}

// Cuts or pads to exactly `width` characters. "Wall A" in 4 has 6, keeps 3 and gives "Wal~"; "ab"
// in 4 gets two spaces. The width must be at least 1, or width - 1 would wrap around; RenderList
// sees to that.
std::string Fit(const std::u16string& text, std::size_t width) {
  std::size_t total = Width(text);
  std::size_t keep = total <= width ? total : width - 1;
  std::u16string out;
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool starts = text[i] < 0xDC00 || text[i] >= 0xE000;
    // Stops only where a new character starts, so the second half of a surrogate pair is still
    // copied and no pair is split.
    if (starts && used == keep) break;
    if (starts) ++used;
    out.push_back(text[i]);
  }
  std::string result = Utf16ToUtf8(out);
  if (total > width) {
    result.push_back('~');
    ++used;
  }
  result.append(width - used, ' ');
  return result;
}

std::u16string CellText(const ListCell& cell) {
  std::u16string text;
  if (cell.hasIcon) text = Glyph(cell.icon.module, cell.icon.iconId);
  if (!cell.text.empty()) {
    if (!text.empty()) text.push_back(u' ');
    text += cell.text;
  }
  return text;
}

// entries: the editors placed over the columns listed under the rows.
void RenderList(std::ostringstream& out, const DialogItemState& item, bool entries) {
  const ListState& list = item.list;
  std::vector<std::size_t> widths;
  if (list.tabs.empty()) {
    // A list without tab data is drawn as one column, as wide as the list less its scroll bar.
    int usable = item.rect.right - item.rect.left - dlg::kScrollBarWidth;
    widths.push_back(static_cast<std::size_t>(std::max(1, usable / kColumnUnits)));
  } else {
    // Whole characters only: a tab from 0 to 100 gives 100 / 6 = 16, and one narrower than 6 units
    // still gets 1.
    for (const MvListTabData& tab : list.tabs)
      widths.push_back(static_cast<std::size_t>(std::max(1, (tab.end - tab.begin) / kColumnUnits)));
  }
  out << list.rows.size() << (list.rows.size() == 1 ? " row, " : " rows, ") << widths.size()
      << (widths.size() == 1 ? " column" : " columns");
  if (int16_t selected = list.SelectedRow()) out << ", row " << selected << " selected";
  out << '\n';

  out << kIndent << "  row |";
  for (std::size_t c = 0; c < widths.size(); ++c) {
    std::string name = std::to_string(c + 1);
    // "column " and one digit take 8 characters. Column 10 at width 8 needs 9 and is cut by Fit to
    // "column ~".
    std::u16string heading(widths[c] >= 8 ? u"column " : u"c");
    heading += std::u16string(name.begin(), name.end());
    out << Fit(heading, widths[c]) << '|';
  }
  out << '\n';
  for (std::size_t r = 0; r < list.rows.size(); ++r) {
    const ListRow& row = list.rows[r];
    std::string number = std::to_string(r + 1);
    out << kIndent << (row.selected ? '>' : ' ') << std::string(number.size() < 4 ? 4 - number.size() : 0, ' ')
        << number << (row.style & 0x20 ? '*' : ' ') << '|';
    // Follows the columns, not the cells: a short row is filled with blanks so that the bars line
    // up, and cells beyond the last column are not drawn.
    for (std::size_t c = 0; c < widths.size(); ++c) {
      std::u16string text = c < row.cells.size() ? CellText(row.cells[c]) : std::u16string();
      out << Fit(text, widths[c]) << '|';
    }
    out << '\n';
  }
  if (entries && !list.editors.empty()) {
    out << kIndent << "editors:";
    for (const ListEditor& editor : list.editors) out << " column " << editor.column << " = item " << editor.item << ';';
    out << '\n';
  }
}

// entries: the entries listed under the line.
void RenderIconPopup(std::ostringstream& out, const DialogItemState& item, bool entries) {
  const IconPopupState& popup = item.iconPopup;
  out << "value " << dlg::GetLong(item);
  // The selection counts from 1, with lower values for none, hence the test before the index is
  // reduced by one.
  if (popup.selected >= 1) {
    const auto& entry = popup.entries[static_cast<std::size_t>(popup.selected) - 1];
    out << ' ' << (entry.IsIcon() ? Utf16ToUtf8(Glyph(entry.module, entry.iconId)) : Quoted(popup.Text(entry)));
  }
  out << " (" << popup.entries.size() << (popup.entries.size() == 1 ? " entry" : " entries");
  if (popup.type) out << ", type " << popup.type;
  if (popup.style) out << ", style " << popup.style;
  out << ")\n";
  for (std::size_t i = 0; entries && i < popup.entries.size(); ++i) {
    const auto& entry = popup.entries[i];
    // The mark goes by position, and separators count as positions too; the number printed after
    // it is the entry's value, which may differ.
    out << kIndent << (static_cast<int32_t>(i + 1) == popup.selected ? "* " : "  ");
    if (entry.IsSeparator()) {
      out << "--------\n";
      continue;
    }
    out << entry.value << ' ';
    if (entry.IsIcon()) {
      out << Utf16ToUtf8(Glyph(entry.module, entry.iconId));
    } else {
      out << Quoted(popup.Text(entry));
    }
    if (entry.IsGreyed()) out << " (greyed)";
    out << '\n';
  }
}

// An item drawn on several lines, its state at the end of the first.
void RenderWithState(std::ostringstream& out, const std::ostringstream& body, const std::string& state) {
  // Splits the body at its first line feed and puts the state before it. The body must contain
  // one, as substr would throw on npos; both renderers used here end their first line with it.
  std::string text = body.str();
  std::size_t firstLine = text.find('\n');
  out << text.substr(0, firstLine) << state << text.substr(firstLine);
}

void RenderItem(std::ostringstream& out, const dlg::OpenDialog& dialog, const DialogItemState& item, bool entries) {
  std::string number = std::to_string(item.number);
  std::string kind = KindName(item.kind);
  out << std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') << number << ' ' << kind
      << std::string(kind.size() < 10 ? 10 - kind.size() : 1, ' ');
  // The remarks add up, so an item can be shown as disabled, hidden and placed over a list at
  // once.
  std::string state;
  if (!item.enabled) state += " (disabled)";
  if (!dlg::Shown(dialog, item)) state += " (hidden)";
  if (item.placedOverList)
    state += " (over list " + std::to_string(item.placedOverList) + " column " + std::to_string(item.placedOverColumn) + ")";

  switch (item.kind) {
    case DialogItemKind::CheckBox:
      out << (item.longValue ? "[x] " : "[ ] ") << Quoted(item.text) << state << '\n';
      return;
    case DialogItemKind::Radio:
      out << (item.longValue ? "(*) " : "( ) ") << Quoted(item.text) << state << '\n';
      return;
    case DialogItemKind::RealEdit:
    case DialogItemKind::IntegerEdit:
      // Number fields show the text GetText makes for them, without quotes, which sets them apart
      // from plain text fields.
      out << Utf16ToUtf8(dlg::GetText(item)) << state << '\n';
      return;
    case DialogItemKind::Popup: {
      const PopupState& popup = item.popup;
      out << popup.selected << " of " << popup.entries.size() << ' ' << Quoted(dlg::GetText(item)) << state << '\n';
      for (std::size_t i = 0; entries && i < popup.entries.size(); ++i) {
        out << kIndent << (static_cast<int32_t>(i + 1) == popup.selected ? "* " : "  ") << i + 1 << ' '
            << Quoted(popup.entries[i]) << '\n';
      }
      return;
    }
    case DialogItemKind::IconPopup: {
      std::ostringstream body;
      RenderIconPopup(body, item, entries);
      RenderWithState(out, body, state);
      return;
    }
    case DialogItemKind::List: {
      std::ostringstream body;
      RenderList(body, item, entries);
      RenderWithState(out, body, state);
      return;
    }
    // The kinds left over, such as buttons, static texts and plain edit fields, show their text in
    // quotes.
    default:
      out << Quoted(item.text) << state << '\n';
      return;
  }
}

std::string Render(int16_t dialogId, bool entries) {
  const dlg::OpenDialog* dialog = dlg::FindDialog(dialogId);
  // A dialog that is not open gives an empty string; the overload without an id gives a sentence
  // instead when none is open.
  if (!dialog) return {};
  std::ostringstream out;
  out << "== Dialog " << dialog->view.id << ": " << Utf16ToUtf8(dialog->view.title) << " ==\n";
  for (const DialogItemState& item : dialog->view.items) RenderItem(out, *dialog, item, entries);
  auto status = StatusLine(dialogId);
  // The full rendering prints an existing status line even when empty; the short one prints it
  // only when it has text.
  if (status && (entries || !status->empty())) out << "status: " << Utf16ToUtf8(*status) << '\n';
  return out.str();
}

}  // namespace

std::string RenderDialog(int16_t dialogId) { return Render(dialogId, true); }

std::string RenderDialogWithoutEntries(int16_t dialogId) { return Render(dialogId, false); }

std::string RenderDialog() {
  auto id = InnermostDialogId();
  if (!id) return "(no dialog open)\n";
  return RenderDialog(*id);
}

}  // namespace merivo::platform
