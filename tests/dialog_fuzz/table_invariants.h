// The invariants of the add-on's tables, checked in-process from outside the
// module's code: what every reader, rebuild, replace and dialog edit must
// leave behind.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/location.h"

namespace mv::check {

// The problems of the global tables now; none when they hold:
// - both relation tables in their own order (name, then the other keys);
// - every relation's quantity field a row of quantityFields.
std::vector<std::string> TableProblems();

// The AVA relations whose item (file name, occurrence) is none of
// avaLinks.items. Readers, edits and a new reading of the definition files
// never make one, even when the relation list cannot be read again after it.
std::vector<std::string> MissingItems();

// The problems of an open link dialog (32501 or 32502, the innermost open
// dialog) against its side's table; none when it agrees:
// - the names list shows each name of the table once and no other;
// - the rows list of the selected name has one row for each of its relations,
//   so an edit neither doubles nor drops a relation.
std::vector<std::string> DialogProblems();

// The side's relation list file, read back with the module's own reader,
// against the side's table; none when they agree (no file: an empty table).
// A list the add-on found unreadable and set aside (a copy of it kept as
// "<list>.unreadable...", the table not taken from it) is not compared until
// a save writes it again; *setAside then says so. The list's format carries
// no ';' in an item's display text (the line splits wrongly and reads back
// as a kept line): such relations are expected back as kept lines and
// counted into *semicolonItems; so are relations without their item, which
// are written with an empty text (see MissingItems). Of several items of one file with the same
// display text, a relation reads back linked to the last. The tables are
// left as they were.
std::vector<std::string> FileProblems(bool costSide, bool* setAside = nullptr, std::size_t* semicolonItems = nullptr);

// The property script of the cost side's object `name` (its 8-bit text),
// read back with the module's own script reader, against the name's
// relations in the table; none when they agree. The tables are left as
// they were.
// The AVA side's links as the lines a save writes for them, with its kept
// lines, sorted: what a new reading of the definition files must leave as it
// was (a link never moves to another item).
std::vector<std::string> AVALinkLines();

// Another workstation's save: the side's list on disk, as this session last
// read or wrote it, gains the line of name `name`. Answers the line, empty
// when the side has no such list (or, on the AVA side, no item to link).
std::string WriteForeignLine(bool costSide, const std::string& name, Location& file);
// After a host call, while another workstation's line is pending: the
// problems (the line lost), with `current` telling whether the session has
// read or written the list since (its bytes are the side's baseline), and
// `settled` once the session holds the name, or the user deleted or renamed
// it.
std::vector<std::string> ForeignLineProblems(bool costSide, const Location& file, const std::string& name,
                                             const std::string& line, bool& current, bool& settled);
// Whether the session has taken another workstation's name in: its table
// holds the name and its baseline is the list on disk. Looked at before each
// dialog event, as a save within one call may take the name in and a later
// command of the same call (the rebuild from the property objects) drop it
// as a name the session has seen.
bool ForeignNameTakenIn(bool costSide, const Location& file, const std::string& name);

std::vector<std::string> CostScriptProblems(const std::u16string& name, const std::string& script);

}  // namespace mv::check
