#pragma once
// The decoded set-ups that the Vorbis voices share: media with the same set-up key and
// the same set-up packet decode it once. Each set-up lives in an arena of its own from
// the lower engine's pool and goes with its last voice. Audio thread only, under the
// engine's main lock.

#include <cstdint>

#include "sound/sources/vorbis/VorbisSetup.h"

namespace SND {

struct VorbisContainerInfo;

struct VorbisSharedSetup {
  VorbisSharedSetup* next;
  uint32_t key;
  uint32_t references;
  VorbisCodecSetup* setup; // in the arena
  void* arena;
  void* wideTables; // the books' wider quick tables; null when there was no room
  // What the set-up was decoded from: another set-up that happens to have the same key
  // must not be handed its tables.
  uint8_t* packet;
  uint32_t packetSize;
  int32_t channels;
  uint8_t log2Short;
  uint8_t log2Long;
};

class CSndVorbisSetupCache {
public:
  static constexpr uint32_t kNumBuckets = 31;
  // Above any set-up the engine's media need, and a bound on what a damaged header can
  // make a voice allocate.
  static constexpr uint32_t kMaxArenaSize = 4u << 20;

  // The set-up of the media with one reference more, decoded on first use. Null when it
  // cannot be decoded or allocated.
  [[nodiscard]] static VorbisSharedSetup* Acquire(const VorbisContainerInfo& info, int32_t channels,
                                                  const uint8_t* packet, uint32_t packetSize);
  // The last reference frees the set-up.
  static void Release(VorbisSharedSetup* shared);
  // Set-ups held.
  static uint32_t Count() { return s_count; }

private:
  static void Free(VorbisSharedSetup* shared);

  static VorbisSharedSetup* s_buckets[kNumBuckets];
  static uint32_t s_count;
};

} // namespace SND
