#pragma once

#include <cstdint>

#include "sound/core/SndTypes.h"

// One source that the game supplies at post time in place of a placeholder of the bank.
struct SndExternalSourceInfo {
  uint32_t cookie = 0; // the placeholder it stands in for
  uint32_t codecID = 0;
  const char16_t* fileName = nullptr; // streamed from this file, or
  void* memory = nullptr;             // played from this memory
  uint32_t memorySize = 0;
  uint32_t fileID = 0;
};

// The engine's own copy of a post's external sources, names included, shared by
// counted references between the post, its pending actions and its playing item. It
// lives in the default pool.
class SndExternalSourceArray {
public:
  // A copy with one reference, or null when the pool has no room (nothing is kept then).
  [[nodiscard]] static SndExternalSourceArray* Create(const SndExternalSourceInfo* sources, uint32_t count);

  // Safe from any thread.
  void AddRef();
  // The last reference frees the copy and its names.
  void Release();

  uint32_t Count() const { return m_count; }
  const SndExternalSourceInfo& operator[](uint32_t index) const { return m_pSources[index]; }

  // For the pool helpers only: make one with Create and let Release end it.
  SndExternalSourceArray() = default;
  ~SndExternalSourceArray();
  SndExternalSourceArray(const SndExternalSourceArray&) = delete;
  SndExternalSourceArray& operator=(const SndExternalSourceArray&) = delete;

private:
  int32_t m_refCount = 1;
  uint32_t m_count = 0;
  SndExternalSourceInfo* m_pSources = nullptr;
};
