// The I/O memory's cache index over buffers filled for several keys in scrambled
// order, reused for new data, and uncached: every look-up must find exactly the buffer
// that holds the data asked for.
#include <gtest/gtest.h>

#include <vector>

#include "sound/core/streaming/CSndIOMemory.h"
#include "support/sound/StreamingFixture.h"

namespace {

constexpr uint32_t kGranularity = 64;
constexpr uint32_t kBuffers = 8;

class IOMemoryCacheTest : public quill::test::StreamingTest {
protected:
  void SetUp() override {
    StreamingTest::SetUp();
    SndDeviceSettings settings = DeviceSettings(kGranularity * kBuffers);
    settings.cacheRatio = 4.0f;
    ASSERT_EQ(memory.Init(settings, kGranularity, 0), SND_Success);
    ASSERT_TRUE(memory.CacheEnabled());
  }
  void TearDown() override {
    memory.Term();
    StreamingTest::TearDown();
  }

  static SndBufferRequest Request(uint32_t key, uint64_t position) {
    return SndBufferRequest{key, position, kGranularity, 1, 1};
  }

  // Takes a buffer for the request; `filled` gives it data the way a finished transfer
  // does. Null when none could be had.
  SndTransferRecord* Acquire(uint32_t key, uint64_t position, bool& cached, bool filled = true) {
    SndTransferRecord* const record = memory.TakeRecord();
    if (record == nullptr || !memory.AcquireBuffer(Request(key, position), *record, cached)) {
      if (record != nullptr) {
        memory.ReleaseRecord(record);
      }
      return nullptr;
    }
    if (filled && !cached) {
      record->buffer->dataSize = record->size;
    }
    return record;
  }

  void Release(SndTransferRecord* record) {
    memory.ReleaseBuffer(record->buffer);
    memory.ReleaseRecord(record);
  }

  // The buffer a cached look-up hands out, or null on a miss (the buffer taken for the
  // miss goes back unfilled).
  SndIOBuffer* Hit(uint32_t key, uint64_t position) {
    bool cached = false;
    SndTransferRecord* const record = Acquire(key, position, cached, false);
    if (record == nullptr) {
      return nullptr;
    }
    SndIOBuffer* const buffer = cached ? record->buffer : nullptr;
    if (!cached) {
      memory.Uncache(record->buffer);
    }
    Release(record);
    return buffer;
  }

  CSndIOMemory memory;
};

struct Placed {
  uint32_t key;
  uint64_t position;
};

TEST_F(IOMemoryCacheTest, EachKeyAndPositionFindsItsOwnBufferAfterScrambledFills) {
  // Keys and positions out of order, so that every fill moves its index entry.
  const std::vector<Placed> fills = {{7, 128}, {3, 0}, {7, 0}, {9, 64}, {3, 192}, {7, 64}, {1, 0}, {3, 64}};
  std::vector<SndIOBuffer*> buffers;
  for (const Placed& p : fills) {
    bool cached = true;
    SndTransferRecord* const record = Acquire(p.key, p.position, cached);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(cached) << "nothing held key " << p.key << " at " << p.position << " yet";
    buffers.push_back(record->buffer);
    Release(record);
  }
  for (size_t i = 0; i < fills.size(); ++i) {
    EXPECT_EQ(Hit(fills[i].key, fills[i].position), buffers[i])
        << "key " << fills[i].key << " at " << fills[i].position;
  }
  // Data that no buffer holds, under a known key and under an unknown one.
  EXPECT_EQ(Hit(9, 0), nullptr);
  EXPECT_EQ(Hit(5, 0), nullptr);
  EXPECT_EQ(Hit(3, 128), nullptr);
}

TEST_F(IOMemoryCacheTest, AReusedOrUncachedBufferIsFoundOnlyUnderWhatItHoldsNow) {
  const std::vector<Placed> fills = {{4, 0}, {4, 64}, {4, 128}, {2, 0}, {6, 0}, {2, 64}, {6, 64}, {4, 192}};
  std::vector<SndIOBuffer*> buffers;
  for (const Placed& p : fills) {
    bool cached = true;
    SndTransferRecord* const record = Acquire(p.key, p.position, cached);
    ASSERT_NE(record, nullptr);
    buffers.push_back(record->buffer);
    Release(record);
  }
  // Every buffer holds cached data: a new fill takes the oldest one over.
  bool cached = true;
  SndTransferRecord* const reused = Acquire(1, 320, cached);
  ASSERT_NE(reused, nullptr);
  EXPECT_FALSE(cached);
  EXPECT_EQ(reused->buffer, buffers[0]);
  Release(reused);
  // Hits first: a miss takes a buffer over and would change what the others hold.
  EXPECT_EQ(Hit(1, 320), buffers[0]);
  for (size_t i = 1; i < fills.size(); ++i) {
    EXPECT_EQ(Hit(fills[i].key, fills[i].position), buffers[i])
        << "key " << fills[i].key << " at " << fills[i].position;
  }
  memory.Uncache(buffers[3]);
  EXPECT_EQ(Hit(2, 0), nullptr) << "uncached data is never found again";
  EXPECT_EQ(Hit(4, 0), nullptr) << "the data taken over is gone";
  EXPECT_EQ(Hit(2, 64), buffers[5]) << "the key's other data stays";
}

} // namespace
