#pragma once
// The record in which every pipeline stage hands its samples on: from the pitch stage
// on, 32-bit floats stored channel after channel, each channel max-frames long.

#include <cstdint>

#include "sound/core/SndTypes.h"

struct SndBufferMarker; // a cue point carried with the samples

struct SndAudioBuffer {
  void* data = nullptr;
  uint32_t channelMask = 0;
  // The pipeline's last result: SND_NeedsData, SND_DataReady or SND_NoMoreData.
  uint32_t status = SND_NeedsData;
  uint16_t maxFrames = 0;
  uint16_t validFrames = 0;
  uint16_t markerCount = 0;
  // From the lower engine's pool, owned by the buffer while it travels; handed to the
  // playing manager as an SndBufferMarkerList.
  SndBufferMarker* markers = nullptr;
  // Travel with the samples to the position repository.
  uint32_t position = 0xFFFFFFFFu;
  float rate = 1.0f;
  uint32_t positionWord1 = 0xFFFFFFFFu;
  uint32_t positionWord2 = 1;

  uint32_t NumChannels() const;
  float* Channel(uint32_t index) const { return static_cast<float*>(data) + index * maxFrames; }

  // Takes maxFrames x channels floats from the buffer cache; SND_InsufficientMemory when
  // out of memory.
  [[nodiscard]] SNDRESULT Allocate(uint16_t frames, uint32_t mask);
  // Gives the memory back to the cache it came from.
  void Free();
  void ZeroFrames(uint32_t frames);
  // Every valid sample that is no finite number becomes 0. A plug-in's output goes
  // through this: summed on a bus, one such sample takes every other voice of the bus
  // with it, and a filter that kept one in its memory would never give a number again.
  void SilenceNonFinite() { SilenceNonFinite(validFrames); }
  // The same over the first `frames` frames (at most maxFrames), valid or not.
  void SilenceNonFinite(uint32_t frames);
  void ResetPosition() {
    position = 0xFFFFFFFFu;
    rate = 1.0f;
    positionWord1 = 0xFFFFFFFFu;
    positionWord2 = 1;
  }
};
