#pragma once
// The state-group part of the node-base record: the state groups a node follows, each with its
// synchronisation type and the state objects its states map to. Damage on request:
// counts larger than their data.

#include <cstdint>
#include <vector>

namespace quill::tools {

struct SndNodeStateMappingDesc {
  uint32_t stateID = 0;
  uint32_t stateObjectID = 0;
};

struct SndNodeStateGroupDesc {
  uint32_t groupID = 0;
  uint8_t syncType = 0;
  std::vector<SndNodeStateMappingDesc> states;
  uint16_t extraStates = 0; // damage
};

// The part as SndNodeBaseDesc::stateGroups takes it.
std::vector<uint8_t> StateGroupsPart(const std::vector<SndNodeStateGroupDesc>& groups,
                                     uint32_t extraGroups = 0);

} // namespace quill::tools
