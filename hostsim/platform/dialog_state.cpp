#include "dialog_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <string_view>
#include <type_traits>

namespace merivo::platform {

// Without tabs a list still has one column, the one the renderer draws.
int16_t ListState::ColumnCount() const { return tabs.empty() ? 1 : static_cast<int16_t>(tabs.size()); }

int16_t ListState::SelectedRow() const { return selectedRow; }

std::vector<std::string> TakeRefusedCalls() { return dlg::TakeRefusedCalls(); }

}  // namespace merivo::platform

namespace merivo::platform::dlg {

namespace {

std::vector<std::string>& RefusedCalls() {
  static std::vector<std::string> calls;
  return calls;
}

}  // namespace

void NoteRefusedCall(std::string line) { RefusedCalls().push_back(std::move(line)); }

// Swapping with an empty vector clears the log, so a refused call is handed out once.
std::vector<std::string> TakeRefusedCalls() {
  std::vector<std::string> calls;
  calls.swap(RefusedCalls());
  return calls;
}

std::vector<std::unique_ptr<OpenDialog>>& Stack() {
  static std::vector<std::unique_ptr<OpenDialog>> stack;
  return stack;
}

OpenDialog* FindDialog(int16_t dialogId) {
  auto& stack = Stack();
  // Searching from the back finds the innermost dialog when the same id is open more than once.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    if ((*it)->view.id == dialogId) return it->get();
  }
  return nullptr;
}

// A null dialog is accepted, so the result of FindDialog can be passed on unchecked. Numbers start
// at 1; 0, negatives and numbers past the end give null. The pointer refers into the items vector
// and is lost if that vector reallocates.
DialogItemState* FindItem(OpenDialog* dialog, int16_t item) {
  if (!dialog || item < 1 || static_cast<std::size_t>(item) > dialog->view.items.size()) return nullptr;
  return &dialog->view.items[static_cast<std::size_t>(item) - 1];
}

DialogItemState* FindItem(int16_t dialogId, int16_t item) { return FindItem(FindDialog(dialogId), item); }

DialogItemState* FindItemOfKind(int16_t dialogId, int16_t item, DialogItemKind kind) {
  DialogItemState* state = FindItem(dialogId, item);
  return state && state->kind == kind ? state : nullptr;
}

std::unique_ptr<OpenDialog> MakeOpenDialog(int16_t dialogId, MvResModule module, const DialogResource& resource) {
  auto dialog = std::make_unique<OpenDialog>();
  dialog->view.id = dialogId;
  dialog->view.module = module;
  dialog->view.language = resource.language;
  const char16_t decimalMark = DecimalMarkOf(resource.language);
  dialog->view.title = resource.title;
  dialog->view.width = resource.width;
  dialog->view.height = resource.height;
  dialog->view.items.reserve(resource.items.size());
  for (const auto& res : resource.items) {
    DialogItemState item;
    item.number = static_cast<int16_t>(dialog->view.items.size() + 1);
    item.kind = res.kind;
    item.rect = res.rect;
    item.decimalMark = decimalMark;
    switch (res.kind) {
      case DialogItemKind::RealEdit:
        item.realValue = ParseReal(res.text).value_or(0.0);
        break;
      case DialogItemKind::IntegerEdit:
        item.longValue = ParseInteger(res.text).value_or(0);
        break;
      case DialogItemKind::Popup:
      case DialogItemKind::IconPopup:
      case DialogItemKind::List:
        break;
      default:
        item.text = res.text;
        break;
    }
    dialog->view.items.push_back(std::move(item));
  }
  return dialog;
}

// Saturates where a plain cast would wrap: 40000 becomes 32767, not -25536.
int16_t ClampToInt16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// ---- Numbers as text ----------------------------------------------------------

namespace {

// Prepares text for from_chars: trims blanks and tabs, and refuses the whole text on any non-ASCII
// character. An all-blank text gives an empty string, which both parsers refuse.
std::optional<std::string> Narrow(const std::u16string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
  while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  std::string out;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] >= 0x80) return std::nullopt;
    out.push_back(static_cast<char>(text[i]));
  }
  // from_chars takes a minus sign but no plus sign, so "+5" has to become "5".
  if (!out.empty() && out[0] == '+') out.erase(0, 1);
  return out;
}

