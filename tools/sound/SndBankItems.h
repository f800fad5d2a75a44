#pragma once
// Body writers of the hierarchy chunk's items, and of the records items embed. Each
// returns an item for SndBankWriter::Hierarchy; a new item layout joins as a new
// function here (or in a file of its own beside it).

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/system/ByteWriter.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndDialogueEventWriter.h"

namespace quill::tools {

// Any type: the ID, then `rest` as the caller composed it.
SndBankItemDesc MakeItem(SndBankItemType type, uint32_t id, const std::vector<uint8_t>& rest = {});

// Type 1: the four offsets of a state.
SndBankItemDesc StateItem(uint32_t id, float volume, float lfe, float pitch, float lowPass);

// An action's type word: the kind (0x1000 stop ... 0x4000 play), the scope (0x10 one
// element, 0x20 all, 0x40 all but a list), bit 0 for the posting game object, the
// curve in bits 24-28 and bit 29.
constexpr uint32_t ActionTypeWord(uint32_t kind, uint32_t scope, bool boundToGameObject = false,
                                  uint32_t curve = 0, bool bit29 = false) {
  return kind | scope | (boundToGameObject ? 1u : 0u) | (curve & 0x1F) << 24 | (bit29 ? 1u << 29 : 0u);
}

// Type 3: the ID, the type word, then `rest`.
SndBankItemDesc ActionItem(uint32_t id, uint32_t typeWord, const std::vector<uint8_t>& rest = {});

// Type 15, through the dialogue event's own body writer.
SndBankItemDesc DialogueEventItem(uint32_t id, const std::vector<uint32_t>& argumentGroups,
                                  uint8_t probability, uint8_t mode,
                                  const std::vector<SndDecisionNode>& tree);

// A plug-in's class key: type in the low 4 bits (1 codec, 2 source plug-in, 5 motion
// source plug-in).
constexpr uint32_t PluginKey(uint32_t pluginID, uint32_t companyID, uint32_t type) {
  return (pluginID * 4096 + companyID) * 16 + type;
}

struct SndSourceDesc {
  uint32_t pluginKey = PluginKey(0, 0, kSndPluginTypeCodec);
  uint32_t streamType = kSndStreamTypeBank;
  uint32_t sourceID = 0;
  uint32_t fileID = 0;
  uint32_t offset = 0; // written unless streamed from a file
  uint32_t size = 0;   // written unless streamed from a file
  uint8_t flags = 0;
  std::vector<uint8_t> params;               // written for source and motion plug-ins
  std::optional<uint32_t> declaredParamSize; // damage: a size other than the block's
};

// The source record at the writer's position.
void WriteSourceRecord(plat::ByteWriter& writer, const SndSourceDesc& source);
std::vector<uint8_t> SourceRecord(const SndSourceDesc& source);

} // namespace quill::tools
