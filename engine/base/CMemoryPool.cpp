/*
 * Hands out memory from one fixed arena by first fit. Blocks lie end to end, each with a 12-byte
 * header (size word, previous link, next link), its payload and a 4-byte footer repeating the size
 * word, whose flag bit marks a block in use. Free blocks form a circular list linked by arena
 * offsets; Alloc splits them and Free merges them with free neighbours found through the footers.
 * Init must succeed before Alloc returns memory, and the public operations that walk or change
 * blocks hold the lock. A build switch sends everything to malloc and free instead.
 */
#include "engine/base/CMemoryPool.h"

#include <cstdlib>
#include <cstring>

namespace {

#if defined(QUILL_POOL_PASSTHROUGH) && QUILL_POOL_PASSTHROUGH
constexpr bool kPassthrough = true;
#else
constexpr bool kPassthrough = false;
#endif

// The arena starts 4 bytes past a 16-byte boundary, so the first payload (arena + 12)
// is 16-byte aligned and every payload after blocks of 8-byte multiples stays 8-byte
// aligned, while every documented offset still counts from the arena's first byte.
constexpr std::size_t kArenaSkew = 4;

} // namespace

CMemoryPool::~CMemoryPool() {
  // Frees the pointer from aligned_alloc, not arena_, which lies 4 bytes inside that storage.
  std::free(storage_);
}

CMemoryPool* CMemoryPool::GetInstance() {
  // Never torn down: singletons made before it (a first state built before the pool is
  // initialised) are destroyed after it at exit and still hand their blocks back.
  static CMemoryPool* const pool = new CMemoryPool;
  return pool;
}

// Copies bytes because offsets may be unaligned: Alloc does not round sizes, so a 5-byte block at
// 0 puts the next header at 21.
std::uint32_t CMemoryPool::Word(std::uint32_t offset) const {
  std::uint32_t v;
  std::memcpy(&v, arena_ + offset, sizeof v);
  return v;
}

void CMemoryPool::SetWord(std::uint32_t offset, std::uint32_t value) {
  std::memcpy(arena_ + offset, &value, sizeof value);
}

// Writes header and footer together, since Free and CheckConsistency reject a block whose two
// words differ. A size of 100 at offset 0 is written at 0 and 112. The links are left alone.
void CMemoryPool::SetSize(std::uint32_t block, std::uint32_t sizeWord) {
  SetWord(block, sizeWord);
  SetWord(block + kHeaderSize + (sizeWord & ~kInUseBit), sizeWord);
}

bool CMemoryPool::Init() {
  plat::CriticalSectionLock guard(lock_);
  if (IsInitialized()) {
    return true;
  }
  if constexpr (kPassthrough) {
    passthroughReady_ = true;
    return true;
  }
  // At least one payload byte must remain, and the size must leave the flag bit clear. The first
  // test also keeps the subtraction from wrapping.
  if (totalSize_ < kBlockOverhead + 1 || totalSize_ - kBlockOverhead > ~kInUseBit) {
    return false;
  }
  // aligned_alloc wants a multiple of the alignment, so a total of 1000 plus the skew is rounded
  // up to 1008.
  storage_ = std::aligned_alloc(16, (std::size_t{totalSize_} + kArenaSkew + 15) & ~std::size_t{15});
  if (storage_ == nullptr) {
    return false;
  }
  arena_ = static_cast<std::uint8_t*>(storage_) + kArenaSkew;
  // The arena begins as one free block linked to itself. With a total of 1000 its size is 984 and
  // its footer sits at 996, which is endMark_.
  const std::uint32_t size = totalSize_ - kBlockOverhead;
  SetSize(0, size);
  SetWord(4, 0);
  SetWord(8, 0);
  head_ = 0;
  endMark_ = totalSize_ - 4;
  return true;
}