// The number an edit field's whole text is, as std::from_chars reads it.
template <typename Number>
std::optional<Number> ParseNumber(const std::u16string& text) {
  auto narrow = Narrow(text);
  if (!narrow || narrow->empty()) return std::nullopt;
  Number value = 0;
  const char* first = narrow->data();
  const char* last = first + narrow->size();
  std::from_chars_result read;
  if constexpr (std::is_floating_point_v<Number>) {
    read = std::from_chars(first, last, value, std::chars_format::general);
  } else {
    read = std::from_chars(first, last, value);
  }
  if (read.ec != std::errc() || read.ptr != last) return std::nullopt;
  return value;
}

int32_t RoundToInt32(double value) {
  // Only NaN differs from itself. It must leave here, as clamping would not bring it into range.
  if (!(value == value)) return 0;
  double r = std::round(value);
  // Clamping comes before the cast because converting an out-of-range double to int32_t is
  // undefined. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3.
  r = std::clamp(r, static_cast<double>(std::numeric_limits<int32_t>::min()),
                 static_cast<double>(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(r);
}

}  // namespace

char16_t DecimalMarkOf(std::string_view language) {
  // The primary language, and the region after '-' or '_' ("de-CH").
  const std::size_t cut = language.find_first_of("-_");
  std::string primary(language.substr(0, cut));
  std::string region(cut == std::string_view::npos ? std::string_view() : language.substr(cut + 1));
  for (char& c : primary) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (char& c : region) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  static constexpr std::string_view kComma[] = {"de", "fr", "it", "es", "nl", "pt"};
  if (std::find(std::begin(kComma), std::end(kComma), primary) == std::end(kComma)) return u'.';
  // Switzerland and Liechtenstein write a point in German and Italian.
  if ((primary == "de" || primary == "it") && (region == "CH" || region == "LI")) return u'.';
  return u',';
}

std::u16string FormatReal(double value, char16_t decimalMark) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return u"0";
  std::u16string text(buffer, end);
  std::replace(text.begin(), text.end(), u'.', decimalMark);
  return text;
}

std::optional<double> ParseReal(const std::u16string& text) {
  std::u16string read = text;
  const auto commas = std::count(read.begin(), read.end(), u',');
  const auto points = std::count(read.begin(), read.end(), u'.');
  if (commas + points > 1) return std::nullopt;
  std::replace(read.begin(), read.end(), u',', u'.');
  std::optional<double> value = ParseNumber<double>(read);
  if (value && !std::isfinite(*value)) return std::nullopt;
  return value;
}

std::optional<int32_t> ParseInteger(const std::u16string& text) { return ParseNumber<int32_t>(text); }

// ---- Item values ------------------------------------------------------------------

std::u16string GetText(const DialogItemState& item) {
  switch (item.kind) {
    case DialogItemKind::RealEdit:
      return FormatReal(item.realValue, item.decimalMark);
    case DialogItemKind::IntegerEdit: {
      std::string digits = std::to_string(item.longValue);
      return std::u16string(digits.begin(), digits.end());
    }
    case DialogItemKind::Popup:
      if (item.popup.selected >= 1 && static_cast<std::size_t>(item.popup.selected) <= item.popup.entries.size())
        return item.popup.entries[static_cast<std::size_t>(item.popup.selected) - 1];
      return {};
    case DialogItemKind::IconPopup:
      if (item.iconPopup.selected >= 1 &&
          static_cast<std::size_t>(item.iconPopup.selected) <= item.iconPopup.entries.size())
        return std::u16string(item.iconPopup.Text(static_cast<std::size_t>(item.iconPopup.selected) - 1));
      return {};
    case DialogItemKind::List:
      return {};
    default:
      return item.text;
  }
}

// On false the item keeps its old value, since parsing is finished before anything is stored.
bool SetText(DialogItemState& item, const std::u16string& text) {
  switch (item.kind) {
    case DialogItemKind::RealEdit: {
      auto value = ParseReal(text);
      if (!value) return false;
      item.realValue = *value;
      return true;
    }
    case DialogItemKind::IntegerEdit: {
      auto value = ParseInteger(text);
      if (!value) return false;
      item.longValue = *value;
      return true;
    }
    case DialogItemKind::Popup:
    case DialogItemKind::IconPopup:
    case DialogItemKind::List:
      return false;
    default:
      item.text = text;
      return true;
  }
}

