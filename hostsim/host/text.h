// Text helpers of the simulated host: UTF-8, UTF-16 and Windows-1252
// conversions, GUID text, result code names and a small line tokenizer
// shared by the project files and the session scripts.
#pragma once

#include <merivo/records.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace merivo::host {

// UTF-8 to UTF-16. Encoded surrogates (as written by Utf16ToUtf8 for lone
// surrogates) come back as the same unit; an invalid byte becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate is written as its own 3-byte sequence, so
// every UTF-16 text survives a round trip through a file.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-16 to Windows-1252, one byte per character; '?' for a character the
// code lacks (a surrogate pair is one character).
std::string Utf16ToCp1252(std::u16string_view text);
std::string Cp1252ToUtf8(std::string_view text);
inline std::string Utf8ToCp1252(std::string_view text) { return Utf16ToCp1252(Utf8ToUtf16(text)); }

// A zero-terminated UTF-16 text read from foreign memory: at most maxUnits
// units; a text filling all of them has no terminator.
std::u16string ReadU16(const MvChar16* text, std::size_t maxUnits);
// A zero-terminated 8-bit text of a fixed field of `capacity` bytes.
std::string ReadField8(const char* field, std::size_t capacity);
// Writes text into a field of `capacity` bytes: at most capacity - 1 bytes
// and a zero; the rest of the field is zeroed.
void WriteField8(char* field, std::size_t capacity, std::string_view text);
// Writes UTF-16 text into a field of `capacity` units, zero-filling the rest;
// a text of `capacity` units or more fills the field with no terminator.
void WriteFieldU16(MvChar16* field, std::size_t capacity, std::u16string_view text);

// GUID text form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}; braces optional on input.
std::string GuidToText(const MvGuid& guid);
std::optional<MvGuid> ParseGuid(std::string_view text);

// "ErrNoHostTable (0x81060001)", "0", "ResultRefused (-7004)", "-12".
std::string ResultText(int32_t result);
// A result code written in a script: decimal, 0x hexadecimal (as 32 bits) or
// one of the symbolic names used by ResultText.
std::optional<int32_t> ParseResult(std::string_view text);
// A plain signed decimal or 0x hexadecimal integer.
std::optional<int64_t> ParseInteger(std::string_view text);
// The value of a hex digit (either case); -1 for any other character.
int HexValue(char c);

// One word of a line: blank-separated, or a double-quoted text with \" and
// \\ escapes. begin/end are byte offsets of the word in the line.
struct Token {
  std::string value;
  bool quoted = false;
  std::size_t begin = 0;
  std::size_t end = 0;
};
struct Line {
  std::string raw;
  std::vector<Token> tokens;
  // The text from token i on: the token's value when it is the last one and
  // quoted, else the raw rest of the line (trailing blanks removed).
  std::string RestFrom(std::size_t i) const;
};
// Splits a line; nullopt with *error set for an unterminated quote.
std::optional<Line> Tokenize(std::string_view line, std::string* error);

std::string_view Trim(std::string_view text);
std::string Quote(std::string_view utf8);

#if defined(_WIN32)
// The system's reason for the last failure of a Windows call (GetLastError),
// in English words where it has them.
std::string LastSystemError();
#endif

}  // namespace merivo::host
