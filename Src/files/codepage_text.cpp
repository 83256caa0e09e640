#include "codepage_text.h"

#include "base/codepage.h"

namespace mv {

UniString TextFromFile(std::string_view bytes) {
  const size_t n = bytes.size();
  const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::u16string units(n, u'\0');
  char16_t* out = units.data();
  // Every byte outside 0x80..0x9F is its own unit. Both loops vectorise.
  bool mapped = false;
  for (size_t i = 0; i < n; ++i) mapped |= (in[i] & 0xE0) == 0x80;
  if (!mapped) {
    for (size_t i = 0; i < n; ++i) out[i] = in[i];
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = kCodePageUnits[in[i]];
  }
  return UniString(std::move(units));
}

}  // namespace mv