// A pop-up answers the position of its selection, an icon pop-up the value stored in the selected
// entry. SetLong takes the same meanings.
int32_t GetLong(const DialogItemState& item) {
  switch (item.kind) {
    case DialogItemKind::Popup:
      return item.popup.selected;
    case DialogItemKind::CheckBox:
    case DialogItemKind::Radio:
    case DialogItemKind::IntegerEdit:
      return item.longValue;
    case DialogItemKind::RealEdit:
      return RoundToInt32(item.realValue);
    case DialogItemKind::IconPopup: {
      const auto& popup = item.iconPopup;
      if (popup.selected >= 1 && static_cast<std::size_t>(popup.selected) <= popup.entries.size())
        return static_cast<int32_t>(popup.entries[static_cast<std::size_t>(popup.selected) - 1].value);
      return 0;
    }
    default:
      return 0;
  }
}

bool SetLong(OpenDialog& dialog, DialogItemState& item, int32_t value) {
  switch (item.kind) {
    case DialogItemKind::Popup:
      if (value < 1 || static_cast<std::size_t>(value) > item.popup.entries.size()) return false;
      item.popup.selected = value;
      return true;
    case DialogItemKind::CheckBox:
      item.longValue = value != 0 ? 1 : 0;
      return true;
    case DialogItemKind::Radio:
      // With radio buttons at items 4 to 6, setting item 5 starts at index 4, widens to 3 through
      // 5 and clears all three. Setting 0 touches only this button, so a group may end up with
      // none on.
      if (value != 0) {
        // Radio buttons with consecutive numbers form one group.
        auto& items = dialog.view.items;
        std::size_t index = static_cast<std::size_t>(item.number) - 1;
        std::size_t first = index;
        while (first > 0 && items[first - 1].kind == DialogItemKind::Radio) --first;
        std::size_t last = index;
        while (last + 1 < items.size() && items[last + 1].kind == DialogItemKind::Radio) ++last;
        for (std::size_t i = first; i <= last; ++i) items[i].longValue = 0;
      }
      // Must come after the loop, which clears this item along with its group.
      item.longValue = value != 0 ? 1 : 0;
      return true;
    case DialogItemKind::IntegerEdit:
      item.longValue = value;
      return true;
    case DialogItemKind::RealEdit:
      item.realValue = value;
      return true;
    case DialogItemKind::IconPopup:
      // The cast keeps the bits, so a negative value matches the entry that GetLong reports as
      // that number.
      return SelectIconPopupValue(item.iconPopup, static_cast<uint32_t>(value));
    default:
      return false;
  }
}

double GetDouble(const DialogItemState& item) {
  switch (item.kind) {
    case DialogItemKind::RealEdit:
      return item.realValue;
    case DialogItemKind::IntegerEdit:
      return item.longValue;
    default:
      return 0.0;
  }
}

bool SetDouble(DialogItemState& item, double value) {
  // NaN and infinities are refused for every kind, so a real field set here stays finite, as with
  // ParseReal.
  if (!std::isfinite(value)) return false;
  switch (item.kind) {
    case DialogItemKind::RealEdit:
      item.realValue = value;
      return true;
    case DialogItemKind::IntegerEdit:
      item.longValue = RoundToInt32(value);
      return true;
    default:
      return false;
  }
}

// ---- The label of a field ---------------------------------------------------------

namespace {

// Farthest a label may stand left of its field, and above it.
constexpr int32_t kLabelGapLeft = 160;
constexpr int32_t kLabelGapAbove = 40;
// How far a label may reach into its field's rectangle.
constexpr int32_t kLabelSlack = 4;

std::u16string LabelText(std::u16string text) {
  while (!text.empty() && (text.back() == u':' || text.back() == u' ')) text.pop_back();
  return text;
}

bool IsText(const DialogItemState& item) {
  return item.kind == DialogItemKind::StaticText || item.kind == DialogItemKind::Label;
}

int32_t Overlap(int32_t begin1, int32_t end1, int32_t begin2, int32_t end2) {
  return std::min(end1, end2) - std::max(begin1, begin2);
}

}  // namespace

