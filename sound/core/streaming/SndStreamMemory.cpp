#include "sound/core/streaming/SndStreamMemory.h"

#include <algorithm>
#include <atomic>

#include "sound/core/streaming/CSndAutoStream.h"
#include "sound/core/streaming/CSndStdStream.h"
#include "sound/core/streaming/StreamMgr.h"

namespace SndStreamMemory {
namespace {

constexpr uint32_t kBlockSize =
    static_cast<uint32_t>(std::max(sizeof(CSndAutoStream), sizeof(CSndStdStream)));

// Streams are made on the bank and audio threads and freed on the I/O threads.
std::atomic<void*> s_spare{nullptr};
// Whether a block given back may be kept aside: not once the manager has gone, nor
// before it came, when the pool it would belong to is gone too.
std::atomic<bool> s_keeping{false};

} // namespace

void* Alloc() {
  return SND::MemoryMgr::Malloc(g_StreamMgrPoolId, kBlockSize);
}

void Free(void* block, bool refillSpare) {
  if (block == nullptr) {
    return;
  }
  void* none = nullptr;
  if (refillSpare && s_keeping.load() && s_spare.compare_exchange_strong(none, block)) {
    return;
  }
  SND::MemoryMgr::Free(g_StreamMgrPoolId, block);
}

void KeepSpare() {
  s_keeping.store(true);
  if (s_spare.load() == nullptr) {
    PutBackSpare(Alloc());
  }
}

void DropSpare() {
  s_keeping.store(false);
  void* const block = s_spare.exchange(nullptr);
  if (block != nullptr) {
    SND::MemoryMgr::Free(g_StreamMgrPoolId, block);
  }
}

void* TakeSpare() {
  return s_spare.exchange(nullptr);
}

void PutBackSpare(void* block) {
  Free(block, true);
}

} // namespace SndStreamMemory
