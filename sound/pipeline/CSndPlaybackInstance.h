#pragma once
// A playing sound's link between its node and its voice. The core pushes game-parameter
// changes of its positioning curves to it.

#include <cstdint>

#include "sound/core/SndTypes.h"

class CSndPlaybackInstance {
public:
  // `value` points to an f32 of `size` 4. Always SND_Success.
  virtual SNDRESULT SetPositioningRTPC(uint32_t paramID, const float* value, uint32_t size) = 0;

protected:
  ~CSndPlaybackInstance() = default;
};
