// What a unit text measures, so that a quantity field's unit ("m²") and a
// cost entry's or item's unit ("m2", "Quadratmeter") can be compared.
#pragma once

#include <cstdint>

#include "base/uni_string.h"

namespace mv {

enum class UnitKind : uint8_t { kUnknown, kLength, kArea, kVolume, kPieces, kLumpSum };

// The kind of a unit text: its letters in lower case, blanks, dots and the
// superscripts ² and ³ taken as 2 and 3. A text this table does not know is
// kUnknown, which never differs from anything.
UnitKind UnitKindOf(const UniString& unit);

// Whether two unit kinds, both known, measure different things.
inline bool UnitsDiffer(UnitKind a, UnitKind b) {
  return a != UnitKind::kUnknown && b != UnitKind::kUnknown && a != b;
}

}  // namespace mv
