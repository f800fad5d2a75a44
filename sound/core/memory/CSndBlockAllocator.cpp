#include "sound/core/memory/CSndBlockAllocator.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <numeric>

namespace {

// Flag bits of a size word; the size itself is a multiple of 4.
constexpr uint32_t kFree = 1;
constexpr uint32_t kPrevFree = 2;
constexpr uint32_t kFlags = kFree | kPrevFree;
// The smallest whole block a split may leave behind: a 12-byte payload and its size word.
constexpr uint32_t kSplitMargin = 16;

uint32_t HighestBit(uint32_t n) {
  return 31u - static_cast<uint32_t>(std::countl_zero(n));
}

uint32_t LowestBit(uint32_t n) {
  return static_cast<uint32_t>(std::countr_zero(n));
}

bool IsMultiple(uintptr_t address, uint32_t alignment) {
  return std::has_single_bit(alignment) ? (address & (alignment - 1)) == 0 : address % alignment == 0;
}

} // namespace

uint32_t CSndBlockAllocator::Word(uint32_t offset) const {
  uint32_t value;
  std::memcpy(&value, Base() + offset, sizeof value);
  return value;
}

void CSndBlockAllocator::SetWord(uint32_t offset, uint32_t value) {
  std::memcpy(Base() + offset, &value, sizeof value);
}

// A size word is read without the pool's lock by the thread that owns the block (to know
// its size) while a neighbour's release may flip its flags under the lock, so size words
// are atomic (plain loads and stores on the processors we build for).
uint32_t CSndBlockAllocator::SizeWord(uint32_t b) const {
  return std::atomic_ref<const uint32_t>(*reinterpret_cast<const uint32_t*>(Base() + b + 4))
      .load(std::memory_order_relaxed);
}

void CSndBlockAllocator::SetSizeWord(uint32_t b, uint32_t value) {
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(Base() + b + 4))
      .store(value, std::memory_order_relaxed);
}

// The next header starts 4 bytes before the end of the payload: its previous-block word
// shares the payload's last 4 bytes, read only while this block is free.
uint32_t CSndBlockAllocator::NextPhys(uint32_t b) const {
  return b + (SizeWord(b) & ~kFlags) + 4;
}

void CSndBlockAllocator::MapInsert(uint32_t size, uint32_t& f, uint32_t& s) {
  if (size < 128) {
    f = 0;
    s = size / 4;
    return;
  }
  const uint32_t top = HighestBit(size);
  s = (size >> (top - 5)) ^ kSecondLevels;
  f = top - 6;
}

void CSndBlockAllocator::MapSearch(uint32_t size, uint32_t& f, uint32_t& s) {
  // Rounding up to the next list start means any block of the list found is large enough.
  if (size >= 32) {
    size += (1u << (HighestBit(size) - 5)) - 1;
  }
  MapInsert(size, f, s);
}

uint32_t CSndBlockAllocator::AdjustRequest(uint32_t size) {
  if (size == 0 || size >= kMaxRequest) {
    return 0;
  }
  const uint32_t rounded = (size + 3) & ~3u;
  return rounded < kMinBlockSize ? kMinBlockSize : rounded;
}

CSndBlockAllocator* CSndBlockAllocator::Create(void* region, uint32_t regionSize) {
  if (region == nullptr || reinterpret_cast<uintptr_t>(region) % 4 != 0 || regionSize < kOverhead) {
    return nullptr;
  }
  const uint32_t usable = (regionSize - kOverhead) & ~3u;
  // A block of 1 GiB would map past the last size class.
  if (usable < kMinBlockSize || usable >= kMaxRequest) {
    return nullptr;
  }
  auto* allocator = new (region) CSndBlockAllocator();
  const uint32_t first = kFirstBlockOffset;
  allocator->SetSizeWord(first, usable | kFree);
  allocator->Insert(first);
  const uint32_t sentinel = allocator->NextPhys(first);
  allocator->SetWord(sentinel, first);
  allocator->SetSizeWord(sentinel, kPrevFree);
  return allocator;
}

void CSndBlockAllocator::Unlink(uint32_t b, uint32_t f, uint32_t s) {
  const uint32_t next = NextFree(b);
  const uint32_t prev = PrevFree(b);
  if (next != 0) {
    SetWord(next + 12, prev);
  }
  if (prev != 0) {
    SetWord(prev + 8, next);
  }
  if (heads_[f][s] == b) {
    heads_[f][s] = next;
    if (next == 0) {
      secondLevel_[f] &= ~(1u << s);
      if (secondLevel_[f] == 0) {
        firstLevel_ &= ~(1u << f);
      }
    }
  }
}

void CSndBlockAllocator::Unlink(uint32_t b) {
  uint32_t f;
  uint32_t s;
  MapInsert(SizeWord(b) & ~kFlags, f, s);
  Unlink(b, f, s);
}

void CSndBlockAllocator::Insert(uint32_t b) {
  uint32_t f;
  uint32_t s;
  MapInsert(SizeWord(b) & ~kFlags, f, s);
  const uint32_t head = heads_[f][s];
  SetWord(b + 8, head);
  SetWord(b + 12, 0);
  if (head != 0) {
    SetWord(head + 12, b);
  }
  heads_[f][s] = b;
  firstLevel_ |= 1u << f;
  secondLevel_[f] |= 1u << s;
}

