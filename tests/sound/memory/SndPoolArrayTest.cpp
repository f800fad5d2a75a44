#include "sound/core/memory/SndPoolArray.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/sound/SndTablesFixture.h"

namespace {

struct Record {
  uint32_t a;
  uint32_t b;
  uint32_t c;
};

using SndPoolArrayTest = quill::test::SndTablesFixture;

// Capacities whose byte count does not fit 32 bits are refused, whatever the wrapped
// count would be (for 12-byte records, 0x15555556 records wrap around to 8 bytes), and
// the array keeps what it held.
TEST_F(SndPoolArrayTest, CapacitiesPastThirtyTwoBitsOfBytesAreRefused) {
  SndPoolArray<Record> records;
  ASSERT_TRUE(records.Append(Record{1, 2, 3}));
  for (uint32_t capacity : {0x15555556u, 0x15555555u + 2, UINT32_MAX}) {
    EXPECT_FALSE(records.Reserve(capacity)) << capacity;
    ASSERT_EQ(records.Count(), 1u);
    EXPECT_EQ(records[0].c, 3u);
  }
  // Growth by a step that would pass the largest count is refused as well.
  SndPoolArray<uint8_t> bytes;
  ASSERT_TRUE(bytes.Reserve(1));
  ASSERT_TRUE(bytes.Append(7));
  EXPECT_FALSE(bytes.Append(8, UINT32_MAX));
  ASSERT_EQ(bytes.Count(), 1u);
  EXPECT_EQ(bytes[0], 7u);
}

} // namespace
