#include "side_lists.h"

#include <new>

#include "kept_lists.h"

namespace mv {

ListReadNote& ListNoteOf(LinkSide side) { return side == LinkSide::kCost ? costLinks.listNote : avaLinks.listNote; }

SideListRead ReadSideRelationList(LinkSide side, const Location& file) {
  SideListRead result;
  ListRead read = side == LinkSide::kCost ? ReadCostRelationList(file) : ReadAVARelationList(file, &result.unmatched);
  ListReadNote& note = ListNoteOf(side);
  if (read || read.failure == ListReadFailure::kNotFound) {
    note = ListReadNote();
    if (read) {
      const auto& refusedNames = side == LinkSide::kCost ? costLinks.refusedNameLines : avaLinks.refusedNameLines;
      note.refusedNamesToTell = !refusedNames.empty();
    }
    result.outcome = read ? ListOutcome::kRead : ListOutcome::kMissing;
    return result;
  }
  result.why = read.failure;
  // A list another program holds open, or one too large for now, is whole on
  // disk: a copy would not make writing over it right.
  const bool copyHelps = read.failure != ListReadFailure::kHeldOpen && read.failure != ListReadFailure::kOutOfMemory;
  bool kept = false;
  try {
    kept = copyHelps && KeepUnreadableList(file);
  } catch (const std::bad_alloc&) {
  }
  note.file = file;
  note.why = read.failure;
  note.refused = !kept;
  note.toTell = true;
  result.outcome = kept ? ListOutcome::kSetAside : ListOutcome::kRefused;
  return result;
}

bool ReadRefusedListAgain(LinkSide side) {
  ListReadNote& note = ListNoteOf(side);
  if (!note.refused) return false;
  const bool read = side == LinkSide::kCost ? static_cast<bool>(ReadCostRelationList(note.file))
                                            : static_cast<bool>(ReadAVARelationList(note.file));
  if (!read) return false;
  note = ListReadNote();
  const auto& refusedNames = side == LinkSide::kCost ? costLinks.refusedNameLines : avaLinks.refusedNameLines;
  note.refusedNamesToTell = !refusedNames.empty();
  return true;
}

bool MayWriteRelationList(LinkSide side, const Location& file) {
  const ListReadNote& note = ListNoteOf(side);
  return !(note.refused && note.file == file);
}

}  // namespace mv
