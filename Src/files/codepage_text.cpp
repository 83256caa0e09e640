#include "codepage_text.h"

#include <array>

#include "host/codepage.h"

namespace mv {
namespace {

const std::array<char16_t, 256>& Table() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = CodePageToUnit(static_cast<unsigned char>(b));
    return t;
  }();
  return table;
}

}  // namespace

UniString TextFromFile(std::string_view bytes) {
  const std::array<char16_t, 256>& table = Table();
  std::u16string units(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) units[i] = table[static_cast<unsigned char>(bytes[i])];
  return UniString(std::move(units));
}

}  // namespace mv
