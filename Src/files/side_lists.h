// The one rule for reading a side's relation list: a list that exists but
// cannot be read is never written over. Its bytes are kept in a copy beside it
// before anything may save; where no copy can be kept (or the list is held
// open by another program, too large to be read here, or its set could not be
// looked up as the host failed to answer) every save of the side refuses
// until the list reads or another data folder is chosen. A list
// that is not read leaves the side's table, kept lines and set as they were.
#pragma once

#include "base/location.h"
#include "model/records.h"
#include "relation_lists.h"

namespace mv {

enum class ListOutcome : uint8_t {
  kRead,      // the side holds the list now
  kMissing,   // no list there; the side is unchanged
  kSetAside,  // not read, its bytes kept beside it: a save may write over it
  kRefused,   // not read and no copy kept: no save may write over it
};

struct SideListRead {
  ListOutcome outcome = ListOutcome::kMissing;
  ListReadFailure why = ListReadFailure::kNone;
  bool unmatched = false;  // AVA side, read: as ReadAVARelationList tells it
};

// Reads `file` as the side's relation list under the rule above and notes the
// outcome in the side's listNote (to be told when its dialog opens).
SideListRead ReadSideRelationList(LinkSide side, const Location& file);

ListReadNote& ListNoteOf(LinkSide side);

// Reads the side's list that could not be read and of which no copy was kept
// once more (no copy is tried): true, with the side holding it and its note
// cleared, when it reads now.
bool ReadRefusedListAgain(LinkSide side);

// false while `file` is the side's list that could not be read and of which
// no copy was kept.
bool MayWriteRelationList(LinkSide side, const Location& file);

}  // namespace mv