// A block that is its own successor is the last one, so the list becomes empty. Otherwise a
// removed head passes the role to its predecessor.
void CMemoryPool::Unlink(std::uint32_t block) {
  const std::uint32_t prev = Word(block + 4);
  const std::uint32_t next = Word(block + 8);
  if (next == block) {
    head_ = kNoBlock;
  } else {
    SetWord(prev + 8, next);
    SetWord(next + 4, prev);
    if (head_ == block) {
      head_ = prev;
    }
  }
  SetWord(block + 4, 0);
  SetWord(block + 8, 0);
}

// The block also becomes the head, so the next Alloc tries it first.
void CMemoryPool::InsertBeforeHead(std::uint32_t block) {
  if (head_ == kNoBlock) {
    SetWord(block + 4, block);
    SetWord(block + 8, block);
  } else {
    const std::uint32_t tail = Word(head_ + 4);
    SetWord(block + 4, tail);
    SetWord(block + 8, head_);
    SetWord(tail + 8, block);
    SetWord(head_ + 4, block);
  }
  head_ = block;
}

// Gives newBlock the list position of oldBlock, including the head role, without changing the
// search order. Its size must be set separately.
void CMemoryPool::ReplaceInList(std::uint32_t oldBlock, std::uint32_t newBlock) {
  const std::uint32_t prev = Word(oldBlock + 4);
  const std::uint32_t next = Word(oldBlock + 8);
  if (next == oldBlock) {
    SetWord(newBlock + 4, newBlock);
    SetWord(newBlock + 8, newBlock);
  } else {
    SetWord(newBlock + 4, prev);
    SetWord(newBlock + 8, next);
    SetWord(prev + 8, newBlock);
    SetWord(next + 4, newBlock);
  }
  if (head_ == oldBlock) {
    head_ = newBlock;
  }
}

void* CMemoryPool::Alloc(std::uint32_t bytes) {
  if (bytes == 0) {
    return nullptr;
  }
  if constexpr (kPassthrough) {
    return passthroughReady_ ? std::malloc(bytes) : nullptr;
  }
  plat::CriticalSectionLock guard(lock_);
  if (arena_ == nullptr || head_ == kNoBlock) {
    return nullptr;
  }
  std::uint32_t block = head_;
  do {
    const std::uint32_t size = SizeOf(block);
    if (size >= bytes) {
      // Splits only if the rest can hold its own 16 bytes of overhead and at least one payload
      // byte. Taking 100 from 984 leaves a free block at 116 of size 868; a 110-byte block is
      // handed out whole.
      if (size - bytes > kBlockOverhead) {
        const std::uint32_t rest = block + kBlockOverhead + bytes;
        SetSize(rest, size - bytes - kBlockOverhead);
        ReplaceInList(block, rest);
        SetSize(block, bytes);
      } else {
        Unlink(block);
      }
      // Flags the footer as well as the header, because the following block reads that footer when
      // it is freed.
      SetSize(block, Word(block) | kInUseBit);
      SetWord(block + 4, 0);
      SetWord(block + 8, 0);
      return arena_ + block + kHeaderSize;
    }
    block = Word(block + 8);
  } while (block != head_);
  return nullptr;
}

