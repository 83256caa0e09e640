// The property scripts generation would write now, as the 8-bit text the host
// gives a part's script back in, made from what the report gathered once: the
// catalogue's codes of every entry and each AVA link's item. Byte for byte it
// is what BuildCostPropertyScript and BuildAVAPropertyScript give through
// ToCodePage, without their host searches for every link's component, their
// UTF-16 texts and their formatting: the report compares the link lines of
// every name's part with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/uni_string.h"
#include "model/resource_texts.h"

namespace mv {

// A catalogue entry's codes as generation reads them from the host: its
// component's code and its own (read: the host gave both).
struct EntryScriptCodes {
  bool read = false;
  std::string component, entry;
};

class ExpectedScripts {
 public:
  // `codes` at the entry's index (from 1) of the cost side's set; `itemRows`
  // per AVA relation in table order, as ReportData holds them.
  ExpectedScripts(std::vector<EntryScriptCodes> codes, const std::vector<uint32_t>& itemRows);

  // The name's script into `script` (replaced); false where the builder
  // fails (the side's set cannot be read or named in a script).
  bool Cost(const UniString& name, std::string& script) const;
  bool Ava(const UniString& name, std::string& script) const;

 private:
  // A quantity field row's expression and number as the lines hold them, and
  // the room parameters its expression requests, in the order they are tested.
  struct Field {
    std::string expression, number;
    std::vector<uint8_t> requests;
  };
  // Which parameters a script has requested so far.
  using Requested = std::array<bool, kElementParameterCount>;
  void AppendRequests(const Field& field, Requested& requested, std::string& script) const;
  bool CostCodes(int32_t entry, const EntryScriptCodes*& codes, EntryScriptCodes& looked) const;

  std::vector<EntryScriptCodes> codes_;
  const std::vector<uint32_t>& itemRows_;
  std::vector<Field> fields_;
  std::array<std::string, kElementParameterCount> requestLines_;
  bool costSet_ = false, avaSet_ = false;
  std::string costSetLines_, avaSetLines_;
};

}  // namespace mv
