#pragma once
// The output rate and the lengths derived from it that the kernels read. The lower
// engine sets these once when it starts; until then they describe 48000 Hz.

#include <cstdint>

struct SndOutputTiming {
  uint32_t sampleRate = 48000;
  uint32_t bufferMs = 21;        // trunc(1024 / (0.001 x rate))
  uint32_t halfBufferMs = 10;    // trunc(1024 x 1000 / rate x 0.5)
  uint32_t filterSubBlock = 127; // frames per low-pass ramp step

  static SndOutputTiming FromRate(uint32_t rate);
};

extern SndOutputTiming g_SndOutputTiming;
