/*
 * Cuts one pool block into equal I/O buffers and hands them out by reference count, through
 * transfer records that have a free list of their own. AcquireBuffer first asks LookUp for data
 * already read, and otherwise takes the head of the free list; ReleaseBuffer links a buffer back
 * in once its last reference goes. LookUp searches a sorted index, so with the cache on a change
 * of key or position is followed by Reindex. The reference budget never falls below the number of
 * free buffers.
 */
#include "sound/core/streaming/CSndIOMemory.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "sound/core/streaming/StreamMgr.h"

namespace {

// The index holds 16-bit buffer numbers.
constexpr uint32_t kMaxBuffers = 0xFFFF;

// The address breaks ties between buffers with the same key and position, so that each buffer has
// one definite place in the index.
bool IndexBefore(const SndIOBuffer& a, const SndIOBuffer& b) {
  if (a.cacheKey != b.cacheKey) {
    return a.cacheKey < b.cacheKey;
  }
  if (a.position != b.position) {
    return a.position > b.position;
  }
  return a.address < b.address;
}

} // namespace

SNDRESULT CSndIOMemory::Init(const SndDeviceSettings& settings, uint32_t granularity, uint32_t extraRecords) {
  // Rounds down to whole buffers: 100000 bytes at a granularity of 32768 give 3 buffers and a
  // region of 98304. The granularity must not be 0.
  const uint32_t buffers = settings.ioMemorySize / granularity;
  if (buffers > kMaxBuffers) {
    return SND_InvalidParameter;
  }
  const uint32_t region = buffers * granularity;
  if (region != 0) {
    poolId_ = SND::MemoryMgr::CreatePool(settings.ioMemory, region, region,
                                         settings.poolAttributes | kSndPoolFixedSizeBlocks,
                                         settings.ioMemoryAlignment);
  }
  if (poolId_ == kSndInvalidPoolId) {
    // Asking for no memory is valid and leaves a device with records but no buffers; memory
    // smaller than one buffer is an error.
    if (settings.ioMemorySize != 0) {
      return SND_Fail;
    }
  } else {
    block_ = static_cast<uint8_t*>(SND::MemoryMgr::GetBlock(poolId_));
    buffers_ =
        static_cast<SndIOBuffer*>(SND::MemoryMgr::Malloc(g_StreamMgrPoolId, sizeof(SndIOBuffer) * buffers));
    index_ = static_cast<uint16_t*>(SND::MemoryMgr::Malloc(g_StreamMgrPoolId, sizeof(uint16_t) * buffers));
    if (block_ == nullptr || buffers_ == nullptr || index_ == nullptr) {
      Term();
      return SND_Fail;
    }
    numBuffers_ = buffers;
    for (uint32_t i = 0; i < buffers; ++i) {
      SndIOBuffer* const buffer = new (&buffers_[i]) SndIOBuffer{};
      buffer->address = block_ + uint64_t{i} * granularity;
      ReleaseBuffer(buffer);
      // With equal keys and positions the order is by address, so the plain numbering is already
      // sorted.
      index_[i] = static_cast<uint16_t>(i);
    }
  }

  // Never fewer references than buffers, whatever the ratio says.
  const double wanted = std::nearbyint(static_cast<double>(settings.cacheRatio) * numBuffers_);
  // A ratio of 1.5 on 8 buffers gives 12 references: one for each buffer and 4 for streams that
  // share one.
  referenceBudget_ = wanted > numBuffers_ ? static_cast<uint32_t>(std::min(wanted, 1e9)) : numBuffers_;
  cacheEnabled_ = settings.cacheRatio > 1.0f;

  const uint64_t records = uint64_t{referenceBudget_} + extraRecords;
  if (records * sizeof(SndTransferRecord) <= UINT32_MAX) {
    records_ = static_cast<SndTransferRecord*>(SND::MemoryMgr::Malloc(
        g_StreamMgrPoolId, static_cast<uint32_t>(records * sizeof(SndTransferRecord))));
  }
  if (records_ == nullptr) {
    Term();
    return SND_Fail;
  }
  numRecords_ = static_cast<uint32_t>(records);
  for (uint32_t i = 0; i < numRecords_; ++i) {
    ReleaseRecord(new (&records_[i]) SndTransferRecord{});
  }
  return SND_Success;
}

