#pragma once
// Body writers of effect share sets (item type 18) and custom effects (type 19): the
// plug-in, its parameter block, the media it uses and its game-parameter curves.
// Damage on request: sizes and counts larger than the data written.

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/sound/SndBankWriter.h"

namespace quill::tools {

struct SndFxPointDesc {
  float x = 0.0f;
  float y = 0.0f;
  uint32_t interpolation = 4;
};

struct SndFxRTPCDesc {
  uint32_t rtpcID = 0;
  uint32_t paramID = 0;
  uint32_t curveID = 0;
  uint8_t scaling = 0;
  std::vector<SndFxPointDesc> points;
  uint16_t extraPoints = 0; // damage: counted, not written
};

struct SndFxDesc {
  uint32_t pluginID = 0xFFFFFFFF; // none
  std::vector<uint8_t> params;
  std::optional<uint32_t> declaredParamSize;       // damage: a size other than the block's
  std::vector<std::pair<uint8_t, uint32_t>> media; // {index, media ID}
  uint8_t extraMedia = 0;                          // damage: counted, not written
  std::vector<SndFxRTPCDesc> rtpc;
  uint16_t extraRTPC = 0; // damage: counted, not written
};

// The body after the ID, as both types share it.
std::vector<uint8_t> FxBody(const SndFxDesc& desc);
SndBankItemDesc FxShareSetItem(uint32_t id, const SndFxDesc& desc);
SndBankItemDesc FxCustomItem(uint32_t id, const SndFxDesc& desc);

} // namespace quill::tools
