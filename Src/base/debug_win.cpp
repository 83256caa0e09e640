#include <windows.h>

#include <cstdio>

#include "debug.h"
#include "uni_string.h"

namespace mv::native {

// stderr for a host started from a console; OutputDebugString for one that
// has none, where a debugger or a debug monitor shows it.
void WriteDebugText(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  const UniString unicode = UniString::FromUtf8(text);
  const std::u16string& units = unicode.Units();
  std::wstring wide(units.begin(), units.end());
  OutputDebugStringW(wide.c_str());
}

}  // namespace mv::native
