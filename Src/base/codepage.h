// Conversion between UTF-16 and the host's default 8-bit character code,
// which is Windows-1252 on every platform.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace mv {

// Every byte maps to one UTF-16 unit. The five codes that Windows-1252 leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same
// value, so any byte string survives a round trip.
char16_t CodePageToUnit(unsigned char byte);
// CodePageToUnit of every byte, for loops over 8-bit text. The map is
// one-to-one, so two byte strings are equal exactly when their units are.
extern const std::array<char16_t, 256> kCodePageUnits;
std::u16string CodePageToUtf16(std::string_view bytes);
// The units of `count` bytes into `units` (which must not overlap them). Fast
// on long texts: runs without a byte of 0x80..0x9F widen byte by byte.
void CodePageToUnits(const unsigned char* bytes, size_t count, char16_t* units);

// Units the code cannot represent become '?'.
unsigned char UnitToCodePage(char16_t unit);
std::string Utf16ToCodePage(std::u16string_view units);
// Whether the code represents every unit, so that the text survives a round
// trip through 8-bit text.
bool IsCodePageText(std::u16string_view units);

}  // namespace mv