uint32_t CSndBlockAllocator::FindFree(uint32_t size) {
  uint32_t f;
  uint32_t s;
  MapSearch(size, f, s);
  if (f >= kFirstLevels) {
    return 0;
  }
  const uint32_t candidates = secondLevel_[f] & (~0u << s);
  if (candidates != 0) {
    s = LowestBit(candidates);
  } else {
    const uint32_t above = f + 1 < 32 ? firstLevel_ & (~0u << (f + 1)) : 0;
    if (above == 0) {
      return 0;
    }
    f = LowestBit(above);
    s = LowestBit(secondLevel_[f]);
  }
  const uint32_t b = heads_[f][s];
  Unlink(b, f, s);
  return b;
}

uint32_t CSndBlockAllocator::SplitAndUse(uint32_t b, uint32_t adjusted) {
  const uint32_t word = SizeWord(b);
  const uint32_t size = word & ~kFlags;
  if (size >= adjusted + kSplitMargin) {
    const uint32_t rest = b + adjusted + 4;
    SetSizeWord(rest, (size - adjusted - 4) | kFree | kPrevFree);
    SetWord(NextPhys(rest), rest);
    Insert(rest);
    SetSizeWord(b, adjusted | (word & kFlags));
  }
  SetSizeWord(b, SizeWord(b) & ~kFree);
  const uint32_t next = NextPhys(b);
  SetSizeWord(next, SizeWord(next) & ~kPrevFree);
  return b + 8;
}

void* CSndBlockAllocator::Allocate(uint32_t size) {
  const uint32_t adjusted = AdjustRequest(size);
  if (adjusted == 0) {
    return nullptr;
  }
  const uint32_t b = FindFree(adjusted);
  if (b == 0) {
    return nullptr;
  }
  return Base() + SplitAndUse(b, adjusted);
}

void* CSndBlockAllocator::AllocateAligned(uint32_t alignment, uint32_t size) {
  if (alignment <= 4) {
    return Allocate(size);
  }
  // Block headers sit on 4-byte steps, so only gaps that are multiples of 4 can be split
  // off: an alignment that is not a multiple of 4 is served by its least multiple that is.
  if (alignment % 4 != 0) {
    alignment = std::lcm(alignment, 4u);
  }
  if (alignment >= kMaxRequest) {
    return nullptr;
  }
  const uint32_t adjusted = AdjustRequest(size);
  if (adjusted == 0) {
    return nullptr;
  }
  // A free block whose payload already lies on the alignment serves as it is. Where every
  // payload size keeps the alignment's step (the memory manager's 16k + 12), that is
  // nearly every block, and the search for room to split off a gap is skipped.
  if (const uint32_t plain = FindFree(adjusted); plain != 0) {
    if (IsMultiple(reinterpret_cast<uintptr_t>(Base() + plain + 8), alignment)) {
      return Base() + SplitAndUse(plain, adjusted);
    }
    Insert(plain);
  }
  const uint64_t wanted = uint64_t{adjusted} + alignment + kSplitMargin;
  const uint64_t search = (wanted + alignment - 1) / alignment * alignment;
  if (search >= kMaxRequest) {
    return nullptr;
  }
  uint32_t b = FindFree(static_cast<uint32_t>(search));
  if (b == 0) {
    return nullptr;
  }
  const uintptr_t a = alignment;
  const uintptr_t p = reinterpret_cast<uintptr_t>(Base() + b + 8);
  uintptr_t q = (p + a - 1) / a * a;
  uintptr_t gap = q - p;
  // A gap must hold a whole free block, so one that is too small grows by another step.
  if (gap != 0 && gap < kSplitMargin) {
    const uintptr_t step = kSplitMargin - gap > a ? kSplitMargin - gap : a;
    q = (q + step + a - 1) / a * a;
    gap = q - p;
  }
  if (gap != 0) {
    const uint32_t word = SizeWord(b);
    const uint32_t blockSize = word & ~kFlags;
    if (blockSize < gap + kSplitMargin || blockSize - gap < adjusted) {
      // Cannot happen with the search size above; keep the pool intact all the same.
      Insert(b);
      return nullptr;
    }
    const auto g = static_cast<uint32_t>(gap);
    const uint32_t aligned = b + g;
    SetSizeWord(aligned, (blockSize - g) | kFree | kPrevFree);
    SetWord(aligned, b);
    SetWord(NextPhys(aligned), aligned);
    SetSizeWord(b, (g - 4) | (word & kFlags));
    Insert(b);
    b = aligned;
  }
  return Base() + SplitAndUse(b, adjusted);
}

void CSndBlockAllocator::Free(void* payload) {
  if (payload == nullptr) {
    return;
  }
  uint32_t b = static_cast<uint32_t>(static_cast<uint8_t*>(payload) - Base()) - 8;
  SetSizeWord(b, SizeWord(b) | kFree);
  uint32_t next = NextPhys(b);
  SetSizeWord(next, SizeWord(next) | kPrevFree);
  SetWord(next, b);

  if ((SizeWord(b) & kPrevFree) != 0) {
    const uint32_t prev = PrevPhys(b);
    Unlink(prev);
    const uint32_t prevWord = SizeWord(prev);
    const uint32_t merged = (prevWord & ~kFlags) + (SizeWord(b) & ~kFlags) + 4;
    SetSizeWord(prev, merged | (prevWord & kFlags));
    b = prev;
    SetWord(NextPhys(b), b);
  }
  next = NextPhys(b);
  const uint32_t nextWord = SizeWord(next);
  if ((nextWord & kFree) != 0) {
    Unlink(next);
    const uint32_t word = SizeWord(b);
    const uint32_t merged = (word & ~kFlags) + (nextWord & ~kFlags) + 4;
    SetSizeWord(b, merged | (word & kFlags));
    SetWord(NextPhys(b), b);
  }
  Insert(b);
}

static_assert(CSndBlockAllocator::kSizeFlags == kFlags);
