#pragma once
// The audio format a plug-in is initialised with: a sample rate and one packed word
// (channel mask in bits 0-17, bits per sample 18-23, block align 24-28, sample type
// 29-30, and bit 31 set for non-interleaved data).

#include <cstdint>

struct SndAudioFormat {
  uint32_t uSampleRate = 0;
  uint32_t uFormatBits = 0;

  uint32_t GetChannelMask() const { return uFormatBits & kChannelMaskBits; }

  static constexpr uint32_t kChannelMaskBits = 0x3FFFF;
};
