/*
 * Writes a sound's body through one writer, where the call order is the byte order, and wraps it
 * as an item.
 */
#include "tools/sound/SndSoundItems.h"

#include "platform/system/ByteWriter.h"

namespace quill::tools {

SndBankItemDesc SoundItem(uint32_t id, const SndSoundDesc& desc, bool feedback) {
  plat::ByteWriter writer;
  WriteSourceRecord(writer, desc.source);
  WriteNodeBaseRecord(writer, desc.node, feedback);
  // The cast keeps the bit pattern: -1 is written as 0xFFFF.
  writer.U16(static_cast<uint16_t>(desc.loopCount)).U16(desc.loopMin).U16(desc.loopMax);
  return MakeItem(SndBankItemType::Sound, id, writer.Data());
}

} // namespace quill::tools
