#pragma once
// What a voice needs of the motion devices' keeper: whether there are devices, which
// players its motion reaches, and the mix of its buffer for them. The keeper sets
// g_pVoiceMotion while it lives; until then voices send nothing to motion.

#include <cstdint>

struct SndMotionBlock;
struct SndVPLState;

class ISndVoiceMotion {
public:
  virtual bool HasDevices() const = 0;
  // The block's players and the players' listeners for this buffer, from the voice's
  // listener mask.
  virtual void PrepareVoice(SndMotionBlock& block, uint32_t voiceListenerMask) const = 0;
  // The voice's buffer into its players' mixes; the block's levels become the last ones.
  virtual void MixVoice(SndVPLState& state, SndMotionBlock& block) = 0;

protected:
  ~ISndVoiceMotion() = default;
};

inline ISndVoiceMotion* g_pVoiceMotion = nullptr;
