#include "definition_file_readings.h"

#include <initializer_list>
#include <string>

#include "ava_rows.h"
#include "definition_file_dialog.h"
#include "host/dialogs.h"
#include "host/resources.h"

namespace mv {
namespace {

constexpr int32_t kReadingListId = 32605;

// Items of list 32605.
enum ReadingText : int32_t {
  kNotRead = 1,
  kSettingsChanged,
  kOneItem,
  kItems,
  kCannotOpen,
  kUnwritableName,
  kMemoryShort,
  kNoLines,
  kColumnNotSet,
  kColumnShared,
  kSeparatorNotFound,
  kTabNotFound,
  kNoSeparator,
  kColumnBeyond,
  kNoCompleteLine,
  kFirstTextName,  // key, text 1, text 2, factor, text 3: DefFileText's order
  kFileAndReason = kFirstTextName + 5,
  kOthersShown,
  kNoneGaveItems,
};

UniString Resource(int32_t item) {
  UniString text;
  if (!GetResourceString(kReadingListId, item, text)) text.Clear();
  return text;
}

UniString Number(long long n) { return UniString::FromCodePage(std::to_string(n)); }

UniString TextName(DefFileText text) { return Resource(kFirstTextName + static_cast<int32_t>(text)); }

// The text of `item` with ^1, ^2 and ^3 replaced by the arguments in one
// pass: a text of the resources is never a format, and an argument's own
// "^1" stays as it is.
UniString Filled(int32_t item, std::initializer_list<UniString> args) {
  const UniString format = Resource(item);
  const std::u16string_view units = format.View();
  UniString shown;
  for (size_t k = 0; k < units.size(); ++k) {
    const size_t n = k + 1 < units.size() ? static_cast<size_t>(units[k + 1] - u'1') : args.size();
    if (units[k] == u'^' && n < args.size()) {
      shown.Append(*(args.begin() + n));
      ++k;
    } else {
      shown.Append(units[k]);
    }
  }
  return shown;
}

}  // namespace

UniString DefinitionFileReadingText(const AVADefFileRec& file) {
  const DefFileReading& r = file.reading;
  switch (r.outcome) {
    case DefFileOutcome::kNotRead:
      return Resource(kNotRead);
    case DefFileOutcome::kSettingsChanged:
      return Resource(kSettingsChanged);
    case DefFileOutcome::kItems:
      return r.items == 1 ? Resource(kOneItem) : Filled(kItems, {Number(static_cast<long long>(r.items))});
    case DefFileOutcome::kCannotOpen:
      return Resource(kCannotOpen);
    case DefFileOutcome::kUnwritableName:
      return Resource(kUnwritableName);
    case DefFileOutcome::kMemoryShort:
      return Resource(kMemoryShort);
    case DefFileOutcome::kNoLines:
      return Resource(kNoLines);
    case DefFileOutcome::kColumnNotSet:
      return Filled(kColumnNotSet, {TextName(r.text), Number(r.column)});
    case DefFileOutcome::kColumnShared:
      return Filled(kColumnShared, {TextName(r.text), TextName(r.otherText), Number(r.column)});
    case DefFileOutcome::kSeparatorNotFound:
      if (file.tabSeparated) return Resource(kTabNotFound);
      if (file.separator == '\0') return Resource(kNoSeparator);
      return Filled(kSeparatorNotFound, {UniString::FromCodePage(std::string(1, file.separator))});
    case DefFileOutcome::kColumnBeyond:
      return Filled(kColumnBeyond,
                    {TextName(r.text), Number(r.column), Number(static_cast<long long>(r.fields))});
    case DefFileOutcome::kNoCompleteLine:
      return Resource(kNoCompleteLine);
  }
  return UniString();
}

void TellFilesWithoutItems(const std::vector<AVADefFileRec>& files) {
  UniString lines;
  bool someGaveItems = false;
  for (const AVADefFileRec& file : files) {
    if (file.reading.GaveItems()) {
      someGaveItems = true;
      continue;
    }
    lines.Append(u'\n').Append(Filled(kFileAndReason, {DefinitionFileName(file), DefinitionFileReadingText(file)}));
  }
  if (lines.IsEmpty()) return;
  lines.Append(u'\n').Append(u'\n').Append(Resource(someGaveItems ? kOthersShown : kNoneGaveItems));
  ResourceAlert(ava::kUnreadDefinitionFilesAlert, lines);
}

}  // namespace mv
