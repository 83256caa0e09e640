// Reads arbitrary bytes as a stored settings block, in both byte orders.
#include <cstddef>
#include <cstdint>

#include "model/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint16_t sign : {mv::kPlatformSignLittleEndian, mv::kPlatformSignBigEndian}) {
    mv::LinkCostPropertiesRec cost;
    mv::LinkAVAPropertiesRec ava;
    static_cast<void>(mv::ReadSettingsBlock(data, size, sign, cost, ava));
    // Every element costs at least a frame header and a block length.
    if (ava.defFiles.size() > size / (mv::kFrameHeaderBytes + mv::kBlockLengthBytes)) __builtin_trap();
  }
  return 0;
}
