#include "dialogs.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "resources.h"

namespace mv {
namespace {

// Only reinterprets the pointer and copies nothing, so the string has to outlive the platform call
// that reads the result.
const MvChar16* C16(const UniString& s) { return reinterpret_cast<const MvChar16*>(s.ToCStr()); }

// `get` fills a buffer of the given capacity and answers the text's length in units. Short texts
// need one call and no heap block; longer ones are fetched a second time.
template <typename Get>
UniString ReadText(Get get) {
  MvChar16 small[256];
  int32_t length = get(small, 256);
  // Zero and negative answers both become an empty string, so a caller cannot tell an empty text
  // from a failed call.
  if (length <= 0) return UniString();
  // Strictly less than 256, as the terminator needs a unit too: a text of 255 units is taken from
  // `small`, while one of 256 goes to the second call with a buffer of 257.
  if (length < 256) return UniString(reinterpret_cast<const char16_t*>(small), static_cast<size_t>(length));
  std::vector<MvChar16> big(static_cast<size_t>(length) + 1);
  get(big.data(), static_cast<int32_t>(big.size()));
  return UniString(reinterpret_cast<const char16_t*>(big.data()), static_cast<size_t>(length));
}

}  // namespace

int16_t ModalDialog(int16_t dialogId, MvResModule secondModule, DialogCallback callback, intptr_t userData) {
  return MvDgModalDialog(ResourceModule(), dialogId, secondModule, callback, userData);
}
void EnableMessage(int16_t dialog) { MvDgEnableMessage(dialog, 0, 0, 0); }
int16_t ResourceAlert(int16_t alertId) { return MvDgResourceAlert(ResourceModule(), alertId); }
int16_t ResourceAlert(int16_t alertId, const UniString& param) {
  return MvDgResourceAlertParam(ResourceModule(), alertId, reinterpret_cast<const MvChar16*>(param.ToCStr()));
}

void EnableItem(int16_t dialog, int16_t item) { MvDgEnableItem(dialog, item); }
void DisableItem(int16_t dialog, int16_t item) { MvDgDisableItem(dialog, item); }
void HideItem(int16_t dialog, int16_t item) { MvDgHideItem(dialog, item); }
void MoveItem(int16_t dialog, int16_t item, int16_t dx, int16_t dy) { MvDgMoveItem(dialog, item, dx, dy); }
void GrowItem(int16_t dialog, int16_t item, int16_t dx, int16_t dy) { MvDgGrowItem(dialog, item, dx, dy); }
ItemRect GetItemRect(int16_t dialog, int16_t item) {
  ItemRect r{};
  MvDgGetItemRect(dialog, item, &r);
  return r;
}

UniString GetItemText(int16_t dialog, int16_t item) {
  return ReadText([&](MvChar16* out, int32_t cap) { return MvDgGetItemText(dialog, item, out, cap); });
}
void SetItemText(int16_t dialog, int16_t item, const UniString& text) { MvDgSetItemText(dialog, item, C16(text)); }
double GetItemDouble(int16_t dialog, int16_t item) { return MvDgGetItemDouble(dialog, item); }
void SetItemDouble(int16_t dialog, int16_t item, double value) { MvDgSetItemDouble(dialog, item, value); }
int32_t GetItemLong(int16_t dialog, int16_t item) { return MvDgGetItemLong(dialog, item); }
void SetItemLong(int16_t dialog, int16_t item, int32_t value) { MvDgSetItemLong(dialog, item, value); }

int16_t ListInsertItem(int16_t dialog, int16_t list, int16_t row) { return MvDgListInsertItem(dialog, list, row); }
void ListDeleteItem(int16_t dialog, int16_t list, int16_t row) { MvDgListDeleteItem(dialog, list, row); }
void ListSelectItem(int16_t dialog, int16_t list, int16_t row) { MvDgListSelectItem(dialog, list, row); }
int16_t ListGetSelected(int16_t dialog, int16_t list, int16_t from) { return MvDgListGetSelected(dialog, list, from); }
int16_t ListGetItemCount(int16_t dialog, int16_t list) { return MvDgListGetItemCount(dialog, list); }
int16_t ListGetItemWidth(int16_t dialog, int16_t list) { return MvDgListGetItemWidth(dialog, list); }
void ListSetItemHeight(int16_t dialog, int16_t list, int16_t height) { MvDgListSetItemHeight(dialog, list, height); }
void ListSetTabData(int16_t dialog, int16_t list, const std::vector<ListTabData>& tabs) {
  // The count travels as a signed 16-bit number, so the vector must hold no more than 32,767 tabs.
  MvDgListSetTabData(dialog, list, static_cast<int16_t>(tabs.size()), tabs.data());
}
void ListSetTabItemText(int16_t dialog, int16_t list, int16_t row, int16_t column, const UniString& text) {
  MvDgListSetTabItemText(dialog, list, row, column, C16(text));
}
UniString ListGetTabItemText(int16_t dialog, int16_t list, int16_t row, int16_t column) {
  return ReadText(
      [&](MvChar16* out, int32_t cap) { return MvDgListGetTabItemText(dialog, list, row, column, out, cap); });
}
void ListSetTabItemIcon(int16_t dialog, int16_t list, int16_t row, int16_t column, int32_t iconId) {
  // The icon is looked up in the add-on's own resource module, not in the second module a dialog
  // may have been opened with.
  MvDgListSetTabItemIcon(dialog, list, row, column, MvDgIcon(ResourceModule(), iconId));
}
void ListSetItemText(int16_t dialog, int16_t list, int16_t row, const UniString& text) {
  MvDgListSetItemText(dialog, list, row, C16(text));
}
void ListSetItemStyle(int16_t dialog, int16_t list, int16_t row, int16_t style) {
  MvDgListSetItemStyle(dialog, list, row, style);
}
void ListSetItemOnTabField(int16_t dialog, int16_t list, int16_t column, int16_t item) {
  MvDgListSetItemOnTabField(dialog, list, column, item);
}

void PopupInsertItem(int16_t dialog, int16_t item, int16_t position) { MvDgPopupInsertItem(dialog, item, position); }
void PopupSetItemText(int16_t dialog, int16_t item, int16_t position, const UniString& text) {
  MvDgPopupSetItemText(dialog, item, position, C16(text));
}

bool GetOpenFile(Location& chosen, const std::vector<FileTypeItem>& types, const Location& startFolder,
                 const UniString& title) {
  // The raw items borrow pointers from the strings in `types`. The loop therefore runs by
  // reference: with a copy per round the pointers would dangle before the dialog opens.
  std::vector<MvFileTypeItem> raw;
  for (const FileTypeItem& t : types) raw.push_back({C16(t.description), C16(t.extension), t.macType});
  std::vector<MvChar16> result(4096);
  // The temporary string of FullPath() lives until the end of this full expression, which covers
  // the whole call.
  if (!MvDgGetOpenFile(result.data(), static_cast<int32_t>(result.size()), static_cast<int16_t>(raw.size()),
                       raw.data(), C16(startFolder.FullPath()), C16(title), 0))
    return false;
  // `chosen` keeps its old value when the dialog answers false, but is overwritten here before the
  // check, so a false result from IsUsable() leaves the new location in it.
  chosen = Location(UniString(reinterpret_cast<const char16_t*>(result.data())));
  return chosen.IsUsable();
}

// Creation may give null. The other methods test for that, so such an object ignores SetFolder,
// answers false from Invoke and an empty Location from GetFolder.
FolderDialog::FolderDialog() : dialog_(MvDgFolderDialogCreate()) {}
// The object is the sole owner of the platform dialog, which is why the class cannot be copied:
// two owners would destroy it twice.
FolderDialog::~FolderDialog() {
  if (dialog_) MvDgFolderDialogDestroy(dialog_);
}
void FolderDialog::SetFolder(const Location& folder) {
  if (dialog_) MvDgFolderDialogSetFolder(dialog_, C16(folder.FullPath()));
}
bool FolderDialog::Invoke() { return dialog_ && MvDgFolderDialogInvoke(dialog_); }
Location FolderDialog::GetFolder() const {
  if (!dialog_) return Location();
  return Location(ReadText([&](MvChar16* out, int32_t cap) { return MvDgFolderDialogGetFolder(dialog_, out, cap); }));
}

bool IconPopupTable::SetSize(size_t bytes) {
  if (bytes > capacity_) {
    size_t room = std::max(bytes, capacity_ > SIZE_MAX / 2 ? SIZE_MAX : capacity_ * 2);
    ByteBlock larger = AllocateByteBlock(room);
    if (!larger) larger = AllocateByteBlock(room = bytes);
    if (!larger) return false;
    if (size_) std::memcpy(larger.get(), block_.get(), size_);
    block_ = std::move(larger);
    capacity_ = room;
  }
  if (bytes > size_) std::memset(block_.get() + size_, 0, bytes - size_);
  size_ = bytes;
  return true;
}

bool IconPopupTable::Allocate(size_t expected) {
  size_ = 0;
  if (SetSize(IconPopupTableBytes(expected))) return true;
  Release();
  return false;
}

bool IconPopupTable::Resize(size_t entries) { return SetSize(IconPopupTableBytes(entries)); }

bool IconPopupTable::Reuse(size_t expected) {
  if (!block_) return Allocate(expected);
  if (!Resize(expected)) return false;
  std::fill_n(block_.get(), MV_ICON_POPUP_HEADER_BYTES, char{0});
  std::fill_n(block_.get() + MV_ICON_POPUP_HEADER_BYTES + MV_ICON_POPUP_ENTRY_BYTES * expected,
              MV_ICON_POPUP_ENTRY_BYTES, char{0});
  return true;
}

void IconPopupTable::Release() {
  block_.reset();
  size_ = capacity_ = 0;
}

MvIconPopupHeader& IconPopupTable::Header() { return *reinterpret_cast<MvIconPopupHeader*>(block_.get()); }

MvIconPopupEntry& IconPopupTable::Entry(size_t index) {
  return *reinterpret_cast<MvIconPopupEntry*>(block_.get() + MV_ICON_POPUP_HEADER_BYTES +
                                              MV_ICON_POPUP_ENTRY_BYTES * index);
}

void IconPopupTable::SetEntryText(size_t index, const UniString& text) {
  MvIconPopupEntry& e = Entry(index);
  // The units where the text keeps them: an 8-bit slice's block widens a
  // chunk once, and every later fill copies from there. Where memory for
  // that is short, the slice is widened here, taking none of its own.
  char16_t copied[MV_ICON_POPUP_TEXT_UNITS];
  std::u16string_view units;
  if (!text.ViewInPlace(units))
    units = std::u16string_view(copied, text.CopyUnits(copied, MV_ICON_POPUP_TEXT_UNITS - 1));
  const size_t n = std::min<size_t>(units.size(), MV_ICON_POPUP_TEXT_UNITS - 1);
  // Units an earlier, longer text left behind become zero again.
  size_t old = n;
  while (old < MV_ICON_POPUP_TEXT_UNITS && e.text[old] != 0) ++old;
  std::copy_n(units.data(), n, e.text);
  std::fill(e.text + n, e.text + old, MvChar16{0});
}

void IconPopupTable::SetTextEntry(size_t index, const UniString& text, uint32_t flags, uint32_t value) {
  SetEntryText(index, text);
  MvIconPopupEntry& e = Entry(index);
  e.flags = flags;
  e.module = 0;
  e.iconId = 0;
  e.value = value;
}

void IconPopupTable::SetIconEntry(size_t index, uint16_t iconId, uint32_t value) {
  MvIconPopupEntry& e = Entry(index);
  // An icon entry carries no text, and clearing the whole array also keeps the zero tail that
  // SetTextEntry's scan depends on.
  std::fill(std::begin(e.text), std::end(e.text), MvChar16{0});
  e.flags = MV_ICON_POPUP_FLAGS_ICON;
  e.module = ResourceModule();
  e.iconId = iconId;
  e.value = value;
}

void IconPopupSetData(int16_t dialog, int16_t item, const IconPopupTable* table) {
  if (!table || table->Size() == 0) {
    MvDgIconPopupSetData(dialog, item, nullptr, 0, 0);
    return;
  }
  MvDgIconPopupSetData(dialog, item, table->Data(), 0, static_cast<uint32_t>(table->Size()));
}

// Asks twice: first with no buffer to learn the size, then with a buffer of that size. A nonzero
// answer from either call is a failure and gives an empty result, the same as no table.
std::vector<uint8_t> IconPopupGetData(int16_t dialog, int16_t item) {
  uint32_t size = 0;
  if (MvDgIconPopupGetData(dialog, item, nullptr, &size) != 0 || size == 0) return {};
  std::vector<uint8_t> bytes(size);
  if (MvDgIconPopupGetData(dialog, item, bytes.data(), &size) != 0) return {};
  // The second call may report a different size, so the vector follows what it says was delivered.
  bytes.resize(size);
  return bytes;
}

bool IconPopupGetEntry(int16_t dialog, int16_t item, size_t index, MvIconPopupEntry& entry) {
  const std::vector<uint8_t> table = IconPopupGetData(dialog, item);
  if (table.size() < MV_ICON_POPUP_HEADER_BYTES) return false;
  MvIconPopupHeader header;
  std::memcpy(&header, table.data(), sizeof header);
  const size_t at = MV_ICON_POPUP_HEADER_BYTES + MV_ICON_POPUP_ENTRY_BYTES * index;
  if (index >= header.entryCount || at + MV_ICON_POPUP_ENTRY_BYTES > table.size()) return false;
  std::memcpy(&entry, table.data() + at, sizeof entry);
  return true;
}

void IconPopupSetType(int16_t dialog, int16_t item, int32_t type) { MvDgIconPopupSetType(dialog, item, type); }
void IconPopupSetStyle(int16_t dialog, int16_t item, int32_t style) { MvDgIconPopupSetStyle(dialog, item, style); }

}  // namespace mv
