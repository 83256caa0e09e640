// What the files of the host's services share: the host that takes the
// registrations, and the texts of their transcript lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "text.h"

namespace merivo::host {

class HostServices;

// The host the registrations go to (see HostServices::MakeCurrent); null
// when there is none.
HostServices* CurrentHost();

// A UTF-16 text of the add-on as a transcript line shows it.
inline std::string U8(std::u16string_view text) { return Utf16ToUtf8(text); }

// A version or flag word as the transcript shows it: 0x and at least four
// hex digits.
inline std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

}  // namespace merivo::host
