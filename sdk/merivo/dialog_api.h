/* The dialog manager and icon pop-up control of the platform library.
 *
 * Dialogs are modal and come from the dialog resources of a module. Dialogs are
 * named by their resource id while they are open; items, list rows and list
 * columns are numbered from 1 as signed 16-bit values. All calls are made on
 * the user-interface thread, from inside a dialog callback or around
 * MvDgModalDialog. A call naming a dialog that is not open, an item that does
 * not exist or a row out of range does nothing and answers 0 / false / an
 * empty text. */
#ifndef MERIVO_SDK_DIALOG_MANAGER_H
#define MERIVO_SDK_DIALOG_MANAGER_H

#include "platform_api.h"
#include "records.h"
#include "resource_manager.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Callback messages. */
#define MV_MSG_IDLE 0
#define MV_MSG_INIT 1
#define MV_MSG_CLOSE 3
#define MV_MSG_CLICK 4
#define MV_MSG_CHANGE 6

/* Called with (message, dialog, item, user data). A non-zero answer to
 * MV_MSG_IDLE or MV_MSG_CLICK closes the dialog with that value. */
typedef int16_t (*MvDialogCallback)(int16_t message, int16_t dialog, int16_t item, intptr_t userData);

typedef struct MvRect {
  int16_t left, top, right, bottom;
} MvRect;

/* One column of a list: begin and end in pixels of the list's width. 10 bytes. */
typedef struct MvListTabData {
  int16_t begin;
  int16_t end;
  uint16_t justification;
  uint16_t truncation;  /* MV_LIST_TRUNCATE_* */
  uint8_t hasSeparator;
  uint8_t disabled;
} MvListTabData;
MV_STATIC_ASSERT(sizeof(MvListTabData) == 10, "tab data is 10 bytes");

/* How a cell's text too long for its column is cut. */
#define MV_LIST_TRUNCATE_END 0x1000u    /* its end gives way to "..." */
#define MV_LIST_TRUNCATE_MIDDLE 0x2000u /* its middle gives way to "...": both ends stay readable */

/* A file type offered by the open-file dialog. */
typedef struct MvFileTypeItem {
  const MvChar16* description;
  const MvChar16* extension;   /* without the dot, "*" for all */
  uint32_t macType;            /* four-character code */
} MvFileTypeItem;

/* An icon of a module, for list cells. */
typedef struct MvIcon {
  MvResModule module;
  int32_t iconId;
  int32_t reserved;
} MvIcon;

/* Runs the dialog `dialogId` of `module` (second module: a further resource
 * source, -1 for none). Sends MV_MSG_INIT, then MV_MSG_IDLE at least once, then
 * the user's events, MV_MSG_CLOSE at closing. Answers the closing item; 1 = OK. */
MV_PLATFORM_API int16_t MvDgModalDialog(MvResModule module, int16_t dialogId, MvResModule secondModule,
    MvDialogCallback callback, intptr_t userData);
/* Asks for idle messages; called once at MV_MSG_INIT. */
MV_PLATFORM_API void MvDgEnableMessage(int16_t dialog, int32_t a, int32_t b, int32_t c);
/* Shows alert `alertId`; answers the button pressed, 1 = first (go ahead). */
MV_PLATFORM_API int16_t MvDgResourceAlert(MvResModule module, int16_t alertId);
/* Shows alert `alertId` as MvDgResourceAlert does, its text with `param`
 * (zero-terminated UTF-16; null counts as empty) in place of every "^1". */
MV_PLATFORM_API int16_t MvDgResourceAlertParam(MvResModule module, int16_t alertId, const MvChar16* param);

MV_PLATFORM_API void MvDgEnableItem(int16_t dialog, int16_t item);
MV_PLATFORM_API void MvDgDisableItem(int16_t dialog, int16_t item);
MV_PLATFORM_API void MvDgHideItem(int16_t dialog, int16_t item);
MV_PLATFORM_API void MvDgShowItem(int16_t dialog, int16_t item);
MV_PLATFORM_API void MvDgMoveItem(int16_t dialog, int16_t item, int16_t dx, int16_t dy);
MV_PLATFORM_API void MvDgGrowItem(int16_t dialog, int16_t item, int16_t dx, int16_t dy);
MV_PLATFORM_API int32_t MvDgGetItemRect(int16_t dialog, int16_t item, MvRect* rect);

