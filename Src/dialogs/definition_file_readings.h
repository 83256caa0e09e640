// What the last reading of each definition file gave, in words: beside the
// file's name in dialog 32504, and in alert 32504 after a reading.
#pragma once

#include <vector>

#include "base/uni_string.h"
#include "model/records.h"

namespace mv {

// Its item count ("12 items"), or why it gave none, from string list 32605.
UniString DefinitionFileReadingText(const AVADefFileRec& file);

// Alert 32504 naming each file of `files` that gave no item, and why;
// nothing when every file gave items.
void TellFilesWithoutItems(const std::vector<AVADefFileRec>& files);

}  // namespace mv
