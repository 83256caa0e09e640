// How texts go into property scripts.
//
// Scripts are lines of the host's script language: string literals in double
// quotes, "!" starting a comment to the end of the line. Texts that come from
// files or the host (item display texts, entry codes, set names, multiplier
// texts) must not change a script's structure, so before they are inserted
// a double quote becomes an apostrophe and every control character (below
// 0x20, and 0x7F) a blank: such a text can neither end a string literal nor
// start a line.
#pragma once

#include <string>

#include "base/uni_string.h"

namespace mv {

UniString ScriptSafe(const UniString& text);
std::string ScriptSafe(const std::string& text);

}  // namespace mv
