// The system's reason for a failure of a Windows call, for the host's messages.
#include <windows.h>

#include <string>

#include "text.h"

namespace merivo::host {

std::string LastSystemError() {
  const DWORD code = GetLastError();
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                           MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = 0;
  return n > 0 ? std::string(text) : "error " + std::to_string(code);
}

}  // namespace merivo::host
