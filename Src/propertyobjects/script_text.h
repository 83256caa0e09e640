// How texts go into property scripts.
//
// Scripts are lines of the host's script language: string literals in double
// quotes, "!" starting a comment to the end of the line. Texts that come from
// files or the host (item display texts, entry codes, set names, multiplier
// texts) must not change a script's structure.
//
// - A text that only describes (an item's display text, the texts of a
//   comment line) is made safe: a double quote becomes an apostrophe and
//   every control character (below 0x20, and 0x7F) a blank, so it can
//   neither end a string literal nor start a line.
// - A text that names something the host looks up, and the script reader
//   reads back (set names, entry codes), is written only as it stands: the
//   language has no escape within a string literal, so a text that
//   ScriptSafe would change cannot stand in a script at all.
// - A number taken from a file is written only when it is a plain decimal
//   number.
#pragma once

#include <optional>
#include <string>

#include "base/uni_string.h"

namespace mv {

UniString ScriptSafe(const UniString& text);
std::string ScriptSafe(const std::string& text);

// Whether an 8-bit text can stand in a string literal unchanged: no double
// quote, no control character.
bool FitsScriptString(const std::string& text);

// A factor text of a definition file as the script writes it: an optional
// sign, digits with at most one decimal mark (',' or '.'), at least one
// digit, blanks and tabs around it; written with a point, without a '+', with
// a 0 before a leading mark and without a trailing one ("1,05" -> "1.05",
// "-,5" -> "-0.5", "5," -> "5"). No value for any other text, and for a number
// beyond the range of a double.
std::optional<UniString> ScriptNumber(const UniString& factorText);
// The same number as 8-bit text into `number`; false where ScriptNumber has
// no value.
bool ScriptNumberText(const UniString& factorText, std::string& number);

}  // namespace mv