std::u16string FieldLabel(const OpenDialog& dialog, const DialogItemState& item) {
  const ResourceRect& field = item.rect;
  // An editor over a list's column has the column's heading above the list.
  int32_t top = field.top;
  if (item.placedOverList >= 1 && static_cast<std::size_t>(item.placedOverList) <= dialog.view.items.size())
    top = dialog.view.items[static_cast<std::size_t>(item.placedOverList) - 1].rect.top;
  const DialogItemState* left = nullptr;
  const DialogItemState* above = nullptr;
  for (const DialogItemState& text : dialog.view.items) {
    if (&text == &item || !IsText(text) || text.hidden || LabelText(text.text).empty()) continue;
    const ResourceRect& r = text.rect;
    if (Overlap(r.top, r.bottom, field.top, field.bottom) > 0 && r.right <= field.left + kLabelSlack &&
        field.left - r.right <= kLabelGapLeft && (!left || r.right > left->rect.right))
      left = &text;
    if (Overlap(r.left, r.right, field.left, field.right) > 0 && r.bottom <= top + kLabelSlack &&
        top - r.bottom <= kLabelGapAbove && (!above || r.bottom > above->rect.bottom))
      above = &text;
  }
  if (left) return LabelText(left->text);
  if (above) return LabelText(above->text);
  switch (item.kind) {
    case DialogItemKind::Button:
    case DialogItemKind::CheckBox:
    case DialogItemKind::Radio:
      return LabelText(item.text);
    default:
      return {};
  }
}

// ---- Lists --------------------------------------------------------------------------

int RowIndex(const ListState& list, int16_t row) {
  // With three rows, -1 and 3 both give index 2, while 0 and 4 give -1.
  if (row == -1) return list.rows.empty() ? -1 : static_cast<int>(list.rows.size()) - 1;
  if (row < 1 || static_cast<std::size_t>(row) > list.rows.size()) return -1;
  return row - 1;
}

bool SelectRow(OpenDialog& dialog, DialogItemState& listItem, int16_t row) {
  ListState& list = listItem.list;
  int index = -1;
  if (row != 0) {
    index = RowIndex(list, row);
    if (index < 0) return false;
  }
  // At most one row is selected, the one selectedRow names.
  if (list.selectedRow != 0) list.rows[static_cast<std::size_t>(list.selectedRow) - 1].selected = false;
  if (index >= 0) list.rows[static_cast<std::size_t>(index)].selected = true;
  list.selectedRow = static_cast<int16_t>(index + 1);
  PlaceEditors(dialog, listItem);
  return true;
}

void PlaceEditors(OpenDialog& dialog, const DialogItemState& listItem) {
  const ListState& list = listItem.list;
  int16_t selected = list.SelectedRow();
  // Without a selection there is no row to move to; the items stay where they are, and Shown hides
  // those marked as placed over this list.
  if (selected == 0) return;
  for (const ListEditor& editor : list.editors) {
    DialogItemState* item = FindItem(&dialog, editor.item);
    if (!item) continue;
    // A column without a tab entry starts at the list's left edge.
    int32_t begin = 0;
    if (editor.column >= 1 && static_cast<std::size_t>(editor.column) <= list.tabs.size())
      begin = list.tabs[static_cast<std::size_t>(editor.column) - 1].begin;
    int32_t left = listItem.rect.left + begin;
    // With the list's top at 40, a row height of 12 and row 3 selected, the top is 40 + 2 * 12 =
    // 64.
    int32_t top = listItem.rect.top + (selected - 1) * static_cast<int32_t>(list.rowHeight);
    // Width and height are taken before the edges are overwritten, so the item keeps its size
    // unless clamping cuts it.
    int32_t width = item->rect.right - item->rect.left;
    int32_t height = item->rect.bottom - item->rect.top;
    item->rect.left = ClampToInt16(left);
    item->rect.top = ClampToInt16(top);
    item->rect.right = ClampToInt16(left + width);
    item->rect.bottom = ClampToInt16(top + height);
  }
}

void RowInserted(ListState& list, std::size_t index) {
  if (list.selectedRow != 0 && static_cast<std::size_t>(list.selectedRow) > index) ++list.selectedRow;
}

void RowDeleted(ListState& list, std::size_t index) {
  const std::size_t row = index + 1;
  if (list.selectedRow == 0 || static_cast<std::size_t>(list.selectedRow) < row) return;
  list.selectedRow = static_cast<std::size_t>(list.selectedRow) == row ? 0 : static_cast<int16_t>(list.selectedRow - 1);
}

bool Shown(const OpenDialog& dialog, const DialogItemState& item) {
  if (item.hidden) return false;
  // 0 means the item is not placed over a list; otherwise the field is the list's item number, and
  // the item shows only while that list has a selected row.
  if (item.placedOverList == 0) return true;
  std::size_t index = static_cast<std::size_t>(item.placedOverList) - 1;
  if (index >= dialog.view.items.size()) return false;
  return dialog.view.items[index].list.SelectedRow() != 0;
}

}  // namespace merivo::platform::dlg
