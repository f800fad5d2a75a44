#include "sound/core/streaming/StreamMgr.h"

// What the stream manager keeps beside its singleton: the pool its streams and devices
// live in, the game's file-location resolver and the default settings. Streams reach
// these from their I/O thread without going through the manager.

SndMemPoolId g_StreamMgrPoolId = kSndInvalidPoolId;

namespace SND::StreamMgr {
namespace {

ISndFileLocationResolver* s_resolver = nullptr;

} // namespace

void GetDefaultSettings(SndStreamMgrSettings& out) {
  out.memorySize = 0x10000;
}

void GetDefaultDeviceSettings(SndDeviceSettings& out) {
  out.ioMemory = nullptr;
  out.ioMemorySize = 0x200000;
  out.ioMemoryAlignment = 4;
  out.poolAttributes = kSndPoolVirtualMemory;
  out.granularity = 0x4000;
  out.schedulerTypeFlags = kSndSchedulerBlocking;
  out.threadPriority = 1;
  out.threadAffinityMask = 0;
  out.threadStackSize = 0x2000;
  out.targetBufferingLength = 380.0f;
  out.maxConcurrentIO = 8;
  out.cacheRatio = 1.0f;
}

void SetFileLocationResolver(ISndFileLocationResolver* resolver) {
  s_resolver = resolver;
}

ISndFileLocationResolver* GetFileLocationResolver() {
  return s_resolver;
}

} // namespace SND::StreamMgr
