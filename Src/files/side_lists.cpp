#include "side_lists.h"

#include "kept_lists.h"

namespace mv {
namespace {

ListRead ReadListOf(LinkSide side, const Location& file, bool* unmatched) {
  return side == LinkSide::kCost ? ReadCostRelationList(file) : ReadAVARelationList(file, unmatched);
}

// The note once the side holds the list read (or has none to read).
void NoteListHeld(LinkSide side, bool read) {
  ListReadNote& note = ListNoteOf(side);
  note = ListReadNote();
  const auto& refusedNames = side == LinkSide::kCost ? costLinks.refusedNameLines : avaLinks.refusedNameLines;
  note.refusedNamesToTell = read && !refusedNames.empty();
}

}  // namespace

ListReadNote& ListNoteOf(LinkSide side) { return side == LinkSide::kCost ? costLinks.listNote : avaLinks.listNote; }

SideListRead ReadSideRelationList(LinkSide side, const Location& file) {
  SideListRead result;
  const ListRead read = ReadListOf(side, file, &result.unmatched);
  if (read || read.failure == ListReadFailure::kNotFound) {
    NoteListHeld(side, static_cast<bool>(read));
    result.outcome = read ? ListOutcome::kRead : ListOutcome::kMissing;
    return result;
  }
  result.why = read.failure;
  // A list another program holds open, one too large for now, or one whose
  // set the host failed to look up is whole on disk: a copy would not make
  // writing over it right.
  const bool copyHelps = read.failure != ListReadFailure::kHeldOpen && read.failure != ListReadFailure::kOutOfMemory &&
                         read.failure != ListReadFailure::kSetNotLookedUp;
  const bool kept = copyHelps && KeepUnreadableList(file);
  ListReadNote& note = ListNoteOf(side);
  note.file = file;
  note.why = read.failure;
  note.refused = !kept;
  note.toTell = true;
  result.outcome = kept ? ListOutcome::kSetAside : ListOutcome::kRefused;
  return result;
}

bool ReadRefusedListAgain(LinkSide side) {
  const ListReadNote& note = ListNoteOf(side);
  if (!note.refused || !ReadListOf(side, note.file, nullptr)) return false;
  NoteListHeld(side, true);
  return true;
}

bool MayWriteRelationList(LinkSide side, const Location& file) {
  const ListReadNote& note = ListNoteOf(side);
  return !(note.refused && note.file == file);
}

}  // namespace mv
