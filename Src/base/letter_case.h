// Letter case as Windows' file systems see it: two names that differ only in
// the case of their letters name one file there. The rule is the system's
// ordinal comparison that ignores case: every UTF-16 unit is mapped to its
// uppercase partner, units outside the Basic Multilingual Plane (surrogates)
// stay as they are, and nothing else is folded (no "ß" to "SS", no
// normalisation). The same rule holds on every system, so that a name is the
// same name whichever workstation reads it.
#pragma once

#include <string_view>

namespace mv {

// The uppercase partner of a unit: a letter whose uppercase letter maps back
// to it by lowercase ("a" to "A", "ä" to "Ä", "λ" to "Λ"); any other unit
// stays ("ß", "ı", "µ", digits, surrogates).
char16_t UpperCaseUnit(char16_t unit);

// Whether two texts are equal but for letter case: as long as each other, and
// unit for unit equal after UpperCaseUnit.
bool EqualButForCase(std::u16string_view a, std::u16string_view b);

}  // namespace mv
