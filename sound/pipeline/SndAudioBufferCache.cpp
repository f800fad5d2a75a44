#include "sound/pipeline/SndAudioBufferCache.h"

#include "sound/core/memory/MemoryMgr.h"

namespace {

// Every block carries its size class in a 16-byte header in front of the samples (the
// samples keep the pool's 16-byte alignment). A caller that names another size on
// release, because a buffer's channel mask changed while it held the block or because
// it asked for a partial size and gives back a whole one, still puts the block back
// where it came from, so a class never hands out a block smaller than it promises.
constexpr uint32_t kHeaderBytes = 16;
// Blocks above the largest class bypass the cache.
constexpr uint32_t kUncachedClass = 0xFFFFFFFFu;

struct SizeClass {
  uint32_t count = 0;
  void* blocks[SndAudioBufferCache::kBlocksPerClass] = {};
};

SizeClass s_classes[SndAudioBufferCache::kNumClasses];

uint32_t& HeaderOf(void* block) {
  return *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(block) - kHeaderBytes);
}

void FreeBlock(void* block) {
  SND::MemoryMgr::Free(g_LEngineDefaultPoolId, static_cast<uint8_t*>(block) - kHeaderBytes);
}

} // namespace

void* SndAudioBufferCache::Get(uint32_t size) {
  const uint32_t sizeClass = ClassOf(size);
  if (sizeClass < kNumClasses) {
    SizeClass& cls = s_classes[sizeClass];
    if (cls.count > 0) {
      --cls.count;
      void* block = cls.blocks[cls.count];
      cls.blocks[cls.count] = nullptr;
      return block;
    }
  }
  // A cached block is the whole class size, so it serves any request of its class.
  const uint32_t bytes = sizeClass < kNumClasses ? (sizeClass + 1) * kClassBytes : size;
  // The header must not wrap the pool's 32-bit size round to a tiny block.
  if (bytes > UINT32_MAX - kHeaderBytes) {
    return nullptr;
  }
  auto* raw = static_cast<uint8_t*>(SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId, bytes + kHeaderBytes));
  if (raw == nullptr) {
    return nullptr;
  }
  void* block = raw + kHeaderBytes;
  HeaderOf(block) = sizeClass < kNumClasses ? sizeClass : kUncachedClass;
  return block;
}

void SndAudioBufferCache::Release(uint32_t /*size*/, void* block) {
  if (block == nullptr) {
    return;
  }
  const uint32_t sizeClass = HeaderOf(block);
  if (sizeClass < kNumClasses && s_classes[sizeClass].count < kBlocksPerClass) {
    SizeClass& cls = s_classes[sizeClass];
    cls.blocks[cls.count] = block;
    ++cls.count;
    return;
  }
  FreeBlock(block);
}

void SndAudioBufferCache::Term() {
  for (SizeClass& cls : s_classes) {
    for (uint32_t i = 0; i < cls.count; ++i) {
      FreeBlock(cls.blocks[i]);
      cls.blocks[i] = nullptr;
    }
    cls.count = 0;
  }
}

uint32_t SndAudioBufferCache::HeldBlocks(uint32_t sizeClass) {
  return sizeClass < kNumClasses ? s_classes[sizeClass].count : 0;
}
