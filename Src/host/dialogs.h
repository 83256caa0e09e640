// Typed calls of the platform's dialog manager and icon pop-up control.
// Dialogs, items, rows and columns are signed 16-bit numbers from 1.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/location.h"
#include "base/memory_blocks.h"
#include "boundary.h"
#include "merivo/dialog_api.h"
#include "base/uni_string.h"

namespace mv {

constexpr int16_t MsgIdle = MV_MSG_IDLE;
constexpr int16_t MsgInit = MV_MSG_INIT;
constexpr int16_t MsgClose = MV_MSG_CLOSE;
constexpr int16_t MsgClick = MV_MSG_CLICK;
constexpr int16_t MsgChange = MV_MSG_CHANGE;

using DialogCallback = MvDialogCallback;
using ListTabData = MvListTabData;
using ItemRect = MvRect;

int16_t ModalDialog(int16_t dialogId, MvResModule secondModule, DialogCallback callback, intptr_t userData);
void EnableMessage(int16_t dialog);
int16_t ResourceAlert(int16_t alertId);
// The alert with `param` in place of every "^1" of its text.
int16_t ResourceAlert(int16_t alertId, const UniString& param);

void EnableItem(int16_t dialog, int16_t item);
void DisableItem(int16_t dialog, int16_t item);
void HideItem(int16_t dialog, int16_t item);
void MoveItem(int16_t dialog, int16_t item, int16_t dx, int16_t dy);
void GrowItem(int16_t dialog, int16_t item, int16_t dx, int16_t dy);
ItemRect GetItemRect(int16_t dialog, int16_t item);

UniString GetItemText(int16_t dialog, int16_t item);
void SetItemText(int16_t dialog, int16_t item, const UniString& text);
double GetItemDouble(int16_t dialog, int16_t item);
void SetItemDouble(int16_t dialog, int16_t item, double value);
int32_t GetItemLong(int16_t dialog, int16_t item);
void SetItemLong(int16_t dialog, int16_t item, int32_t value);

int16_t ListInsertItem(int16_t dialog, int16_t list, int16_t row);
void ListDeleteItem(int16_t dialog, int16_t list, int16_t row);
void ListSelectItem(int16_t dialog, int16_t list, int16_t row);
int16_t ListGetSelected(int16_t dialog, int16_t list, int16_t from);
int16_t ListGetItemCount(int16_t dialog, int16_t list);
int16_t ListGetItemWidth(int16_t dialog, int16_t list);
void ListSetItemHeight(int16_t dialog, int16_t list, int16_t height);
void ListSetTabData(int16_t dialog, int16_t list, const std::vector<ListTabData>& tabs);
void ListSetTabItemText(int16_t dialog, int16_t list, int16_t row, int16_t column, const UniString& text);
UniString ListGetTabItemText(int16_t dialog, int16_t list, int16_t row, int16_t column);
void ListSetTabItemIcon(int16_t dialog, int16_t list, int16_t row, int16_t column, int32_t iconId);
void ListSetItemText(int16_t dialog, int16_t list, int16_t row, const UniString& text);
void ListSetItemStyle(int16_t dialog, int16_t list, int16_t row, int16_t style);
void ListSetItemOnTabField(int16_t dialog, int16_t list, int16_t column, int16_t item);

void PopupInsertItem(int16_t dialog, int16_t item, int16_t position);
void PopupSetItemText(int16_t dialog, int16_t item, int16_t position, const UniString& text);

struct FileTypeItem {
  UniString description;
  UniString extension;
  uint32_t macType = 0;
};
// The open-file dialog; true with `chosen` set when the user chose a file.
bool GetOpenFile(Location& chosen, const std::vector<FileTypeItem>& types, const Location& startFolder,
                 const UniString& title);

class FolderDialog {
 public:
  FolderDialog();
  ~FolderDialog();
  FolderDialog(const FolderDialog&) = delete;
  FolderDialog& operator=(const FolderDialog&) = delete;
  void SetFolder(const Location& folder);
  bool Invoke();
  Location GetFolder() const;

 private:
  MvFolderDialog* dialog_;
};

// An icon pop-up table: a header and entries, as the control reads them.
class IconPopupTable {
 public:
  // Room for `expected` entries and one spare, zero-filled; false when the
  // memory cannot be had.
  bool Allocate(size_t expected);
  // Grows or shrinks the room to `entries` entries (with the spare).
  bool Resize(size_t entries);
  // Room for `expected` entries and the spare in the memory already held (a
  // fill of a new table faults in all its pages again): the header and the
  // spare are cleared, entries below `expected` keep what an earlier fill
  // wrote, so the caller sets every one of them. As SetTextEntry and
  // SetIconEntry write every field of an entry and clear the rest of an
  // earlier text, the bytes are then those of a table allocated anew.
  bool Reuse(size_t expected);
  // Gives the memory back.
  void Release();
  MvIconPopupHeader& Header();
  MvIconPopupEntry& Entry(size_t index);  // from 0
  // Each writes every field of the entry.
  void SetTextEntry(size_t index, const UniString& text, uint32_t flags, uint32_t value);
  void SetIconEntry(size_t index, uint16_t iconId, uint32_t value);
  // Writes the entry's text only: its other fields stay as they are.
  void SetEntryText(size_t index, const UniString& text);
  // The table's bytes as the control takes them (none before Allocate).
  const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(block_.get()); }
  size_t Size() const { return size_; }
  std::span<const uint8_t> Bytes() const { return {Data(), size_}; }

 private:
  // Makes the table `bytes` long, keeping what it holds and setting the
  // bytes it gains to zero; false when memory runs out.
  bool SetSize(size_t bytes);

  // A table of many entries is large (3,488 bytes an entry): a large block
  // fills with one page fault per 2 MiB where the system offers huge pages.
  // Grown to at least twice its room at a time, never shrunk but by Release.
  ByteBlock block_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

constexpr size_t IconPopupTableBytes(size_t entries) {
  return MV_ICON_POPUP_HEADER_BYTES + MV_ICON_POPUP_ENTRY_BYTES * (entries + 1);
}

// Hands a table to the control; no table gives the control no entries.
void IconPopupSetData(int16_t dialog, int16_t item, const IconPopupTable* table);
// The control's current table (empty when it has none).
std::vector<uint8_t> IconPopupGetData(int16_t dialog, int16_t item);
// Entry `index` (from 0) of the control's current table; false when it has
// no such entry.
bool IconPopupGetEntry(int16_t dialog, int16_t item, size_t index, MvIconPopupEntry& entry);
void IconPopupSetType(int16_t dialog, int16_t item, int32_t type);
void IconPopupSetStyle(int16_t dialog, int16_t item, int32_t style);

}  // namespace mv