// Also clears up after an Init that failed halfway; the fields are reset so that the destructor's
// later call gives nothing back twice.
void CSndIOMemory::Term() {
  SND::MemoryMgr::Free(g_StreamMgrPoolId, records_);
  SND::MemoryMgr::Free(g_StreamMgrPoolId, index_);
  SND::MemoryMgr::Free(g_StreamMgrPoolId, buffers_);
  if (poolId_ != kSndInvalidPoolId) {
    SND::MemoryMgr::ReleaseBlock(poolId_, block_);
    SND::MemoryMgr::DestroyPool(poolId_);
  }
  poolId_ = kSndInvalidPoolId;
  block_ = nullptr;
  buffers_ = nullptr;
  index_ = nullptr;
  numBuffers_ = 0;
  freeHead_ = nullptr;
  freeTail_ = nullptr;
  freeCount_ = 0;
  referenceBudget_ = 0;
  cacheEnabled_ = false;
  records_ = nullptr;
  numRecords_ = 0;
  freeRecords_ = nullptr;
}

SndTransferRecord* CSndIOMemory::TakeRecord() {
  SndTransferRecord* const record = freeRecords_;
  if (record != nullptr) {
    freeRecords_ = record->next;
    *record = SndTransferRecord{};
  }
  return record;
}

void CSndIOMemory::ReleaseRecord(SndTransferRecord* record) {
  record->next = freeRecords_;
  record->buffer = nullptr;
  freeRecords_ = record;
}

bool CSndIOMemory::AcquireBuffer(const SndBufferRequest& request, SndTransferRecord& record, bool& cached) {
  cached = false;
  // Sharing a buffer in use costs a reference but no free buffer. Without the last test, shared
  // hits could use up the references that the free buffers still need.
  if (cacheEnabled_ && request.cacheKey != kSndNoCacheKey && referenceBudget_ > freeCount_) {
    uint32_t amount = 0;
    if (SndIOBuffer* const hit = LookUp(request, amount)) {
      if (hit->isFree) {
        RemoveFromFreeList(hit);
      }
      ++hit->refCount;
      --referenceBudget_;
      record.buffer = hit;
      record.dataOffset = static_cast<uint32_t>(request.position - hit->position);
      record.position = request.position;
      record.size = amount;
      cached = true;
      return true;
    }
  }
  // The head is the cheapest to lose: buffers without cached data are put there, cached ones at
  // the tail.
  SndIOBuffer* const buffer = freeHead_;
  if (buffer == nullptr || referenceBudget_ == 0) {
    return false;
  }
  RemoveFromFreeList(buffer);
  --referenceBudget_;
  buffer->refCount = 1;
  buffer->cacheKey = request.cacheKey;
  buffer->position = request.position;
  // Zero keeps LookUp from offering the buffer before its data has arrived.
  buffer->dataSize = 0;
  if (cacheEnabled_) {
    Reindex(buffer);
  }
  record.buffer = buffer;
  record.dataOffset = 0;
  record.position = request.position;
  record.size = request.transferSize;
  return true;
}

void CSndIOMemory::ReleaseBuffer(SndIOBuffer* buffer) {
  if (buffer->refCount > 0) {
    --buffer->refCount;
    ++referenceBudget_;
  }
  if (buffer->refCount != 0) {
    return;
  }
  buffer->isFree = true;
  ++freeCount_;
  // Cached data goes last, so that it stays findable for as long as possible.
  if (buffer->cacheKey != kSndNoCacheKey && freeTail_ != nullptr) {
    buffer->nextFree = nullptr;
    freeTail_->nextFree = buffer;
    freeTail_ = buffer;
  } else {
    buffer->nextFree = freeHead_;
    freeHead_ = buffer;
    if (freeTail_ == nullptr) {
      freeTail_ = buffer;
    }
  }
}

