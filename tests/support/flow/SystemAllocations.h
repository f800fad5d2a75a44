#pragma once

#include <cstdint>

namespace quill::test {

// Counts the blocks the calling thread asks of the system allocator (malloc, calloc,
// realloc, the aligned forms, and so every operator new) between Start and Stop. The
// test executable stands in for the C library's allocator to count them, except in the
// sanitizer builds, whose own allocator counts nothing here: Counting() is false there.
class SystemAllocations {
public:
  static bool Counting();
  static void Start();
  // The blocks asked for since Start.
  static std::uint64_t Stop();
};

} // namespace quill::test
