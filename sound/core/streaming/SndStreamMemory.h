#pragma once
// The memory of stream objects in the stream-manager pool. Every stream takes a block of
// one size, so that the block of either kind serves the other. One block is kept aside
// while the manager lives: when the pool is full, a more urgent stream takes it at once
// as a less urgent one gives way, and the stream that gave way puts its block back there
// once its owner lets it go, which may be long after (a paused sound's owner does not
// look at its stream until it resumes).

namespace SndStreamMemory {

// A block for a stream; null when the pool is full.
[[nodiscard]] void* Alloc();
// Gives a stream's block back: with `refillSpare` (the stream gave way) it becomes the
// block kept aside when there is none, else it goes back to the pool.
void Free(void* block, bool refillSpare);

// The manager keeps a block aside from `Create` (when the pool has room) until `Destroy`.
void KeepSpare();
void DropSpare();
// The block kept aside, which nobody else can take meanwhile; null when there is none.
[[nodiscard]] void* TakeSpare();
// Puts back a block taken with TakeSpare and not used.
void PutBackSpare(void* block);

} // namespace SndStreamMemory