// Done before the last ReleaseBuffer, this also sends the buffer to the head of the free list, to
// be reused first.
void CSndIOMemory::Uncache(SndIOBuffer* buffer) {
  if (buffer->cacheKey == kSndNoCacheKey) {
    return;
  }
  buffer->cacheKey = kSndNoCacheKey;
  buffer->dataSize = 0;
  if (cacheEnabled_) {
    Reindex(buffer);
  }
}

SndIOBuffer* CSndIOMemory::LookUp(const SndBufferRequest& request, uint32_t& amount) {
  // The first entry of the key whose data starts at or before the position: positions
  // run downwards within a key.
  const uint16_t* const begin = index_;
  const uint16_t* const end = index_ + numBuffers_;
  const uint16_t* const found =
      std::lower_bound(begin, end, request, [this](uint16_t n, const SndBufferRequest& r) {
        const SndIOBuffer& b = buffers_[n];
        return b.cacheKey < r.cacheKey || (b.cacheKey == r.cacheKey && b.position > r.position);
      });
  if (found == end) {
    return nullptr;
  }
  // With one key held at 65536, 32768 and 0, a request for 40960 lands on 32768. No other entry is
  // tried if this one does not serve.
  SndIOBuffer& candidate = buffers_[*found];
  if (candidate.cacheKey != request.cacheKey || candidate.dataSize == 0 ||
      candidate.position + candidate.dataSize <= request.position) {
    return nullptr;
  }
  const uint64_t held = candidate.position + candidate.dataSize - request.position;
  const uint32_t blockSize = request.bufferBlockSize == 0 ? 1 : request.bufferBlockSize;
  const auto address =
      reinterpret_cast<uintptr_t>(candidate.address) + (request.position - candidate.position);
  // The data is used up to its end or not at all: 16384 bytes held from 32768 offer 8192 at 40960,
  // which a transferSize of 4096 turns down. Size and address must also suit the stream's block
  // size.
  if (held > request.transferSize || held < request.minBufferSize || held % blockSize != 0 ||
      address % blockSize != 0) {
    return nullptr;
  }
  amount = static_cast<uint32_t>(held);
  return &candidate;
}

void CSndIOMemory::RemoveFromFreeList(SndIOBuffer* buffer) {
  SndIOBuffer* previous = nullptr;
  for (SndIOBuffer* it = freeHead_; it != nullptr; previous = it, it = it->nextFree) {
    if (it != buffer) {
      continue;
    }
    (previous == nullptr ? freeHead_ : previous->nextFree) = it->nextFree;
    if (freeTail_ == it) {
      freeTail_ = previous;
    }
    it->nextFree = nullptr;
    it->isFree = false;
    --freeCount_;
    return;
  }
}

// Expects this buffer to be the only one out of place, since the binary searches below need the
// rest sorted; so it has to run after each single change.
void CSndIOMemory::Reindex(const SndIOBuffer* buffer) {
  const auto number = static_cast<uint16_t>(buffer - buffers_);
  uint16_t* const end = index_ + numBuffers_;
  uint16_t* const slot = std::find(index_, end, number);
  const auto before = [this](uint16_t a, uint16_t b) { return IndexBefore(buffers_[a], buffers_[b]); };
  // The entries on either side are still in order: the new place lies on one side.
  if (slot != index_ && before(number, slot[-1])) {
    // The entries in between shift up by one: from 2, 0, 1, 3 with buffer 3 now first comes 3, 2,
    // 0, 1.
    std::rotate(std::upper_bound(index_, slot, number, before), slot, slot + 1);
  } else if (slot + 1 != end && before(slot[1], number)) {
    std::rotate(slot, slot + 1, std::lower_bound(slot + 1, end, number, before));
  }
}
