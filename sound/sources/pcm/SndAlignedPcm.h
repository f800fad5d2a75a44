#pragma once
// The pipeline reads a PCM source's 16-bit samples where they lie, so they must lie on
// an even byte. A medium at an odd place (a bank may put one at any offset, and a writer
// may leave out the pad byte after a chunk of odd size) has its frames copied, a buffer
// at a time, into a block of the buffer cache.

#include <cstdint>

class SndAlignedPcm {
public:
  SndAlignedPcm() = default;
  ~SndAlignedPcm() { Release(); }
  SndAlignedPcm(const SndAlignedPcm&) = delete;
  SndAlignedPcm& operator=(const SndAlignedPcm&) = delete;

  static bool IsAligned(const void* frames) { return (reinterpret_cast<uintptr_t>(frames) & 1u) == 0; }

  // `frames` frames of `blockAlign` bytes from `data` where the pipeline can read them:
  // `data` itself when it lies on an even byte, else a copy that lasts until Release.
  // At most kSndBufferFrames frames are copied. Null when no block can be had.
  [[nodiscard]] const void* Place(const void* data, uint32_t frames, uint32_t blockAlign);
  // Gives the copy's block back, when there is one.
  void Release();

private:
  void* m_pCopy = nullptr;
  uint32_t m_bytes = 0;
};
