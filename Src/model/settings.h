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

// Reads a stored block into the two records; true when both frames were read.
// A failure in the middle keeps what was read so far. Any bytes are safe: a
// length or count is never trusted beyond the bytes that are left.
bool ReadSettingsBlock(const uint8_t* data, size_t size, uint16_t platformSign, LinkCostPropertiesRec& cost,
                       LinkAVAPropertiesRec& ava);

}  // namespace mv