/* Texts are zero-terminated UTF-16. Get copies at most capacity - 1 units and
 * answers the full length. */
MV_PLATFORM_API int32_t MvDgGetItemText(int16_t dialog, int16_t item, MvChar16* out, int32_t capacity);
MV_PLATFORM_API void MvDgSetItemText(int16_t dialog, int16_t item, const MvChar16* text);
MV_PLATFORM_API double MvDgGetItemDouble(int16_t dialog, int16_t item);
MV_PLATFORM_API void MvDgSetItemDouble(int16_t dialog, int16_t item, double value);
/* Pop-up index, check box 0/1, radio 1 = on, integer field, icon pop-up value. */
MV_PLATFORM_API int32_t MvDgGetItemLong(int16_t dialog, int16_t item);
MV_PLATFORM_API void MvDgSetItemLong(int16_t dialog, int16_t item, int32_t value);

/* Lists. row -1 appends / means the last row. */
MV_PLATFORM_API int16_t MvDgListInsertItem(int16_t dialog, int16_t item, int16_t row);
/* row 0 deletes all rows. */
MV_PLATFORM_API void MvDgListDeleteItem(int16_t dialog, int16_t item, int16_t row);
MV_PLATFORM_API void MvDgListSelectItem(int16_t dialog, int16_t item, int16_t row);
/* First selected row at or after `from`; 0 = none. */
MV_PLATFORM_API int16_t MvDgListGetSelected(int16_t dialog, int16_t item, int16_t from);
MV_PLATFORM_API int16_t MvDgListGetItemCount(int16_t dialog, int16_t item);
MV_PLATFORM_API int16_t MvDgListGetItemWidth(int16_t dialog, int16_t item);
MV_PLATFORM_API void MvDgListSetItemHeight(int16_t dialog, int16_t item, int16_t height);
MV_PLATFORM_API void MvDgListSetTabData(int16_t dialog, int16_t item, int16_t count, const MvListTabData* tabs);
MV_PLATFORM_API void MvDgListSetTabItemText(int16_t dialog, int16_t item, int16_t row, int16_t column,
    const MvChar16* text);
MV_PLATFORM_API int32_t MvDgListGetTabItemText(int16_t dialog, int16_t item, int16_t row, int16_t column,
    MvChar16* out, int32_t capacity);
MV_PLATFORM_API void MvDgListSetTabItemIcon(int16_t dialog, int16_t item, int16_t row, int16_t column, MvIcon icon);
MV_PLATFORM_API void MvDgListSetItemText(int16_t dialog, int16_t item, int16_t row, const MvChar16* text);
/* Style 0 normal, 0x20 emphasised. */
MV_PLATFORM_API void MvDgListSetItemStyle(int16_t dialog, int16_t item, int16_t row, int16_t style);
/* Places item `editItem` over `column` of the selected row; 0 removes it. */
MV_PLATFORM_API void MvDgListSetItemOnTabField(int16_t dialog, int16_t item, int16_t column, int16_t editItem);

/* Pop-ups. position -1 = append / the last entry. */
MV_PLATFORM_API void MvDgPopupInsertItem(int16_t dialog, int16_t item, int16_t position);
MV_PLATFORM_API void MvDgPopupSetItemText(int16_t dialog, int16_t item, int16_t position, const MvChar16* text);

/* Open-file dialog. Writes the chosen full path into result; true = chosen. */
MV_PLATFORM_API int32_t MvDgGetOpenFile(MvChar16* result, int32_t capacity, int16_t typeCount,
    const MvFileTypeItem* types, const MvChar16* startFolder, const MvChar16* title, int32_t reserved);

