// UTF-8 text: telling it from 8-bit text and decoding it to UTF-16 units.
#pragma once

#include <cstddef>
#include <string_view>

namespace mv {

// The byte order mark a UTF-8 text may start with.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Whether the text holds bytes beyond ASCII and every one of them belongs to
// a well-formed UTF-8 sequence (shortest form, no surrogate, at most
// U+10FFFF): such a text is UTF-8 and not 8-bit text in the host's code.
bool IsNonAsciiUtf8(std::string_view text);

// The UTF-16 units of a UTF-8 text into `units`, which has room for at least
// text.size() units; answers how many. Each byte of a sequence that is not
// well-formed becomes U+FFFD.
size_t Utf8ToUnits(std::string_view text, char16_t* units);

}  // namespace mv
