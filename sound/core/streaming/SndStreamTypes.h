#pragma once
// The records that the stream manager, its devices, the game's file hook and the
// streams' clients hand to each other.

#include <cstdint>

#include "sound/core/memory/MemoryMgr.h"

namespace plat {
class File;
} // namespace plat

// An open file as the game's hook hands it out; the hook alone knows what it points to.
using SndFileHandle = plat::File*;

inline constexpr uint32_t kSndInvalidDeviceId = 0xFFFFFFFF;
inline constexpr uint32_t kSndNoCacheKey = 0xFFFFFFFF;
inline constexpr uint32_t kSndInvalidFileId = 0xFFFFFFFF;

// The longest path the hook builds, terminating NUL included.
inline constexpr uint32_t kSndMaxPath = 260;

// Numbered as clients pass them; a number beyond ReadWrite is refused where it matters.
enum class SndOpenMode : uint32_t {
  Read = 0,
  Write = 1,
  WriteOverwrite = 2,
  ReadWrite = 3,
};

enum class SndMoveMethod : uint32_t {
  Begin = 0,
  Current = 1,
  End = 2,
};

struct SndStreamMgrSettings {
  uint32_t memorySize = 0;
};

// Scheduler type flags.
inline constexpr uint32_t kSndSchedulerBlocking = 1;
inline constexpr uint32_t kSndSchedulerDeferred = 2;

struct SndDeviceSettings {
  void* ioMemory = nullptr;
  uint32_t ioMemorySize = 0;
  uint32_t ioMemoryAlignment = 0;
  SndMemPoolAttributes poolAttributes = 0;
  uint32_t granularity = 0;
  uint32_t schedulerTypeFlags = 0;
  int32_t threadPriority = 0;
  uint32_t threadAffinityMask = 0;
  uint32_t threadStackSize = 0;
  float targetBufferingLength = 0.0f; // milliseconds
  uint32_t maxConcurrentIO = 0;
  float cacheRatio = 0.0f;
};

// Codec IDs that choose where and under which extension a file is found.
inline constexpr uint32_t kSndCodecBank = 0;
inline constexpr uint32_t kSndCodecXma = 3;
inline constexpr uint32_t kSndCodecVorbis = 4;
inline constexpr uint32_t kSndCodecRawPath = 201; // the name is a full path of its own

struct SndFileSystemFlags {
  uint32_t companyId = 0;
  uint32_t codecId = 0;
  uint32_t customParamSize = 0;
  void* customParam = nullptr;
  bool isLanguageSpecific = false;
  bool isAutomaticStream = false; // set by the stream manager
};

struct SndFileDesc {
  int64_t fileSize = 0;
  uint32_t startBlock = 0; // the file's offset in its container, in blocks
  uint32_t blockSize = 0;  // 0 for a plain file
  void* customParam = nullptr;
  SndFileHandle handle = nullptr;
  uint32_t deviceId = kSndInvalidDeviceId;
};

// What the hook is told of a transfer's urgency.
struct SndIoHeuristics {
  float deadline = 0.0f; // milliseconds
  int8_t priority = 0;   // 0-100
};

struct SndTransferInfo {
  uint64_t filePosition = 0;
  uint32_t bufferSize = 0;
  uint32_t requestedSize = 0;
};

inline constexpr int8_t kSndMinPriority = 0;
inline constexpr int8_t kSndMaxPriority = 100;
inline constexpr int8_t kSndDefaultPriority = 50;

struct SndAutoStmHeuristics {
  float throughput = 1.0f; // bytes per millisecond
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0; // 0: no loop
  uint8_t minNumBuffers = 1;
  int8_t priority = kSndDefaultPriority;
};

// 0 in a field: no constraint.
struct SndAutoStmBufSettings {
  uint32_t bufferSize = 0;
  uint32_t minBufferSize = 0;
  uint32_t blockSize = 0;
};

struct SndStreamInfo {
  uint32_t deviceId = kSndInvalidDeviceId;
  const char16_t* name = nullptr;
  uint64_t size = 0;
  bool isOpen = false;
};

// Status of a standard stream's request.
enum class SndStmStatus : uint32_t {
  Idle = 0,
  Completed = 1,
  Pending = 2,
  Cancelled = 3,
  Error = 4,
};
