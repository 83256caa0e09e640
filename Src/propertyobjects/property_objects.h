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
// The comment line after a cost reference line carries the quantity field
// number, so that the script reader gets every relation back; the host skips
// it as a comment.
#pragma once

#include <cstdint>

#include "base/location.h"
#include "base/uni_string.h"

namespace mv {

// The scripts of one name, from the side's relation table. false when the
// side's list-data set cannot be read.
[[nodiscard]] bool BuildAVAPropertyScript(const UniString& name, UniString& script);
[[nodiscard]] bool BuildCostPropertyScript(const UniString& name, UniString& script);

// Creates the library part of that name in `folder`, or replaces the property
// script of the existing one. false for an empty name or one that is not a
// usable object name, when the set cannot be read, the location cannot be
// formed, or the host refuses.
[[nodiscard]] bool GenerateAVAPropertyObject(const UniString& name, const Location& folder);
[[nodiscard]] bool GenerateCostPropertyObject(const UniString& name, const Location& folder);

// "__<prefix>_<n>__" with the next running number whose name is free for the
// side; false (name untouched) once the running number is exhausted.
[[nodiscard]] bool MakeNewObjectName(UniString& name, bool costSide);
// Whether a new property object of that side may take the name.
bool IsObjectNameFree(const UniString& name, bool costSide);

// The running number of new names (0 at module load).
extern int32_t nameCounter;

}  // namespace mv
