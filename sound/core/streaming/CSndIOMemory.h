#pragma once
// A device's I/O buffers: one block cut into buffers of the granularity, the free
// list, the transfer records that hand buffers to streams, and (with a cache ratio
// above 1) the index that lets a stream reuse data another transfer already read.
// Every operation runs under the owning device's lock.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/streaming/SndStreamTypes.h"

struct SndIOBuffer {
  uint64_t position = 0; // file position of the data
  uint8_t* address = nullptr;
  SndIOBuffer* nextFree = nullptr;
  uint32_t dataSize = 0; // valid bytes, 0 while a transfer fills it
  uint32_t cacheKey = kSndNoCacheKey;
  uint16_t refCount = 0;
  bool isFree = false;
};

// Transfer states kept in bits 0-2 of a record's status.
inline constexpr uint32_t kSndTransferStateMask = 7;
inline constexpr uint32_t kSndTransferPending = 1;
inline constexpr uint32_t kSndTransferCancelled = 2;
inline constexpr uint32_t kSndTransferReady = 3;

// One transfer as a stream sees it: which buffer, and where the stream's data lies in it.
struct SndTransferRecord {
  SndTransferRecord* next = nullptr;
  SndIOBuffer* buffer = nullptr;
  uint32_t dataOffset = 0;
  uint32_t status = 0;
  uint64_t position = 0; // file position of the stream's data
  uint32_t size = 0;     // bytes of it
};

// What an automatic stream asks of the buffers for one transfer.
struct SndBufferRequest {
  uint32_t cacheKey = kSndNoCacheKey;
  uint64_t position = 0; // file position wanted, within the file (start block not applied)
  uint32_t transferSize = 0;
  uint32_t minBufferSize = 0;
  uint32_t bufferBlockSize = 1;
};

class CSndIOMemory {
public:
  CSndIOMemory() = default;
  CSndIOMemory(const CSndIOMemory&) = delete;
  CSndIOMemory& operator=(const CSndIOMemory&) = delete;
  ~CSndIOMemory() { Term(); }

  [[nodiscard]] SNDRESULT Init(const SndDeviceSettings& settings, uint32_t granularity,
                               uint32_t extraRecords);
  void Term();

  uint32_t NumBuffers() const { return numBuffers_; }
  uint32_t NumRecords() const { return numRecords_; }
  uint32_t NumFreeBuffers() const { return freeCount_; }
  bool CacheEnabled() const { return cacheEnabled_; }

  [[nodiscard]] SndTransferRecord* TakeRecord();
  void ReleaseRecord(SndTransferRecord* record);

  // Fills `record` with a buffer for the request: data already cached (then `cached` is
  // set and the record's size may be smaller than asked), or a free buffer keyed for
  // the request. False when no buffer is free.
  [[nodiscard]] bool AcquireBuffer(const SndBufferRequest& request, SndTransferRecord& record, bool& cached);
  void ReleaseBuffer(SndIOBuffer* buffer);
  // The buffer's data cannot be trusted (a failed transfer): nobody may find it.
  void Uncache(SndIOBuffer* buffer);

private:
  SndIOBuffer* LookUp(const SndBufferRequest& request, uint32_t& amount);
  void RemoveFromFreeList(SndIOBuffer* buffer);
  // Moves the buffer's index entry to where its new key and position belong; every
  // other entry keeps its order, so one shift replaces a sort of the whole index.
  void Reindex(const SndIOBuffer* buffer);

  SndMemPoolId poolId_ = kSndInvalidPoolId;
  uint8_t* block_ = nullptr;
  SndIOBuffer* buffers_ = nullptr;
  uint16_t* index_ = nullptr; // buffer numbers by key, then position descending, then address
  uint32_t numBuffers_ = 0;
  SndIOBuffer* freeHead_ = nullptr;
  SndIOBuffer* freeTail_ = nullptr;
  uint32_t freeCount_ = 0;
  uint32_t referenceBudget_ = 0;
  bool cacheEnabled_ = false;
  SndTransferRecord* records_ = nullptr;
  uint32_t numRecords_ = 0;
  SndTransferRecord* freeRecords_ = nullptr;
};
