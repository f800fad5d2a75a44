#pragma once
// The audio format every source publishes and every pipeline stage reads: a sample
// rate and one packed word. Only what the pipeline's kernels read is here; the
// sources own the rest of the format's story.

#include <bit>
#include <cstdint>

enum class SndSampleType : uint32_t { Integer = 0, Float = 1 };

struct SndAudioFormat {
  uint32_t sampleRate = 0;
  // Bits 0-17 channel mask, 18-23 bits per sample, 24-28 block align in bytes,
  // 29-30 sample type, 31 set for non-interleaved data.
  uint32_t packed = 0;

  void SetAll(uint32_t rate, uint32_t channelMask, uint32_t bitsPerSample, uint32_t blockAlign,
              SndSampleType type, bool nonInterleaved) {
    sampleRate = rate;
    packed = (channelMask & 0x3FFFFu) | ((bitsPerSample & 0x3Fu) << 18) | ((blockAlign & 0x1Fu) << 24) |
             ((static_cast<uint32_t>(type) & 0x3u) << 29) | (nonInterleaved ? 0x80000000u : 0u);
  }

  uint32_t ChannelMask() const { return packed & 0x3FFFFu; }
  uint32_t NumChannels() const { return static_cast<uint32_t>(std::popcount(ChannelMask())); }
  uint32_t BitsPerSample() const { return (packed >> 18) & 0x3Fu; }
  uint32_t BlockAlign() const { return (packed >> 24) & 0x1Fu; }
  SndSampleType SampleType() const { return static_cast<SndSampleType>((packed >> 29) & 0x3u); }
  bool IsNonInterleaved() const { return (packed & 0x80000000u) != 0; }
};

// Speaker bits of a channel mask.
inline constexpr uint32_t kSndSpeakerFrontLeft = 0x1;
inline constexpr uint32_t kSndSpeakerFrontRight = 0x2;
inline constexpr uint32_t kSndSpeakerCentre = 0x4;
inline constexpr uint32_t kSndSpeakerLfe = 0x8;
inline constexpr uint32_t kSndSpeakerRearLeft = 0x10;
inline constexpr uint32_t kSndSpeakerRearRight = 0x20;

inline constexpr uint32_t kSndMaskMono = 0x4;
inline constexpr uint32_t kSndMaskStereo = 0x3;
inline constexpr uint32_t kSndMaskQuad = 0x33;
inline constexpr uint32_t kSndMask51 = 0x3F;

// Asked several times per voice and buffer. The build targets processors without a
// population-count instruction, where the library's fallback is a call; these few
// operations give the same count inline.
inline uint32_t SndChannelCount(uint32_t channelMask) {
  uint32_t bits = channelMask - ((channelMask >> 1) & 0x55555555u);
  bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0Fu;
  return (bits * 0x01010101u) >> 24;
}
