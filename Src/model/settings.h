// The settings block: both data folders and the definition file table,
// framed with the class identities, stored in the host's preference store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/channel.h"
#include "records.h"

namespace mv {

// The settings version handed to the host: main in bits 8-15, minor in 0-7.
constexpr uint8_t kSettingsMainVersion = 1;
constexpr uint8_t kSettingsMinorVersion = 0;

int32_t WriteSettingsBlock(MemoryOutputChannel& out, const LinkCostPropertiesRec& cost,
                           const LinkAVAPropertiesRec& ava);

// Reads a stored block into the two records (both data folders and the
// definition file table); true when both frames were read. The records change
// only when the whole block read. Any bytes are safe: a length or count is
// never trusted beyond the bytes that are left.
[[nodiscard]] bool ReadSettingsBlock(const uint8_t* data, size_t size, uint16_t platformSign, LinkCostPropertiesRec& cost,
                       LinkAVAPropertiesRec& ava);

// Stores the settings of costLinks and avaLinks in the host's preference store
// under the settings version (main, minor). 0 when stored, or when the version
// is not the current one and nothing was to be stored; otherwise the error of
// the channel or of the host.
[[nodiscard]] int32_t StoreSettingsBlock(uint8_t mainVersion, uint8_t minorVersion);

}  // namespace mv
