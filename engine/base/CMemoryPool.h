#pragma once

#include "platform/system/CriticalSection.h"

#include <cstddef>
#include <cstdint>

// The game's own memory: one arena taken from the system once at start-up, carved
// into blocks with boundary tags (a header and a footer per block), handed out first
// fit, and merged with free neighbours as soon as a block comes back.
//
// Block layout (little-endian 32-bit words, blocks back to back):
//   +0  size word: payload bytes in bits 0-30, bit 31 set while in use
//   +4  previous free block (offset of its header from the arena's first byte)
//   +8  next free block (offset likewise)
//   +12 payload, exactly as many bytes as asked for
//   +12+size  footer: a copy of the size word
// Links are offsets rather than addresses so that the layout is the same on every
// build; the links of a block in use are 0. The free list is circular.
//
// With QUILL_POOL_PASSTHROUGH every block comes from the system allocator instead, so
// that the sanitizers see each one; the layout queries then report nothing.
class CMemoryPool {
public:
  static constexpr std::uint32_t kArenaSize = 52'428'800;
  static constexpr std::uint32_t kBlockOverhead = 16;
  static constexpr std::uint32_t kHeaderSize = 12;
  static constexpr std::uint32_t kInUseBit = 0x80000000u;
  static constexpr std::uint32_t kNoBlock = 0xFFFFFFFFu;

  // A pool of the given arena size; tests use small ones to reach the edge cases.
  explicit CMemoryPool(std::uint32_t arenaSize = kArenaSize) : totalSize_(arenaSize) {}
  ~CMemoryPool();
  CMemoryPool(const CMemoryPool&) = delete;
  CMemoryPool& operator=(const CMemoryPool&) = delete;

  // The game's one pool.
  static CMemoryPool* GetInstance();

  // Takes the arena from the system and makes it one free block. False, leaving the
  // pool unusable (every Alloc fails), when the system cannot supply it or the size
  // cannot hold a block. A second call changes nothing.
  bool Init();
  bool IsInitialized() const { return arena_ != nullptr || passthroughReady_; }

  // Null for 0 bytes, an uninitialised pool, or when no free block is large enough.
  void* Alloc(std::uint32_t bytes);
  // Ignores null, pointers outside the arena, blocks not in use and pointers that are
  // not the payload of a block.
  void Free(void* payload);

  // Layout queries for tests and diagnostics (all under the lock).
  const std::uint8_t* Arena() const { return arena_; }
  std::uint32_t TotalSize() const { return totalSize_; }
  // Offset of the free list's head block, or kNoBlock when nothing is free.
  std::uint32_t FreeHeadOffset();
  // Free blocks, walking the list once from the head.
  std::uint32_t FreeBlockCount();
  // Offset of the block whose payload this is (the pointer minus 12 from the arena).
  std::uint32_t OffsetOf(const void* payload) const;
  // Checks that the blocks tile the arena, header and footer agree, no two free blocks
  // touch and the free list holds exactly the free blocks. For tests.
  bool CheckConsistency();

private:
  std::uint32_t Word(std::uint32_t offset) const;
  void SetWord(std::uint32_t offset, std::uint32_t value);
  std::uint32_t SizeOf(std::uint32_t block) const { return Word(block) & ~kInUseBit; }
  std::uint32_t FooterOf(std::uint32_t block) const { return block + kHeaderSize + SizeOf(block); }
  void SetSize(std::uint32_t block, std::uint32_t sizeWord);
  void Unlink(std::uint32_t block);
  void InsertBeforeHead(std::uint32_t block);
  void ReplaceInList(std::uint32_t oldBlock, std::uint32_t newBlock);

  plat::CriticalSection lock_;
  void* storage_ = nullptr;       // what the system handed out
  std::uint8_t* arena_ = nullptr; // first byte of the arena
  std::uint32_t endMark_ = 0;     // offset of the arena's last 4 bytes
  std::uint32_t head_ = kNoBlock;
  const std::uint32_t totalSize_;
  bool passthroughReady_ = false;
};
