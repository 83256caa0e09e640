// The rows list of the AVA link dialog (list 23) and its row editors: the
// definition file pop-up 18, the item pop-ups 19 (text1) and 20 (text2), the
// element type pop-up 21 and the quantity field pop-up 22, placed over the
// selected row's columns 1, 2, 3, 7 and 8. Every change in an editor is
// written into the working row, drawn and committed to avaLinks.relations at
// once.
#pragma once

#include <cstdint>
#include <vector>

#include "link_dialog_state.h"
#include "model/records.h"

namespace mv {

namespace ava {

using namespace linkdialog;

constexpr int16_t kDialog = 32502;
constexpr int16_t kStatusItem = 3;
constexpr int16_t kSetPopup = 6;
constexpr int16_t kDefinitionFilesButton = 7;
constexpr int16_t kFolderButton = 8;
constexpr int16_t kNameEdit = 11;
constexpr int16_t kNamesList = 12;
constexpr int16_t kNewName = 13;
constexpr int16_t kDeleteName = 14;
constexpr int16_t kSave = 15;
constexpr int16_t kGenerateAll = 16;
constexpr int16_t kFilePopup = 18;
constexpr int16_t kText1Popup = 19;
constexpr int16_t kText2Popup = 20;
constexpr int16_t kTypePopup = 21;
constexpr int16_t kFieldPopup = 22;
constexpr int16_t kRowsList = 23;
constexpr int16_t kAddRow = 24;
constexpr int16_t kRemoveRow = 25;
constexpr int16_t kFirstHeading = 26;  // 26 to 28, over columns 1, 7 and 8

constexpr int32_t kStatusList = 32602;
constexpr int16_t kUnreadDefinitionFilesAlert = 32504;
constexpr int16_t kUnmatchedLinesAlert = 32505;

// The status codes of this side only (texts of string list 32602); the
// others are those of both sides.
constexpr uint16_t kNameChanged = 2;     // a name was renamed or deleted
constexpr uint16_t kNoRelationFile = 5;  // a new one was written

}  // namespace ava

// One run of dialog 32502.
struct AvaDialogRun : LinkDialogRun<AVARelationRec> {};

// Names list columns, rows list columns and headings, from the editors' sizes
// and the lists' usable widths; forgets which file fills the item pop-ups.
void LayoutAvaDialog(int16_t dialog);

// Draws the selected row of list 23 from its working row; nothing when none.
void DrawSelectedAvaRow(int16_t dialog, const AvaDialogRun& run);
// Draws `row` into the selected row of list 23.
void DrawAvaRow(int16_t dialog, int16_t listRow, const AVARelationRec& row);

// Places the editors over the selected row and sets them from its working
// row; removes them when no row is selected. A row whose definition file is
// not configured leaves the editors as they were.
void ShowAvaRowEditors(int16_t dialog, const AvaDialogRun& run);
// Writes the editors into the selected working row. While the pop-ups name no
// item (no file, or a file without items) the row keeps its item.
void StoreAvaRowEditors(int16_t dialog, AvaDialogRun& run);

// Pop-up 18: one entry per configured definition file, greyed when unread.
void FillDefinitionFilePopup(int16_t dialog);
// Pop-ups 19 and 20: the items of one definition file; nothing when they
// already show that file.
void FillItemPopups(int16_t dialog, const UniString& fileName);
// Gives back the memory of the item pop-ups' table (when the dialog ends).
void ReleaseItemPopupTable();
// The item pop-ups no longer show the items of any file (they were read
// again, or the dialog is new): the next FillItemPopups fills them.
void ForgetItemPopupFile();

// The row a new link starts with: the first item of the file the item
// pop-ups show (when still configured and its first item has a display
// text, else of the first definition file whose first item has one) and the
// first quantity field. false when no file has such an item, or there is no
// quantity field.
bool MakeDefaultAvaRow(AVARelationRec& row);

// A change of one of the editors 18 to 22: written into the working row and
// drawn; the dialog commits the rows (CommitRows). Answers the status code it
// leaves.
uint16_t AvaEditorChanged(int16_t dialog, AvaDialogRun& run, int16_t item);

}  // namespace mv
