#pragma once
// A few recently freed sample blocks in 1 KB size classes, kept in front of the lower
// engine's pool so that the pipeline's per-buffer allocations rarely reach the pool.
// Audio thread only, under the engine's main lock: no lock of its own.

#include <cstdint>

class SndAudioBufferCache {
public:
  static constexpr uint32_t kNumClasses = 24;
  static constexpr uint32_t kClassBytes = 1024;
  static constexpr uint32_t kBlocksPerClass = 2;
  // 1024 frames of 5.1 floats, the largest block a voice needs.
  static constexpr uint32_t kLargestBlock = kNumClasses * kClassBytes;

  // A block of at least size bytes (16-byte aligned), or null when the pool is out
  // of memory.
  [[nodiscard]] static void* Get(uint32_t size);
  // Takes a block back from Get. It goes to the class it was taken from, whatever size
  // the caller names.
  static void Release(uint32_t size, void* block);
  // Frees every block the classes hold (the lower engine's shutdown).
  static void Term();

  static uint32_t ClassOf(uint32_t size) {
    return ((size < kClassBytes ? kClassBytes : size) - 1) / kClassBytes;
  }
  static uint32_t HeldBlocks(uint32_t sizeClass);
};
