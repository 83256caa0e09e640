/*
 * Both overloads pass a copy of the text through one per-character filter, so its length never
 * changes.
 */
#include "script_text.h"

namespace mv {
namespace {

template <typename Char>
Char Safe(Char c) {
  if (c == Char('"')) return Char('\'');
  if (c < 0x20 || c == 0x7F) return Char(' ');
  return c;
}

}  // namespace

UniString ScriptSafe(const UniString& text) {
  std::u16string u = text.Units();
  for (char16_t& c : u) c = Safe(c);
  return UniString(std::move(u));
}

std::string ScriptSafe(const std::string& text) {
  std::string s = text;
  // Where char is signed, a byte such as 0xE4 would be negative, pass the below-0x20 test and turn
  // blank without the unsigned cast.
  for (char& c : s) c = static_cast<char>(Safe(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace mv
