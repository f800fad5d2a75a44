#pragma once
// Body writers of action items (type 3): the record every action shares (target, delay
// and its range, whether a parameter block follows) and each class's parameter block.
// Damage on request: exception counts larger than their data.

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/sound/SndBankWriter.h"

namespace quill::tools {

struct SndActionDesc {
  uint32_t targetID = 0;
  uint32_t delayMs = 0;
  uint32_t delayMinMs = 0;
  uint32_t delayMaxMs = 0;
  // The class's block; without one the presence word is 0 and the item ends there.
  std::optional<std::vector<uint8_t>> params;
};

// The ID, the type word, then the shared record and the block.
SndBankItemDesc ActionRecordItem(uint32_t id, uint32_t typeWord, const SndActionDesc& desc);

// A fade: time and random range in ms, and its curve.
struct SndActionFadeDesc {
  uint32_t timeMs = 0;
  uint32_t minMs = 0;
  uint32_t maxMs = 0;
  uint8_t curve = 4;
};

struct SndExceptionsDesc {
  std::vector<uint32_t> ids;
  uint32_t extra = 0; // damage: written into the count, not into the data
};

// Play: the fade-in, an empty specific block, the exception list, the bank ID.
std::vector<uint8_t> PlayActionParams(const SndActionFadeDesc& fade, uint32_t bankID,
                                      const SndExceptionsDesc& exceptions = {});
// Stop, pause, resume, mute and the property actions: the fade, the 16-byte specific
// block (zeros when empty), the exception list.
std::vector<uint8_t> ActiveActionParams(const SndActionFadeDesc& fade,
                                        const std::vector<uint8_t>& specific = {},
                                        const SndExceptionsDesc& exceptions = {});
// Specific blocks.
std::vector<uint8_t> PauseSpecific(bool alsoPendingResumes);
std::vector<uint8_t> ResumeSpecific(bool masterResume);
std::vector<uint8_t> ValueSpecific(uint32_t meaning, float value, float min, float max);

std::vector<uint8_t> SeekActionParams(bool percentage, float value, float min, float max, bool snap,
                                      const SndExceptionsDesc& exceptions = {});
std::vector<uint8_t> BypassActionParams(bool bypass, uint8_t mask, const SndExceptionsDesc& exceptions = {});
std::vector<uint8_t> RTPCActionParams(uint32_t rtpcID, float value);
// Set state and set switch: the group, then the state.
std::vector<uint8_t> GroupActionParams(uint32_t groupID, uint32_t stateID);

} // namespace quill::tools
