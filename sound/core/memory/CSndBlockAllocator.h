#pragma once
// The allocator inside every variable-size pool: a two-level segregated fit over one
// region, so that allocation and release take a bounded number of steps whatever the
// pool's state. It takes no lock; the memory manager holds the pool's lock around it.
//
// The object is the control data itself, placed at the start of the region it manages
// (the handle is the region's address). Every link is a 32-bit offset from that
// address rather than a pointer, so the control data and the block headers keep the
// same sizes on a 64-bit build; offset 0 (the control data) never names a block and
// stands for "no block", which leaves nothing shared between pools.

#include <atomic>
#include <cstdint>

class CSndBlockAllocator {
public:
  static constexpr uint32_t kFirstLevels = 24;
  static constexpr uint32_t kSecondLevels = 32;
  static constexpr uint32_t kMinBlockSize = 12;
  static constexpr uint32_t kMaxRequest = 0x40000000u; // requests stay below 1 GiB
  static constexpr uint32_t kControlSize = 4 + kFirstLevels * 4 + kFirstLevels * kSecondLevels * 4;
  // The control data, the first block's size word and the sentinel's size word.
  static constexpr uint32_t kOverhead = kControlSize + 8;

  // Places the allocator at the start of the region and makes the rest one free block.
  // Null when the region is not 4-byte aligned or its usable size is below 12 bytes or
  // 1 GiB or more.
  [[nodiscard]] static CSndBlockAllocator* Create(void* region, uint32_t regionSize);

  // Null for 0 bytes, 1 GiB or more, or when no free block is large enough.
  [[nodiscard]] void* Allocate(uint32_t size);
  // The payload address is a multiple of `alignment`; an alignment of 4 or less is a plain
  // allocation. Null for an alignment of 1 GiB or more.
  [[nodiscard]] void* AllocateAligned(uint32_t alignment, uint32_t size);
  // Null does nothing. The pointer must come from this allocator.
  void Free(void* payload);

  // The flag bits of a block's size word.
  static constexpr uint32_t kSizeFlags = 3;

  // The payload size of a block handed out (0 for null). Inline: every release into a
  // thread's cache reads it.
  static uint32_t BlockSize(const void* payload) {
    if (payload == nullptr) {
      return 0;
    }
    const auto* word = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(payload) - 4);
    return std::atomic_ref<const uint32_t>(*word).load(std::memory_order_relaxed) & ~kSizeFlags;
  }

  // Views of the control data, for checks of the allocator's state.
  uint32_t FirstLevelBitmap() const { return firstLevel_; }
  uint32_t SecondLevelBitmap(uint32_t f) const { return secondLevel_[f]; }
  // Offset of the first free block's header in list (f, s); 0 when the list is empty.
  uint32_t ListHead(uint32_t f, uint32_t s) const { return heads_[f][s]; }
  // The size word of the block whose header lies at `offset` (payload size and flags).
  uint32_t SizeWordAt(uint32_t offset) const { return SizeWord(offset); }

  // Insert mapping of a block size to its list.
  static void MapInsert(uint32_t size, uint32_t& f, uint32_t& s);
  // Search mapping of a request: the first list whose every block is large enough.
  static void MapSearch(uint32_t size, uint32_t& f, uint32_t& s);
  // The size a request really takes: a multiple of 4, at least 12; 0 when refused.
  static uint32_t AdjustRequest(uint32_t size);

  // Offset of the first block's header from the region's start.
  static constexpr uint32_t kFirstBlockOffset = kControlSize - 4;

private:
  CSndBlockAllocator() = default;

  uint8_t* Base() { return reinterpret_cast<uint8_t*>(this); }
  const uint8_t* Base() const { return reinterpret_cast<const uint8_t*>(this); }
  uint32_t Word(uint32_t offset) const;
  void SetWord(uint32_t offset, uint32_t value);

  // Header fields of the block at offset b.
  uint32_t PrevPhys(uint32_t b) const { return Word(b); }
  uint32_t SizeWord(uint32_t b) const;
  void SetSizeWord(uint32_t b, uint32_t value);
  uint32_t NextFree(uint32_t b) const { return Word(b + 8); }
  uint32_t PrevFree(uint32_t b) const { return Word(b + 12); }
  uint32_t NextPhys(uint32_t b) const;

  uint32_t FindFree(uint32_t size);
  void Unlink(uint32_t b, uint32_t f, uint32_t s);
  void Unlink(uint32_t b);
  void Insert(uint32_t b);
  uint32_t SplitAndUse(uint32_t b, uint32_t adjusted);

  uint32_t firstLevel_ = 0;
  uint32_t secondLevel_[kFirstLevels] = {};
  uint32_t heads_[kFirstLevels][kSecondLevels] = {};
};

static_assert(sizeof(CSndBlockAllocator) == 3172, "the control data is part of every pool's layout");
static_assert(CSndBlockAllocator::kOverhead == 3180);
