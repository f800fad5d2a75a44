#pragma once
// Shared by the kernel tests: the audio thread renders with flush-to-zero on, so the
// kernels are tested in the same mode, and the previous mode comes back afterwards.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndFlushToZero.h"

class KernelTest : public ::testing::Test {
private:
  SndFlushToZeroScope flushToZero_;
};

// A buffer over memory the test owns (the kernels never allocate).
struct TestBuffer {
  std::vector<float> samples;
  SndAudioBuffer buffer;

  TestBuffer(uint32_t channelMask, uint16_t frames, float fill = 0.0f)
      : samples(static_cast<size_t>(frames) * SndChannelCountOf(channelMask), fill) {
    buffer.data = samples.data();
    buffer.channelMask = channelMask;
    buffer.maxFrames = frames;
    buffer.validFrames = frames;
  }
  float* Channel(uint32_t k) { return buffer.Channel(k); }

  static uint32_t SndChannelCountOf(uint32_t mask) {
    uint32_t n = 0;
    for (; mask != 0; mask &= mask - 1) {
      ++n;
    }
    return n;
  }
};

inline double AmplitudeDb(double amplitude) {
  return 20.0 * std::log10(amplitude);
}
