#include "tools/memory/GuardedBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace quill::test {
namespace {

// Reads one byte at `at + offset` the compiler cannot drop.
int ReadAt(const char* at, long offset) {
  return *static_cast<const volatile char*>(at + offset);
}

// The bytes placed are all readable, and the first byte after them faults, whatever
// their length against the page size.
TEST(GuardedBytesDeathTest, TheByteAfterThePlacedOnesFaults) {
  for (const std::size_t length : {1u, 4096u, 4097u}) {
    tools::GuardedBytes guarded(length);
    const std::string text(length, 'x');
    const char* const at = guarded.Place(text);
    EXPECT_EQ(std::string(at, length), text);
    EXPECT_EQ(ReadAt(at, static_cast<long>(length) - 1), 'x');
    EXPECT_DEATH(ReadAt(at, static_cast<long>(length)), "") << length << " bytes";
  }
}

} // namespace
} // namespace quill::test