void CMemoryPool::Free(void* payload) {
  if (payload == nullptr) {
    return;
  }
  if constexpr (kPassthrough) {
    std::free(payload);
    return;
  }
  plat::CriticalSectionLock guard(lock_);
  if (arena_ == nullptr) {
    return;
  }
  const auto* p = static_cast<const std::uint8_t*>(payload);
  if (p < arena_ + kHeaderSize || p >= arena_ + endMark_) {
    return;
  }
  const auto h = static_cast<std::uint32_t>(p - arena_ - kHeaderSize);
  const std::uint32_t sizeWord = Word(h);
  // A block already freed has the flag clear, so a second Free does nothing as long as that memory
  // has not been reused.
  if ((sizeWord & kInUseBit) == 0) {
    return;
  }
  // A pointer into the middle of a payload reads a "header" out of the caller's data;
  // only a block whose footer sits inside the arena and agrees is taken back.
  const std::uint32_t size = sizeWord & ~kInUseBit;
  // The size is tested first so that the footer read stays inside the arena.
  if (size > endMark_ - h - kHeaderSize || Word(h + kHeaderSize + size) != sizeWord) {
    return;
  }
  SetSize(h, size);
  const std::uint32_t footer = h + kHeaderSize + size;
  // The first block has nothing before it and the last nothing after it; the offset tests keep
  // those reads inside the arena.
  const bool prevFree = h != 0 && (Word(h - 4) & kInUseBit) == 0;
  const bool nextFree = footer != endMark_ && (Word(footer + 4) & kInUseBit) == 0;
  if (!prevFree && !nextFree) {
    InsertBeforeHead(h);
  } else if (prevFree && !nextFree) {
    // Steps back using the previous footer: from 116 with a size of 100, to 0. That block keeps
    // its list position and only grows.
    const std::uint32_t prev = h - kBlockOverhead - Word(h - 4);
    SetSize(prev, SizeOf(prev) + size + kBlockOverhead);
  } else if (!prevFree && nextFree) {
    const std::uint32_t next = footer + 4;
    const std::uint32_t nextSize = SizeOf(next);
    ReplaceInList(next, h);
    SetSize(h, size + kBlockOverhead + nextSize);
  } else {
    const std::uint32_t prev = h - kBlockOverhead - Word(h - 4);
    const std::uint32_t next = footer + 4;
    // The two inner headers and footers become payload: three 100-byte blocks merge into 332.
    const std::uint32_t merged = SizeOf(prev) + size + kBlockOverhead + SizeOf(next) + kBlockOverhead;
    // Unlink would pass the head to the predecessor of next in the list, so the role is moved to
    // the merged block instead.
    const bool nextWasHead = head_ == next;
    Unlink(next);
    if (nextWasHead) {
      head_ = prev;
    }
    SetSize(prev, merged);
  }
}

std::uint32_t CMemoryPool::FreeHeadOffset() {
  plat::CriticalSectionLock guard(lock_);
  return head_;
}

std::uint32_t CMemoryPool::FreeBlockCount() {
  plat::CriticalSectionLock guard(lock_);
  if (head_ == kNoBlock) {
    return 0;
  }
  std::uint32_t count = 0;
  std::uint32_t block = head_;
  // The count limit ends the walk even if damaged links never lead back to the head.
  do {
    ++count;
    block = Word(block + 8);
  } while (block != head_ && count <= totalSize_ / kBlockOverhead);
  return count;
}

// Inverts the address Alloc returns, giving the header's offset. It takes no lock and does not
// check that the payload belongs to the arena.
std::uint32_t CMemoryPool::OffsetOf(const void* payload) const {
  return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(payload) - arena_ - kHeaderSize);
}

// Walks the blocks by address, then the free list, and compares the two counts. Without an arena
// there is nothing to check and the result is true.
bool CMemoryPool::CheckConsistency() {
  plat::CriticalSectionLock guard(lock_);
  if (arena_ == nullptr) {
    return true;
  }
  std::uint32_t freeBlocks = 0;
  bool prevFree = false;
  std::uint32_t block = 0;
  while (block < totalSize_) {
    const std::uint32_t sizeWord = Word(block);
    const std::uint32_t size = sizeWord & ~kInUseBit;
    if (size > totalSize_ - block - kBlockOverhead || Word(block + kHeaderSize + size) != sizeWord) {
      return false;
    }
    const bool isFree = (sizeWord & kInUseBit) == 0;
    // Free merges neighbours, so two adjacent free blocks mean a merge was missed.
    if (isFree && prevFree) {
      return false;
    }
    freeBlocks += isFree ? 1 : 0;
    prevFree = isFree;
    block += size + kBlockOverhead;
  }
  if (block != totalSize_) {
    return false;
  }
  std::uint32_t listed = 0;
  if (head_ != kNoBlock) {
    std::uint32_t b = head_;
    do {
      // Each listed block must be free and be its successor's predecessor; the count limit stops a
      // ring that never returns to the head.
      if ((Word(b) & kInUseBit) != 0 || Word(Word(b + 8) + 4) != b || ++listed > freeBlocks) {
        return false;
      }
      b = Word(b + 8);
    } while (b != head_);
  }
  return listed == freeBlocks;
}
