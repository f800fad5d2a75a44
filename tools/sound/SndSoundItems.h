#pragma once
// The body writer of sounds (item type 2): the source record, the node-base record, the
// loop count and its modifier range.

#include <cstdint>

#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndNodeBaseWriter.h"

namespace quill::tools {

struct SndSoundDesc {
  SndSourceDesc source;
  SndNodeBaseDesc node;
  int16_t loopCount = 1; // 0: endless
  uint16_t loopMin = 0;
  uint16_t loopMax = 0;
};

// `feedback`: the bank's nodes carry the motion fields.
SndBankItemDesc SoundItem(uint32_t id, const SndSoundDesc& desc, bool feedback = false);

} // namespace quill::tools
