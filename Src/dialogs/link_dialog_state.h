// The state of one run of a link dialog, the items in which the two link
// dialogs differ, and the status codes both show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/uni_string.h"
#include "model/records.h"

namespace mv {

template <typename Rec>
struct LinkDialogState {
  std::vector<Rec> snapshot;  // the side's table as Cancel restores it
  std::vector<Rec> rows;      // rows of the current name; row n is element n-1
  UniString currentName;
  bool modified = false;
};

using AvaLinkDialogState = LinkDialogState<AVARelationRec>;
using CostLinkDialogState = LinkDialogState<CostRelationRec>;

// One run of a link dialog over the side's relation record.
template <typename Rec>
struct LinkDialogRun {
  using Record = Rec;
  LinkDialogState<Rec> state;
  // deletedObjects as it was when `state.snapshot` was taken: Cancel brings
  // both back together.
  std::vector<DeletedPORec> deletedSnapshot;
  // The side's kept lines (where it keeps lines of its list) with them.
  std::vector<std::string> keptSnapshot;
  bool snapshotTaken = false;
  bool loadPending = false;    // set at MsgInit: the first MsgIdle runs the first load
  bool renameRefused = false;  // the next click on the names list keeps the refusal's text once
  // The name whose relations left out at OK were told: a second OK takes it.
  UniString leftOutToldFor;
};

struct RowEditor {
  int16_t item;
  int16_t column;
};

// Item numbers of one link dialog.
struct LinkDialogItems {
  int16_t dialog;
  int16_t statusItem;
  int32_t statusList;
  int16_t namesList;
  int16_t nameEdit;
  int16_t rowsList;
  std::vector<RowEditor> rowEditors;
  int16_t setPopup;
  int16_t typePopup;
  int16_t fieldPopup;
  // The buttons both dialogs have.
  int16_t folderButton;
  int16_t newName;
  int16_t deleteName;
  int16_t save;
  int16_t generateAll;
  int16_t addRow;
  int16_t removeRow;
};

// Defined with each side's item numbers (ava_rows.cpp, cost_rows.cpp).
extern const LinkDialogItems kAvaLinkDialog;
extern const LinkDialogItems kCostLinkDialog;

namespace linkdialog {

constexpr int16_t kOk = 1;
constexpr int16_t kCancel = 2;
constexpr int16_t kChangedAlert = 32501;
constexpr uint16_t kNoTypeIcon = 32600;

// Status codes that mean the same on both sides, each side showing the text
// of its own string list. kKeep leaves the line as it is.
enum Status : uint16_t {
  kClear = 0,
  kRenameRefused = 1,
  kGenerateFailed = 4,
  kGeneratingStart = 7,
  kGeneratingAll = 8,
  kGenerated = 9,
  kSaved = 10,
  kNoDefaultRow = 11,
  kSelectName = 13,
  kSomeNotGenerated = 14,
  kKeepOneRow = 15,
  kSaveFailed = 16,
  kUnreadableListKept = 17,      // a copy of its bytes was kept, the folder is taken
  kUnreadableListNotTaken = 18,  // no copy could be kept, the folder stays as it was
  kNamesListFull = 19,
  kUnreadListRefused = 20,   // names the list and why (with kReadFailureListId)
  kRefusedNameLines = 21,    // lines of names that cannot be file names were kept
  // The stored data folder was not this project's (texts with "%T" for the
  // folder used; 23 and 24 on the AVA side only).
  kOwnDataFolderUsed = 22,
  kOwnDefinitionFilesUsed = 23,
  kOwnFolderAndFilesUsed = 24,
  kRelationsLeftOut = 25,      // generating: relations left out of the scripts, with their number
  kRelationsLeftOutAtOk = 26,  // OK: the same for the selected name, a second OK takes it
  kSavedMerged = 27,         // saved with the changes saved elsewhere meanwhile
  kSavedWithConflicts = 28,  // ... and names changed on both sides (%T: the names)
  kVersionNotKept = 29,      // after the save's own text: the replaced version is not in History
  // The chosen folder's list could not be read now (the host failed to
  // answer): it stays as it is, and so does the folder.
  kListNotReadNow = 31,
  kKeep = 0xFFFF,
};

}  // namespace linkdialog

}  // namespace mv
