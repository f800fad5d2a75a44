#include "sound/pipeline/SndOutputTiming.h"

SndOutputTiming g_SndOutputTiming;

SndOutputTiming SndOutputTiming::FromRate(uint32_t rate) {
  SndOutputTiming timing;
  timing.sampleRate = rate;
  if (rate == 0) {
    return timing;
  }
  timing.bufferMs = static_cast<uint32_t>(1024.0 / (0.001 * rate));
  timing.halfBufferMs = static_cast<uint32_t>(1024.0 * 1000.0 / rate * 0.5);
  // The constant is the float nearest 1/48000, so 48000 Hz gives 127 frames, not 128.
  timing.filterSubBlock =
      static_cast<uint32_t>(static_cast<double>(rate) * static_cast<double>(2.0833333e-5f) * 128.0);
  return timing;
}
