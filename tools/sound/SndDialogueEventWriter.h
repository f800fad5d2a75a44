#pragma once
// Writes the body of a bank's dialogue-event item (the ID first), for fixtures.

#include <cstdint>
#include <vector>

namespace quill::tools {

struct SndDecisionNode {
  uint32_t key = 0;     // a state or switch ID; 0 matches anything
  uint32_t payload = 0; // InnerNode(first, count) for inner nodes, the audio node ID for leaves
  uint16_t weight = 50;
  uint16_t probability = 100;
};

constexpr uint32_t InnerNode(uint32_t firstChild, uint32_t childCount) {
  return (firstChild & 0xFFFF) | (childCount << 16);
}

std::vector<uint8_t> WriteDialogueEventBody(uint32_t id, const std::vector<uint32_t>& argumentGroups,
                                            uint8_t probability, uint8_t mode,
                                            const std::vector<SndDecisionNode>& tree);

} // namespace quill::tools