/* Folder dialog. */
typedef struct MvFolderDialog MvFolderDialog;
MV_PLATFORM_API MvFolderDialog* MvDgFolderDialogCreate(void);
MV_PLATFORM_API void MvDgFolderDialogSetFolder(MvFolderDialog* fd, const MvChar16* path);
/* true = a folder was chosen. */
MV_PLATFORM_API int32_t MvDgFolderDialogInvoke(MvFolderDialog* fd);
MV_PLATFORM_API int32_t MvDgFolderDialogGetFolder(MvFolderDialog* fd, MvChar16* out, int32_t capacity);
MV_PLATFORM_API void MvDgFolderDialogDestroy(MvFolderDialog* fd);

MV_PLATFORM_API MvIcon MvDgIcon(MvResModule module, int32_t iconId);

/* ---- Icon pop-up control ---------------------------------------------- */

#define MV_ICON_POPUP_HEADER_BYTES 352
#define MV_ICON_POPUP_ENTRY_BYTES 3488
#define MV_ICON_POPUP_TEXT_UNITS 1024
#define MV_ICON_POPUP_FLAGS_TEXT 0x80010000u
#define MV_ICON_POPUP_FLAGS_GREYED 0x80010002u
#define MV_ICON_POPUP_FLAGS_SEPARATOR 0x8B000000u
#define MV_ICON_POPUP_FLAGS_ICON 0x80030000u
#define MV_ICON_POPUP_TYPE_TEXT 5
#define MV_ICON_POPUP_TYPE_ICONS 6

typedef struct MvIconPopupHeader {
  uint32_t entryWidth;      /* 0: 128 text, 40 icons */
  uint32_t one;             /* 4: 1 */
  uint32_t entryCount;      /* 8 */
  uint8_t reserved1[80];    /* 12 */
  uint16_t zero;            /* 92 */
  uint8_t reserved2[258];   /* 94 */
} MvIconPopupHeader;
MV_STATIC_ASSERT(sizeof(MvIconPopupHeader) == 352, "icon pop-up header is 352 bytes");
MV_STATIC_ASSERT(offsetof(MvIconPopupHeader, zero) == 92, "u16 at 92");

typedef struct MvIconPopupEntry {
  MvChar16 text[MV_ICON_POPUP_TEXT_UNITS];  /* 0 */
  uint8_t reserved1[1348];                  /* 2048 */
  uint32_t flags;                           /* 3396 */
  uint8_t reserved2[8];                     /* 3400 */
  int64_t module;                           /* 3408 */
  uint8_t reserved3[34];                    /* 3416 */
  uint16_t iconId;                          /* 3450 */
  uint8_t reserved4[20];                    /* 3452 */
  uint32_t value;                           /* 3472 */
  uint8_t reserved5[12];                    /* 3476 */
} MvIconPopupEntry;
MV_STATIC_ASSERT(sizeof(MvIconPopupEntry) == 3488, "icon pop-up entry is 3488 bytes");
MV_STATIC_ASSERT(offsetof(MvIconPopupEntry, flags) == 3396, "flags at 3396");
MV_STATIC_ASSERT(offsetof(MvIconPopupEntry, module) == 3408, "module at 3408");
MV_STATIC_ASSERT(offsetof(MvIconPopupEntry, iconId) == 3450, "icon id at 3450");
MV_STATIC_ASSERT(offsetof(MvIconPopupEntry, value) == 3472, "value at 3472");

/* Hands a table (header then entries) to the control, which copies what it
 * shows: the header's entry width and count, and each entry's text, flags,
 * module, icon id and value. The caller keeps its memory. */
MV_PLATFORM_API void MvDgIconPopupSetData(int16_t dialog, int16_t item, const void* data, int32_t reserved,
    uint32_t size);
/* With out null, *size receives the table's size as it was handed over;
 * otherwise copies at most *size bytes of it into out: the fields the control
 * kept at their offsets, every other byte zero. Answers 0, or -1 for no such
 * control. */
MV_PLATFORM_API int32_t MvDgIconPopupGetData(int16_t dialog, int16_t item, void* out, uint32_t* size);
MV_PLATFORM_API void MvDgIconPopupSetType(int16_t dialog, int16_t item, int32_t type);
MV_PLATFORM_API void MvDgIconPopupSetStyle(int16_t dialog, int16_t item, int32_t style);

#ifdef __cplusplus
}
#endif
#endif
