/*
 * Serialises a dialogue event as its ID, argument groups, two settings bytes and a flat decision
 * tree, whose nodes keep the caller's order.
 */
#include "tools/sound/SndDialogueEventWriter.h"

#include "platform/system/ByteWriter.h"

namespace quill::tools {

std::vector<uint8_t> WriteDialogueEventBody(uint32_t id, const std::vector<uint32_t>& argumentGroups,
                                            uint8_t probability, uint8_t mode,
                                            const std::vector<SndDecisionNode>& tree) {
  plat::ByteWriter writer;
  writer.U32(id).U32(static_cast<uint32_t>(argumentGroups.size()));
  for (const uint32_t group : argumentGroups) {
    writer.U32(group);
  }
  // The tree is declared in bytes, not nodes: a node is 4 + 4 + 2 + 2 = 12, so three nodes declare
  // 36.
  writer.U32(static_cast<uint32_t>(tree.size() * 12)).U8(probability).U8(mode);
  for (const SndDecisionNode& node : tree) {
    writer.U32(node.key).U32(node.payload).U16(node.weight).U16(node.probability);
  }
  return writer.Take();
}

} // namespace quill::tools
