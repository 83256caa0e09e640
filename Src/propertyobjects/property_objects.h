// Property objects: library parts whose property script lists what one named
// object is linked to.
//
// Script lines (each ends with a line feed):
//   database_set "<set name>"                     first, followed by an empty line
//   rrr = REQUEST ("ASSOCLP_PARVALUE", "<p>", notused_nameorindex,<backslash>
//   notused_type, notused_flags, notused_dim1, notused_dim2, <p>)
//                                                 once per room parameter used,
//                                                 the first line ending in a backslash
//   component "<display text>", <expression>, "", 1, "001", "AVA"
//   ref component "002", "AVA", (<expression>) * <multiplier>
//                                                 AVA side, per relation
//   ref component "<kind-3 code>", "<kind-1 code>", (<expression>)*<factor>
//   ! ref component "<quantity field number>"
//                                                 cost side, per relation
//   ! left out: <what>                            per relation that cannot be
//                                                 written (script_text.h)
// The comment line after a cost reference line carries the quantity field
// number, so that the script reader gets every relation back; the host skips
// it as a comment.
#pragma once

#include <cstdint>
#include <string>

#include "base/location.h"
#include "base/uni_string.h"
#include "model/records.h"

namespace mv {

// The scripts of one name, from the side's relation table. false when the
// side's list-data set cannot be read or its name cannot stand in a script.
// A relation that cannot be written is left out, with a comment line: on the
// AVA side one whose item's factor text is not a plain decimal number (or
// whose item is gone), on the cost side one whose entry codes cannot stand in
// a string literal or whose factor is not finite. `leftOut`, when given,
// receives their number.
[[nodiscard]] bool BuildAVAPropertyScript(const UniString& name, UniString& script, uint32_t* leftOut = nullptr);
[[nodiscard]] bool BuildCostPropertyScript(const UniString& name, UniString& script, uint32_t* leftOut = nullptr);

// What the builders above write, for those that make the same lines in
// another form. The set's name as a script line holds it: false when the set
// cannot be read or its name cannot stand in a script as it is.
[[nodiscard]] bool ScriptSetName(int32_t set, std::string& name);
// The texts of the comment line of a relation left out: an AVA relation whose
// item is gone (null) or whose factor is no number; a cost relation whose
// codes cannot stand in a script or whose factor is not finite.
UniString AVALeftOutText(const AVARelationRec& r, const AVAItemRec* item);
UniString CostLeftOutText(const std::string& entryCode, const std::string& componentCode, bool finiteFactor);

// Creates the library part of that name in `folder`, or replaces the property
// script of the existing one. false for an empty name or one that does not fit
// the folder (FitsDataFolder), when the script cannot be built, the location
// cannot be formed, or the host refuses.
[[nodiscard]] bool GenerateAVAPropertyObject(const UniString& name, const Location& folder);
[[nodiscard]] bool GenerateCostPropertyObject(const UniString& name, const Location& folder);

// Relations the last call of a generator left out of its script (0 when it
// failed before the script was built).
uint32_t RelationsLeftOutByLastGeneration();

// "__<prefix>_<n>__" with the next running number whose name is free for the
// side; false (name untouched) once the running number is exhausted, or when
// the name does not fit the side's data folder.
[[nodiscard]] bool MakeNewObjectName(UniString& name, bool costSide);
// Whether a new property object of that side may take the name: it fits the
// side's data folder and the host has no part of that name, or the side
// deleted it since loading.
bool IsObjectNameFree(const UniString& name, bool costSide);

// The running number of new names (0 at module load).
extern int32_t nameCounter;

}  // namespace mv
