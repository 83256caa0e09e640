// Dialog 32504: the list of AVA definition files, each beside what its last
// reading gave, and the reading settings of each (columns, separator, lines
// skipped at the start and at the end). It works on a copy of the list; OK
// hands the copy back.
#pragma once

#include <cstdint>
#include <vector>

#include "base/uni_string.h"
#include "model/records.h"

namespace mv {

namespace deffiles {

constexpr int16_t kDialog = 32504;
constexpr int16_t kOk = 1;
constexpr int16_t kCancel = 2;
constexpr int16_t kFilesList = 5;
constexpr int16_t kAddFile = 6;
constexpr int16_t kRemoveFile = 7;
constexpr int16_t kPathText = 8;
constexpr int16_t kHasKeyColumn = 11;
constexpr int16_t kKeyColumn = 12;
constexpr int16_t kText1Column = 13;
constexpr int16_t kText2Column = 14;
constexpr int16_t kText3Column = 15;
constexpr int16_t kFactorColumn = 16;
constexpr int16_t kSeparatorText = 23;
constexpr int16_t kSeparatorRadio = 24;  // the character of item 23 separates
constexpr int16_t kTabRadio = 25;
constexpr int16_t kSkipAtStart = 29;
constexpr int16_t kSkipAtEnd = 30;
constexpr int16_t kTabPreset = 32;
constexpr int16_t kSemicolonPreset = 33;

constexpr int16_t kDuplicateNameAlert = 32502;
constexpr int16_t kConfirmRemoveAlert = 32503;
constexpr int16_t kUnwritableNameAlert = 32506;  // the file name stands for "^1"
constexpr int16_t kUnreadStyle = 0x20;

}  // namespace deffiles

// The settings a newly added file starts with, and that the editors show when
// no file is selected: key column 1, texts in 2, 3 and 4, factor in 5, ';'.
AVADefFileRec NewDefinitionFileSettings();
// The presets of items 32 (tab-separated, no key column) and 33 (';' with a
// key column) on a file's settings; its location and `loaded` stay.
void ApplyTabPreset(AVADefFileRec& file);
void ApplySemicolonPreset(AVADefFileRec& file);

// The file name of a definition file: the last name of its location.
UniString DefinitionFileName(const AVADefFileRec& file);

// Runs the dialog on a copy of `files`; true on OK, with `files` replaced by
// the copy. Cancel leaves `files` as it was.
bool EditDefinitionFiles(std::vector<AVADefFileRec>& files);

// The dialog's callback; user data is the run's working copy.
int16_t DefinitionFileDialogCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData);

}  // namespace mv
