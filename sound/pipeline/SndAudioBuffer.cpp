/*
 * Manages the sample block of an audio buffer: Allocate takes it from the cache and records its
 * shape, Free returns it, and the two sweeps overwrite samples in place, doing nothing when no
 * block is held.
 */
#include "sound/pipeline/SndAudioBuffer.h"

#include <cmath>
#include <cstring>

#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/pipeline/SndAudioFormat.h"

uint32_t SndAudioBuffer::NumChannels() const {
  return SndChannelCount(channelMask);
}

SNDRESULT SndAudioBuffer::Allocate(uint16_t frames, uint32_t mask) {
  // 1024 stereo frames take 1024 x 2 x 4 = 8192 bytes.
  const uint32_t bytes = static_cast<uint32_t>(frames) * SndChannelCount(mask) * sizeof(float);
  void* block = SndAudioBufferCache::Get(bytes);
  if (block == nullptr) {
    return SND_InsufficientMemory;
  }
  // A failed call has changed no field. A block already held is not given back here, so Free must
  // come first.
  data = block;
  channelMask = mask;
  maxFrames = frames;
  validFrames = 0;
  return SND_Success;
}

// A second call finds data null and releases nothing; channelMask and validFrames keep their
// values.
void SndAudioBuffer::Free() {
  if (data != nullptr) {
    SndAudioBufferCache::Release(static_cast<uint32_t>(maxFrames) * NumChannels() * sizeof(float), data);
  }
  data = nullptr;
  maxFrames = 0;
}

void SndAudioBuffer::ZeroFrames(uint32_t frames) {
  if (data == nullptr) {
    return;
  }
  // The memory holds maxFrames frames of every channel; never clear past it.
  const uint32_t capacity = static_cast<uint32_t>(maxFrames) * NumChannels();
  const uint32_t count = frames * NumChannels();
  std::memset(data, 0, (count < capacity ? count : capacity) * sizeof(float));
}

void SndAudioBuffer::SilenceNonFinite(uint32_t frames) {
  if (data == nullptr) {
    return;
  }
  frames = frames < maxFrames ? frames : maxFrames;
  const uint32_t channels = NumChannels();
  for (uint32_t c = 0; c < channels; ++c) {
    float* const samples = Channel(c);
    for (uint32_t f = 0; f < frames; ++f) {
      samples[f] = std::isfinite(samples[f]) ? samples[f] : 0.0f;
    }
  }
}
