#include "definition_file_dialog.h"

#include <algorithm>
#include <limits>
#include <string>

#include "base/codepage.h"
#include "base/letter_case.h"
#include "definition_file_readings.h"
#include "host/dialogs.h"
#include "host/resources.h"
#include "link_dialog_blocks.h"
#include "model/resource_ids.h"

namespace mv {
namespace {

using namespace deffiles;
using Files = std::vector<AVADefFileRec>;

// Items of list 32600.
constexpr int32_t kOpenFileTitleItem = 8;
constexpr int32_t kFileTypeItem = 13;
constexpr uint32_t kTextFileType = 0x54455854;  // 'TEXT'

// Set at MsgInit; the first MsgIdle after it opens the open-file dialog when
// the list is empty.
bool fileDialogIdlePending = false;

// The selected file of the working copy, or null.
AVADefFileRec* SelectedFile(int16_t dialog, Files& files) {
  int16_t row = ListGetSelected(dialog, kFilesList, 1);
  // Rows count from 1, and a value below 1 means no selection. The returned pointer goes into the
  // vector, so it must not be kept across adding or removing a file.
  if (row < 1 || static_cast<size_t>(row) > files.size()) return nullptr;
  return &files[static_cast<size_t>(row) - 1];
}

// A number typed into a field, as the 16-bit setting holds it: values beyond
// its range stop at its ends instead of wrapping.
int16_t Setting16(int16_t dialog, int16_t item) {
  int32_t value = GetItemLong(dialog, item);
  // For example, 40000 becomes 32767, where a plain cast would give -25536. Negative values within
  // the range pass unchanged.
  return static_cast<int16_t>(
      std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// The two go together: callers switch both off when the list is empty, which also keeps an empty
// list from being confirmed with OK.
void SetOkAndRemove(int16_t dialog, bool on) {
  SetItemEnabled(dialog, kOk, on);
  SetItemEnabled(dialog, kRemoveFile, on);
}

// Reads the key check box and the separator radio button from the dialog, not from the record, so
// the controls must already show the right values when this is called with `on` true.
void EnableFileEditors(int16_t dialog, bool on) {
  const int16_t editors[] = {kHasKeyColumn, kKeyColumn,     kText1Column,    kText2Column, kText3Column,
                             kFactorColumn, kSeparatorText, kSeparatorRadio, kTabRadio,    kSkipAtStart,
                             kSkipAtEnd,    kTabPreset,     kSemicolonPreset};
  if (!on) {
    for (int16_t item : editors) DisableItem(dialog, item);
    return;
  }
  // Everything is enabled first and the two dependent fields are set afterwards; the other way
  // round, the loop would switch them on again.
  for (int16_t item : editors) EnableItem(dialog, item);
  SetItemEnabled(dialog, kKeyColumn, GetItemLong(dialog, kHasKeyColumn) == 1);
  SetItemEnabled(dialog, kSeparatorText, GetItemLong(dialog, kSeparatorRadio) == 1);
}

// A file's row: its name, and what its last reading gave.
void ShowRow(int16_t dialog, int16_t row, const AVADefFileRec& file) {
  ListSetItemText(dialog, kFilesList, row, DefinitionFileName(file));
  ListSetTabItemText(dialog, kFilesList, row, 2, DefinitionFileReadingText(file));
}

void LayoutFilesList(int16_t dialog) {
  const int32_t width = ListGetItemWidth(dialog, kFilesList);
  const int32_t nameEnd = width / 3;
  ListSetTabData(dialog, kFilesList,
                 {TabColumn(0, nameEnd, Truncation::kMiddle), TabColumn(nameEnd + 4, width, Truncation::kEnd)});
}

bool SameReadingSettings(const AVADefFileRec& a, const AVADefFileRec& b) {
  return a.hasKeyColumn == b.hasKeyColumn && a.keyColumn == b.keyColumn && a.text1Column == b.text1Column &&
         a.text2Column == b.text2Column && a.text3Column == b.text3Column && a.factorColumn == b.factorColumn &&
         a.separator == b.separator && a.tabSeparated == b.tabSeparated &&
         a.skipLinesAtStart == b.skipLinesAtStart && a.skipLinesAtEnd == b.skipLinesAtEnd;
}

// After the selected file's settings changed: its last reading no longer
// tells what they give.
void SettingsChangedFrom(int16_t dialog, const AVADefFileRec& before, AVADefFileRec& file) {
  if (SameReadingSettings(before, file) || file.reading.outcome == DefFileOutcome::kNotRead) return;
  file.reading = DefFileReading();
  file.reading.outcome = DefFileOutcome::kSettingsChanged;
  ShowRow(dialog, ListGetSelected(dialog, kFilesList, 1), file);
}

void ShowValues(int16_t dialog, const AVADefFileRec& file) {
  SetItemLong(dialog, kHasKeyColumn, file.hasKeyColumn ? 1 : 0);
  SetItemLong(dialog, kKeyColumn, file.keyColumn);
  SetItemLong(dialog, kText1Column, file.text1Column);
  SetItemLong(dialog, kText2Column, file.text2Column);
  SetItemLong(dialog, kText3Column, file.text3Column);
  SetItemLong(dialog, kFactorColumn, file.factorColumn);
  // A zero separator means none and is shown as an empty field. Without the test, the text would
  // be one character long and hold a zero.
  std::string separator = file.separator == '\0' ? std::string() : std::string(1, file.separator);
  SetItemText(dialog, kSeparatorText, UniString::FromCodePage(separator));
  SetItemLong(dialog, file.tabSeparated ? kTabRadio : kSeparatorRadio, 1);
  SetItemLong(dialog, kSkipAtStart, file.skipLinesAtStart);
  SetItemLong(dialog, kSkipAtEnd, file.skipLinesAtEnd);
}

void ShowSelectedFile(int16_t dialog, Files& files) {
  const AVADefFileRec* file = SelectedFile(dialog, files);
  if (file) {
    SetItemText(dialog, kPathText, file->fileLocation.FullPath());
    ShowValues(dialog, *file);
  } else {
    SetItemText(dialog, kPathText, UniString());
    // With no selection the fields show the settings a new file would get, and they are greyed
    // below.
    ShowValues(dialog, NewDefinitionFileSettings());
  }
  // Has to follow ShowValues, because it decides on the key column and separator fields from the
  // values just put there.
  EnableFileEditors(dialog, file != nullptr);
}

void StoreSelectedFile(int16_t dialog, Files& files) {
  AVADefFileRec* file = SelectedFile(dialog, files);
  if (!file) return;
  const AVADefFileRec before = *file;
  std::string separator = GetItemText(dialog, kSeparatorText).ToCodePage();
  file->separator = separator.empty() ? '\0' : separator[0];
  file->tabSeparated = GetItemLong(dialog, kSeparatorRadio) == 0;
  file->hasKeyColumn = GetItemLong(dialog, kHasKeyColumn) == 1;
  file->keyColumn = Setting16(dialog, kKeyColumn);
  file->text1Column = Setting16(dialog, kText1Column);
  file->text2Column = Setting16(dialog, kText2Column);
  file->text3Column = Setting16(dialog, kText3Column);
  file->factorColumn = Setting16(dialog, kFactorColumn);
  file->skipLinesAtStart = Setting16(dialog, kSkipAtStart);
  file->skipLinesAtEnd = Setting16(dialog, kSkipAtEnd);
  SettingsChangedFrom(dialog, before, *file);
}

void ApplyPreset(int16_t dialog, Files& files, void (*preset)(AVADefFileRec&)) {
  AVADefFileRec* file = SelectedFile(dialog, files);
  if (!file) return;
  const AVADefFileRec before = *file;
  preset(*file);
  SettingsChangedFrom(dialog, before, *file);
  ShowSelectedFile(dialog, files);
  EnableFileEditors(dialog, true);
}

// Whether a listed file is the chosen one as far as the list can tell them
// apart: the relation lists name a file's items by its file name, on every
// system as Windows does, where names equal but for letter case are one
// file; and the file system may know one file under two names (a link).
bool IsSameDefinitionFile(const AVADefFileRec& listed, const Location& chosen, const UniString& chosenName) {
  return EqualButForCase(DefinitionFileName(listed).View(), chosenName.View()) ||
         listed.fileLocation.IsSameEntry(chosen);
}

// Asks for a file and appends it with the new-file settings; false when none
// was chosen, its name cannot be written into a relation list, or the file
// is listed already.
bool AddDefinitionFile(Files& files) {
  UniString title, typeName;
  if (!GetResourceString(kTextListId, kOpenFileTitleItem, title)) title.Clear();
  if (!GetResourceString(kTextListId, kFileTypeItem, typeName)) typeName.Clear();
  std::vector<FileTypeItem> types = {{typeName, UniString(u"txt"), kTextFileType}};
  Location start = files.empty() ? Location() : files.back().fileLocation;
  Location chosen;
  if (!GetOpenFile(chosen, types, start, title)) return false;
  AVADefFileRec added = NewDefinitionFileSettings();
  added.fileLocation = chosen;
  files.push_back(added);
  UniString name = DefinitionFileName(files.back());
  // A relation list writes the file name of a link in the host's 8-bit code:
  // a name beyond it would be written otherwise and never found again.
  if (!IsCodePageText(name.View())) {
    ResourceAlert(kUnwritableNameAlert, name);
    files.pop_back();
    return false;
  }
  auto first = std::find_if(files.begin(), files.end(),
                            [&](const AVADefFileRec& f) { return IsSameDefinitionFile(f, chosen, name); });
  if (first != files.end() - 1) {
    ResourceAlert(kDuplicateNameAlert);
    files.pop_back();
    return false;
  }
  return true;
}

void AddClicked(int16_t dialog, Files& files) {
  if (AddDefinitionFile(files)) {
    int16_t row = ListInsertItem(dialog, kFilesList, -1);
    ShowRow(dialog, row, files.back());
    ListSetItemStyle(dialog, kFilesList, row, 0);
    ListSelectItem(dialog, kFilesList, row);
    ShowSelectedFile(dialog, files);
    SetOkAndRemove(dialog, true);
  } else if (files.empty()) {
    SetOkAndRemove(dialog, false);
  }
}

void RemoveClicked(int16_t dialog, Files& files) {
  int16_t row = ListGetSelected(dialog, kFilesList, 1);
  if (row < 1 || static_cast<size_t>(row) > files.size()) return;
  if (ResourceAlert(kConfirmRemoveAlert) != 1) return;
  ListDeleteItem(dialog, kFilesList, row);
  // Row n is element n - 1: removing row 3 erases index 2. It uses the row read before the
  // deletion, as the control's selection may have changed since.
  files.erase(files.begin() + (row - 1));
  if (files.empty()) SetOkAndRemove(dialog, false);
  // Nothing is selected now: the editors must not keep showing the removed
  // file's settings as if they could be edited.
  ShowSelectedFile(dialog, files);
}

void Changed(int16_t dialog, Files& files, int16_t item) {
  switch (item) {
    case kFilesList:
      // Nothing has to be saved for the file selected before, because each change of a field was
      // stored when it happened.
      ShowSelectedFile(dialog, files);
      break;
    case kHasKeyColumn:
    case kSeparatorRadio:
    case kTabRadio:
      StoreSelectedFile(dialog, files);
      // These three controls decide whether the key column and separator fields can be used, so
      // the editors are enabled anew after each of them.
      EnableFileEditors(dialog, true);
      break;
    case kKeyColumn:
    case kText1Column:
    case kText2Column:
    case kText3Column:
    case kFactorColumn:
    case kSeparatorText:
    case kSkipAtStart:
    case kSkipAtEnd:
      StoreSelectedFile(dialog, files);
      break;
    case kTabPreset:
      ApplyPreset(dialog, files, &ApplyTabPreset);
      break;
    case kSemicolonPreset:
      ApplyPreset(dialog, files, &ApplySemicolonPreset);
      break;
    default:
      break;
  }
}

// Both presets: the key in column 1 when there is one, the three texts and
// the factor in the columns after it, ';' (or tabs), no lines skipped.
void ApplyColumnPreset(AVADefFileRec& file, bool hasKeyColumn, bool tabSeparated) {
  // With a key the texts are in columns 2, 3 and 4 and the factor in 5; without one they are in 1,
  // 2 and 3 and the factor in 4.
  const int16_t text1 = hasKeyColumn ? 2 : 1;
  file.hasKeyColumn = hasKeyColumn;
  // Set to 1 even without a key column, so the field has a value ready if the user switches the
  // key on later.
  file.keyColumn = 1;
  file.text1Column = text1;
  file.text2Column = static_cast<int16_t>(text1 + 1);
  file.text3Column = static_cast<int16_t>(text1 + 2);
  file.factorColumn = static_cast<int16_t>(text1 + 3);
  file.separator = ';';
  file.tabSeparated = tabSeparated;
  file.skipLinesAtStart = 0;
  file.skipLinesAtEnd = 0;
}

}  // namespace

AVADefFileRec NewDefinitionFileSettings() {
  AVADefFileRec file;
  ApplySemicolonPreset(file);
  // fileLocation is left at its default; AddDefinitionFile fills it in once a file is chosen.
  file.loaded = false;
  return file;
}

void ApplyTabPreset(AVADefFileRec& file) { ApplyColumnPreset(file, false, true); }

void ApplySemicolonPreset(AVADefFileRec& file) { ApplyColumnPreset(file, true, false); }

UniString DefinitionFileName(const AVADefFileRec& file) {
  Name name;
  // A location without a last name gives an empty name, so two such files would count as
  // duplicates.
  if (!file.fileLocation.GetLastLocalName(name)) return UniString();
  return name.Text();
}

namespace {

int16_t HandleFileDialogMessage(int16_t message, int16_t dialog, int16_t item, intptr_t userData) {
  Files& files = *reinterpret_cast<Files*>(userData);
  switch (message) {
    case MsgInit:
      LayoutFilesList(dialog);
      for (const AVADefFileRec& file : files) {
        int16_t row = ListInsertItem(dialog, kFilesList, -1);
        ShowRow(dialog, row, file);
        if (!file.loaded) ListSetItemStyle(dialog, kFilesList, row, kUnreadStyle);
      }
      ShowSelectedFile(dialog, files);
      EnableMessage(dialog);
      fileDialogIdlePending = true;
      return 0;
    case MsgIdle:
      if (fileDialogIdlePending) {
        fileDialogIdlePending = false;
        if (files.empty()) {
          SetOkAndRemove(dialog, false);
          AddClicked(dialog, files);
        }
      }
      return 0;
    case MsgClick:
      switch (item) {
        case kOk:
        case kCancel:
          return item;
        case kAddFile:
          AddClicked(dialog, files);
          return 0;
        case kRemoveFile:
          RemoveClicked(dialog, files);
          return 0;
        case kTabPreset:
          ApplyPreset(dialog, files, &ApplyTabPreset);
          return 0;
        case kSemicolonPreset:
          ApplyPreset(dialog, files, &ApplySemicolonPreset);
          return 0;
        default:
          return 0;
      }
    case MsgChange:
      Changed(dialog, files, item);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

int16_t DefinitionFileDialogCallback(int16_t message, int16_t dialog, int16_t item, intptr_t userData) {
  return GuardedDialogMessage(message, [&] { return HandleFileDialogMessage(message, dialog, item, userData); });
}

bool EditDefinitionFiles(std::vector<AVADefFileRec>& files) {
  Files copy = files;
  int16_t result =
      ModalDialog(kDialog, ResourceModule(), &DefinitionFileDialogCallback, reinterpret_cast<intptr_t>(&copy));
  // Any result but OK drops the copy, leaving the caller's list as it was, including files added
  // or removed in the dialog.
  if (result != kOk) return false;
  files = std::move(copy);
  return true;
}

}  // namespace mv
