// The library parts the host holds, by name, and their property scripts: one
// walk over the host's parts instead of a search for every name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/uni_string.h"

namespace mv {

class PartScripts {
 public:
  // Walks the host's library parts once; a part the host cannot give is
  // passed over.
  void Load();
  // The host's index of the first part of exactly that name (as the host's
  // own search finds it); 0 when there is none.
  int32_t IndexOf(const UniString& name) const;
  // The property script of part `index` as 8-bit text; false when the host
  // gives none.
  static bool ScriptOf(int32_t index, std::string& script);

 private:
  std::unordered_map<std::u16string, int32_t> byName_;
};

// The lines of a script that carry its links: the set line, the component
// and reference lines and the comment lines of the generator, in order. A
// part whose lines differ from those generation would write now is out of
// date.
std::vector<std::string_view> LinkLinesOf(std::string_view script);

}  // namespace mv
