/*
 * Serialises state groups into one byte vector: a 32-bit group count, then each group's ID, sync
 * byte, 16-bit state count and ID pairs.
 */
#include "tools/sound/SndNodeStateGroupsWriter.h"

#include "platform/system/ByteWriter.h"

namespace quill::tools {

std::vector<uint8_t> StateGroupsPart(const std::vector<SndNodeStateGroupDesc>& groups, uint32_t extraGroups) {
  plat::ByteWriter writer;
  writer.U32(static_cast<uint32_t>(groups.size() + extraGroups));
  for (const SndNodeStateGroupDesc& group : groups) {
    writer.U32(group.groupID).U8(group.syncType);
    // The sum is cut to 16 bits, so states plus extras must stay within 65535.
    writer.U16(static_cast<uint16_t>(group.states.size() + group.extraStates));
    for (const SndNodeStateMappingDesc& state : group.states) {
      writer.U32(state.stateID).U32(state.stateObjectID);
    }
  }
  return writer.Take();
}

} // namespace quill::tools
