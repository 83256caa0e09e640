// Reading AVA definition files into avaLinks.items.
//
// A definition file is 8-bit text in the host's code, or UTF-8 when it starts
// with a byte order mark or its bytes beyond ASCII are all well-formed UTF-8;
// one item a line, its fields split by the file's separator (tab when
// tabSeparated is set). Columns are numbered from
// 1; each column fills the first of keyText (only with hasKeyColumn), text1,
// text2, factorText, text3 whose column number it is. A line is complete when
// text1, text2, text3, factorText (and keyText with hasKeyColumn) are all
// non-empty. Lines before the first complete one are dropped (headers); from
// the first complete line on every line is stored.
#pragma once

#include "model/records.h"

namespace mv {

// Appends the items of one file to avaLinks.items; true when the file was
// read and held at least one complete line.
//
// skipLinesAtStart lines are skipped first; lines are read while their number
// (from 0, skipped lines counted) is below lineCount - skipLinesAtEnd, where
// lineCount is 1 + the larger of the file's LF count and CR count.
bool ReadAVADefinitionFile(const AVADefFileRec& def);

// Clears avaLinks.items and reads every file of avaLinks.defFiles in order,
// setting each one's `loaded` and `reading` (its item count, or why it gave
// none); true when all were read.
bool ReadAllAVADefinitionFiles();
// Gives back the block the last reading kept to be written again by the
// next one (the items' texts keep it while they refer to it).
void ReleaseDefinitionFileBlock();

}  // namespace mv
