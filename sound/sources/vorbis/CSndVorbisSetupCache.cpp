/*
 * Shares decoded Vorbis set-ups through a small hash table of linked lists with reference counts.
 * Acquire searches the bucket for the key and, on a miss, decodes into a new arena; the entry is
 * linked only after that succeeds, so a search never meets a half-built one. Each successful
 * Acquire needs one Release, and the last one unlinks and frees the entry.
 */
#include "sound/sources/vorbis/CSndVorbisSetupCache.h"

#include <cstring>

#include "sound/core/memory/MemoryMgr.h"
#include "sound/sources/vorbis/VorbisContainer.h"

namespace SND {

VorbisSharedSetup* CSndVorbisSetupCache::s_buckets[kNumBuckets] = {};
uint32_t CSndVorbisSetupCache::s_count = 0;

namespace {

bool Matches(const VorbisSharedSetup& shared, const VorbisContainerInfo& info, int32_t channels,
             const uint8_t* packet, uint32_t packetSize) {
  // The sizes must be compared before memcmp, which could otherwise read past the shorter packet.
  return shared.key == info.setupKey && shared.channels == channels && shared.log2Short == info.log2Short &&
         shared.log2Long == info.log2Long && shared.packetSize == packetSize &&
         std::memcmp(shared.packet, packet, packetSize) == 0;
}

} // namespace

VorbisSharedSetup* CSndVorbisSetupCache::Acquire(const VorbisContainerInfo& info, int32_t channels,
                                                 const uint8_t* packet, uint32_t packetSize) {
  // A reference to the list head, so that the insertion at the end updates the table itself. Key
  // 100 lands in bucket 7.
  VorbisSharedSetup*& bucket = s_buckets[info.setupKey % kNumBuckets];
  for (VorbisSharedSetup* shared = bucket; shared != nullptr; shared = shared->next) {
    if (Matches(*shared, info, channels, packet, packetSize)) {
      ++shared->references;
      return shared;
    }
  }
  if (packetSize == 0 || info.arenaSize == 0 || info.arenaSize > kMaxArenaSize) {
    return nullptr;
  }
  auto* shared =
      static_cast<VorbisSharedSetup*>(MemoryMgr::Malloc(g_LEngineDefaultPoolId, sizeof(VorbisSharedSetup)));
  if (shared == nullptr) {
    return nullptr;
  }
  *shared = VorbisSharedSetup{nullptr, info.setupKey, 1,        nullptr,        nullptr,      nullptr,
                              nullptr, packetSize,    channels, info.log2Short, info.log2Long};
  // The entry was filled with null pointers first, so Free can take it back whichever allocation
  // fails.
  shared->arena = MemoryMgr::Malloc(g_LEngineDefaultPoolId, info.arenaSize);
  shared->packet = static_cast<uint8_t*>(MemoryMgr::Malloc(g_LEngineDefaultPoolId, packetSize));
  if (shared->arena == nullptr || shared->packet == nullptr) {
    Free(shared);
    return nullptr;
  }
  // Later calls compare their packets with this copy, when the caller's own bytes may be gone.
  std::memcpy(shared->packet, packet, packetSize);
  VorbisArena arena;
  arena.Init(shared->arena, info.arenaSize);
  if (VorbisSetupInit(shared->setup, arena, info.log2Short, info.log2Long) != 0 ||
      VorbisUnpackSetup(*shared->setup, channels, packet, packetSize, arena) != 0) {
    Free(shared);
    return nullptr;
  }
  // The set-up decodes without them, only slower: a pool without room for them is no
  // reason to refuse the media.
  if (const uint32_t wide = VorbisWideTablesBytes(*shared->setup); wide != 0) {
    shared->wideTables = MemoryMgr::Malloc(g_LEngineDefaultPoolId, wide);
    if (shared->wideTables != nullptr) {
      VorbisWidenQuickTables(*shared->setup, shared->wideTables);
    }
  }
  shared->next = bucket;
  bucket = shared;
  ++s_count;
  return shared;
}

void CSndVorbisSetupCache::Release(VorbisSharedSetup* shared) {
  if (shared == nullptr || --shared->references > 0) {
    return;
  }
  // Walking the links rather than the entries lets one assignment unlink the head or a middle
  // entry alike.
  VorbisSharedSetup** link = &s_buckets[shared->key % kNumBuckets];
  while (*link != nullptr && *link != shared) {
    link = &(*link)->next;
  }
  if (*link == shared) {
    *link = shared->next;
    --s_count;
  }
  Free(shared);
}

// The set-up lies in the arena and needs no call of its own; the entry goes last because the other
// pointers are read from it.
void CSndVorbisSetupCache::Free(VorbisSharedSetup* shared) {
  MemoryMgr::Free(g_LEngineDefaultPoolId, shared->wideTables);
  MemoryMgr::Free(g_LEngineDefaultPoolId, shared->arena);
  MemoryMgr::Free(g_LEngineDefaultPoolId, shared->packet);
  MemoryMgr::Free(g_LEngineDefaultPoolId, shared);
}

} // namespace SND
