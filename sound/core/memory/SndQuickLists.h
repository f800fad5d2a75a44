#pragma once
// Small blocks of a variable-size pool that were given back, kept aside per payload size,
// most recent first, and handed out again without the block allocator: the churn of
// small objects then costs a push and a pop instead of a split and a merge. The blocks
// stay allocated as far as the block allocator knows (each list runs through the
// payloads), so nothing of its state changes. The lists are bounded, and emptied when a
// request finds no room. Whoever holds them guards them: the pool (under its lock) and
// each thread for itself.

#include <cstdint>
#include <cstring>

#include "sound/core/memory/CSndBlockAllocator.h"

class SndQuickLists {
public:
  // Payloads of 16k + 12 bytes (the memory manager's sizes) up to this one.
  static constexpr uint32_t kLargestPayload = 524;
  static constexpr uint32_t kSizes = kLargestPayload / 16 + 1;

  void Reset() { *this = SndQuickLists{}; }

  // A kept block of exactly this payload size, or null.
  void* Pop(uint32_t payload) {
    if (!Listed(payload)) {
      return nullptr;
    }
    const uint32_t list = payload >> 4;
    uint8_t* block = heads_[list];
    if (block == nullptr) {
      return nullptr;
    }
    std::memcpy(&heads_[list], block, sizeof(uint8_t*));
    --counts_[list];
    --blocks_;
    bytes_ -= payload;
    return block;
  }

  // Keeps the block when its size is listed and there is room; false leaves it to the
  // caller. `limit` bounds the bytes kept in all, `depth` the blocks of one size.
  bool Push(void* block, uint32_t payload, uint32_t limit, uint32_t depth) {
    if (!Listed(payload)) {
      return false;
    }
    const uint32_t list = payload >> 4;
    if (counts_[list] >= depth || bytes_ + payload > limit) {
      return false;
    }
    std::memcpy(block, &heads_[list], sizeof(uint8_t*));
    heads_[list] = static_cast<uint8_t*>(block);
    ++counts_[list];
    ++blocks_;
    bytes_ += payload;
    return true;
  }

  bool Empty() const { return bytes_ == 0; }
  uint32_t Bytes() const { return bytes_; }
  uint32_t Blocks() const { return blocks_; }

  // Hands every kept block to `take(block, payload)` and keeps none.
  template <class Take> void Drain(Take&& take) {
    for (uint32_t list = 0; list < kSizes; ++list) {
      while (uint8_t* block = heads_[list]) {
        std::memcpy(&heads_[list], block, sizeof(uint8_t*));
        take(block, list * 16 + 12);
      }
      counts_[list] = 0;
    }
    bytes_ = 0;
    blocks_ = 0;
  }

  // Gives every kept block back to the block allocator, where it merges with its free
  // neighbours.
  void Flush(CSndBlockAllocator& allocator) {
    Drain([&](void* block, uint32_t) { allocator.Free(block); });
  }

private:
  static bool Listed(uint32_t payload) { return payload <= kLargestPayload && (payload & 15) == 12; }

  uint8_t* heads_[kSizes] = {};
  uint16_t counts_[kSizes] = {};
  uint32_t bytes_ = 0;
  uint32_t blocks_ = 0;
};
