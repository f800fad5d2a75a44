/*
 * Checks a byte ring that is written through a lock and an unlock. Lock hands out one piece of
 * memory, or two when the range runs past the end; the caller fills them, and only Unlock brings
 * the bytes into the ring and lists what it wrote as commits. One lock can be open at a time, and
 * Unlock must be given the region that Lock filled in. Snapshot and Read then show the ring's
 * content.
 */
#include "platform/audio/AudioRing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace {

using plat::AudioLockRegion;
using plat::AudioResult;
using plat::AudioRing;

TEST(AudioRing, LockSplitsAtTheEndAndUnlockWritesBothPieces) {
  struct Case {
    // The request, then the lengths expected of the two pieces. Offset 12 with 8 bytes in a ring
    // of 16 leaves 4 bytes up to the end and 4 more from the ring's start.
    std::uint32_t offset, bytes, first, second;
  };
  const Case cases[] = {
      {0, 16, 16, 0}, // the whole ring
      {4, 8, 8, 0},   // inside
      {12, 4, 4, 0},  // up to the end exactly
      {12, 8, 4, 4},  // past the end
      {15, 16, 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << " bytes " << c.bytes);
    AudioRing ring(16);
    AudioLockRegion region;
    ASSERT_EQ(ring.Lock(c.offset, c.bytes, region), AudioResult::Ok);
    EXPECT_EQ(region.firstBytes, c.first);
    EXPECT_EQ(region.secondBytes, c.second);
    EXPECT_EQ(region.second == nullptr, c.second == 0);
    std::memset(region.first, 0xA1, region.firstBytes);
    if (region.second != nullptr) {
      std::memset(region.second, 0xB2, region.secondBytes);
    }
    std::vector<AudioRing::Commit> commits;
    ASSERT_EQ(ring.Unlock(region, &commits), AudioResult::Ok);

    std::vector<std::uint8_t> expected(16, 0);
    for (std::uint32_t i = 0; i < c.first; ++i) {
      expected[c.offset + i] = 0xA1;
    }
    for (std::uint32_t i = 0; i < c.second; ++i) {
      expected[i] = 0xB2;
    }
    EXPECT_EQ(ring.Snapshot(), expected);
    // One commit for each piece that holds bytes, the wrapped one last: offset 15 with 16 bytes
    // gives 1 byte at 15, then 15 at 0.
    ASSERT_EQ(commits.size(), c.second > 0 ? 2u : 1u);
    EXPECT_EQ(commits[0].offset, c.offset);
    EXPECT_EQ(commits[0].bytes.size(), c.first);
  }
}

TEST(AudioRing, AnUnlockWritesOnlyTheBytesItClaims) {
  AudioRing ring(8);
  AudioLockRegion region;
  ASSERT_EQ(ring.Lock(2, 4, region), AudioResult::Ok);
  std::memset(region.first, 0xFF, 4);
  // The caller may lower the count before unlocking. The lock covered bytes 2 to 5 and all four
  // were filled, but only byte 2 reaches the ring.
  region.firstBytes = 1;
  ASSERT_EQ(ring.Unlock(region), AudioResult::Ok);
  EXPECT_EQ(ring.Snapshot(), (std::vector<std::uint8_t>{0, 0, 0xFF, 0, 0, 0, 0, 0}));
}

TEST(AudioRing, BadLocksAndUnlocksAreRefusedAndChangeNothing) {
  AudioRing ring(16);
  AudioLockRegion region;
  EXPECT_EQ(ring.Lock(16, 1, region), AudioResult::InvalidParam);
  EXPECT_EQ(ring.Lock(0, 0, region), AudioResult::InvalidParam);
  EXPECT_EQ(ring.Lock(0, 17, region), AudioResult::InvalidParam);
  EXPECT_EQ(region.first, nullptr);
  EXPECT_EQ(ring.Unlock(region), AudioResult::NotLocked);

  // From 8 to the end is 8 bytes and the other 8 wrap, so both pieces exist for the writes below.
  ASSERT_EQ(ring.Lock(8, 16, region), AudioResult::Ok);
  AudioLockRegion second;
  EXPECT_EQ(ring.Lock(0, 4, second), AudioResult::InvalidCall);

  AudioLockRegion foreign = region;
  std::uint8_t elsewhere[16];
  foreign.first = elsewhere;
  EXPECT_EQ(ring.Unlock(foreign), AudioResult::NotLocked);
  AudioLockRegion tooMuch = region;
  // One byte more than was locked, 9 instead of 8. The pointers still match, so this is a bad
  // parameter and not an unknown lock.
  tooMuch.secondBytes += 1;
  EXPECT_EQ(ring.Unlock(tooMuch), AudioResult::InvalidParam);
  std::memset(region.first, 1, region.firstBytes);
  std::memset(region.second, 1, region.secondBytes);
  // The refused unlocks left the lock in place and the ring untouched.
  EXPECT_EQ(ring.Snapshot(), std::vector<std::uint8_t>(16, 0));
  ASSERT_EQ(ring.Unlock(region), AudioResult::Ok);
  EXPECT_EQ(ring.Snapshot(), std::vector<std::uint8_t>(16, 1));
  EXPECT_EQ(ring.Unlock(region), AudioResult::NotLocked);
}

TEST(AudioRing, ReadWrapsAsOftenAsAsked) {
  AudioRing ring(4);
  AudioLockRegion region;
  ASSERT_EQ(ring.Lock(0, 4, region), AudioResult::Ok);
  std::iota(static_cast<std::uint8_t*>(region.first), static_cast<std::uint8_t*>(region.first) + 4, 1);
  ASSERT_EQ(ring.Unlock(region), AudioResult::Ok);
  std::vector<std::uint8_t> out(10);
  // The length comes from the output's size. Byte i is taken from (3 + i) % 4, so the ten bytes
  // start with the ring's last one and go round twice more.
  ring.Read(3, out);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{4, 1, 2, 3, 4, 1, 2, 3, 4, 1}));
}

} // namespace
