// Text conversions of the simulated host: UTF-8, UTF-16 and Windows-1252.
// The platform library, the host executable and the resource compiler all
// convert through these, so that every part follows the same rules.
#pragma once

#include <merivo/platform_api.h>
#include <merivo/records.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace merivo::platform {

// What happens to a surrogate that is not half of a pair.
//   Replace: it is not a character. Encoding writes U+FFFD in its place;
//            decoding treats an encoded surrogate (ED A0 80 - ED BF BF) as
//            an invalid sequence.
//   Keep:    it is written as its own 3-byte sequence and read back as the
//            same unit, so that any UTF-16 text survives a round trip
//            through UTF-8 (the host's project files rely on this).
enum class LoneSurrogates { Replace, Keep };

// Decodes the UTF-8 sequence at text[pos] and moves pos past it. Answers
// nullopt and leaves pos alone when the sequence is invalid: a bad lead or
// continuation byte, a truncated or overlong sequence, a value above
// U+10FFFF, or an encoded surrogate unless `surrogates` is Keep.
MV_PLATFORM_API std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos,
                                                   LoneSurrogates surrogates = LoneSurrogates::Replace);

// Appends the UTF-8 or UTF-16 form of code point c (at most U+10FFFF).
MV_PLATFORM_API void AppendUtf8(std::string& out, char32_t c);
MV_PLATFORM_API void AppendUtf16(std::u16string& out, char32_t c);

// UTF-8 to UTF-16; each byte that does not start a valid sequence becomes
// one U+FFFD and decoding goes on at the next byte.
MV_PLATFORM_API std::u16string Utf8ToUtf16(std::string_view text, LoneSurrogates surrogates = LoneSurrogates::Replace);
// UTF-16 to UTF-8; a surrogate pair is one 4-byte sequence.
MV_PLATFORM_API std::string Utf16ToUtf8(std::u16string_view text, LoneSurrogates surrogates = LoneSurrogates::Replace);

// UTF-16 to Windows-1252, one byte per character: U+0000-U+007F and
// U+00A0-U+00FF map to the same byte, the 27 characters of bytes 0x80-0x9F
// to their bytes, anything else (a surrogate pair, a lone surrogate and
// U+0080-U+009F included) to one '?'.
MV_PLATFORM_API std::string Utf16ToCp1252(std::u16string_view text);
// Windows-1252 to UTF-16; the five unassigned bytes 0x81, 0x8D, 0x8F, 0x90
// and 0x9D become U+FFFD.
MV_PLATFORM_API std::u16string Cp1252ToUtf16(std::string_view text);

// Copies text into a buffer of `capacity` units the way the C API answers
// texts: at most capacity - 1 units and a zero, one unit fewer when the cut
// would split a surrogate pair; nothing with a null buffer or capacity 0.
// Answers the full length, clamped to INT32_MAX.
MV_PLATFORM_API int32_t CopyUtf16Out(std::u16string_view text, MvChar16* out, int32_t capacity);

}  // namespace merivo::platform
