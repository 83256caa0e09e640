// The library parts the host holds, by name, and their property scripts: one
// walk over the host's parts instead of a search for every name.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/uni_string.h"
#include "host/host_calls.h"

namespace mv {

class PartScripts {
 public:
  // Walks the host's library parts once; a part the host cannot give is
  // passed over.
  void Load();
  // The host's index of the first part of exactly that name (as the host's
  // own search finds it); 0 when there is none.
  int32_t IndexOf(const UniString& name) const;
  // Calls `use` with the property script of part `index` as 8-bit text, and
  // answers whether the host gave one. The host's text handle is disposed of
  // on every path.
  template <typename Use>
  static bool WithScript(int32_t index, Use&& use) {
    MvLibPartSectionHeader header{};
    header.sectionType = MV_SECTION_PROPERTY_SCRIPT;
    char* text = nullptr;
    const int32_t result = GetLibPartSection(index, header, text);
    struct Handle {
      char* text;
      ~Handle() {
        if (text) DisposeHandle(text);
      }
    } handle{text};
    if (result != 0 || !text) return false;
    use(std::string_view(text, std::strlen(text)));
    return true;
  }

 private:
  std::unordered_map<std::u16string, int32_t> byName_;
};

// Whether two scripts hold the same lines that carry links: the set line, the
// component and reference lines and the comment lines of the generator, in
// order. Other lines, blank lines and the kind of line end do not count. A
// part whose lines differ from those generation would write now is out of
// date.
bool SameLinkLines(std::string_view a, std::string_view b);

}  // namespace mv
