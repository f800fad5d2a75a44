/*
 * Exercises a cache that hands out audio memory in 1024-byte size classes and takes it from a pool
 * whose usage the fixture reports through Used(). A released block stays in its class for the next
 * request, up to two per class, and still counts as used pool memory until Term gives it back. The
 * tests drive the cache directly and also through SndAudioBuffer, whose Allocate and Free sit on
 * top of it. The last test has a resampler rearrange the samples of a buffer obtained that way.
 */
#include "sound/pipeline/SndAudioBufferCache.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/CSndResampler.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "support/sound/SndLEnginePoolFixture.h"

namespace {

class AudioBufferCache : public quill::test::SndLEnginePoolFixture {
protected:
  void TearDown() override {
    // Held blocks belong to the pool, so the cache must hand them back before the base fixture
    // tears down.
    SndAudioBufferCache::Term();
    SndLEnginePoolFixture::TearDown();
  }
};

TEST_F(AudioBufferCache, SizeClasses) {
  // The class is (size - 1) / 1024, so each class ends on its multiple of 1024: 1024 gives 1023 /
  // 1024 = 0, while 1025 gives 1.
  const struct {
    uint32_t size, sizeClass;
  } cases[] = {{1, 0}, {1024, 0}, {1025, 1}, {4096, 3}, {8192, 7}, {24576, 23}, {24577, 24}};
  for (const auto& c : cases) {
    EXPECT_EQ(SndAudioBufferCache::ClassOf(c.size), c.sizeClass) << c.size;
  }
}

TEST_F(AudioBufferCache, BlocksHoldTheirWholeClassAndComeBackLastInFirstOut) {
  void* tiny = SndAudioBufferCache::Get(1);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(tiny) % 16, 0u);
  std::memset(tiny, 0x5A, 1024); // a 1-byte request still gets a 1024-byte block
  void* other = SndAudioBufferCache::Get(1000);
  // Sizes 1000 and 1 both map to class 0. The release order matters: tiny goes in last, so it must
  // come out first.
  SndAudioBufferCache::Release(1000, other);
  SndAudioBufferCache::Release(1, tiny);
  EXPECT_EQ(SndAudioBufferCache::HeldBlocks(0), 2u);
  EXPECT_EQ(SndAudioBufferCache::Get(1024), tiny);
  EXPECT_EQ(SndAudioBufferCache::Get(512), other);
  EXPECT_EQ(SndAudioBufferCache::HeldBlocks(0), 0u);
  SndAudioBufferCache::Release(1024, tiny);
  SndAudioBufferCache::Release(1024, other);

  void* full51 = SndAudioBufferCache::Get(24576);
  ASSERT_NE(full51, nullptr);
  std::memset(full51, 0, 24576);
  SndAudioBufferCache::Release(24576, full51);
  EXPECT_EQ(SndAudioBufferCache::HeldBlocks(23), 1u);
}

TEST_F(AudioBufferCache, TheThirdReleaseIntoAClassGoesToThePool) {
  void* blocks[3];
  for (void*& b : blocks) {
    b = SndAudioBufferCache::Get(4096);
    ASSERT_NE(b, nullptr);
  }
  // Pool usage is taken with three blocks out, so that keeping a block (usage unchanged) can be
  // told from returning it (usage drops).
  const uint32_t usedWithThree = Used();
  SndAudioBufferCache::Release(4096, blocks[0]);
  SndAudioBufferCache::Release(4096, blocks[1]);
  EXPECT_EQ(Used(), usedWithThree);
  SndAudioBufferCache::Release(4096, blocks[2]);
  EXPECT_EQ(SndAudioBufferCache::HeldBlocks(3), 2u);
  EXPECT_LT(Used(), usedWithThree);
  SndAudioBufferCache::Term();
  EXPECT_EQ(SndAudioBufferCache::HeldBlocks(3), 0u);
  EXPECT_EQ(Used(), 0u);
}

TEST_F(AudioBufferCache, ABlockReturnsToItsOwnClassWhateverSizeTheCallerNames) {
  // A buffer whose channel mask grew while it held its block names a larger size on
  // release; the block must not join the larger class, whose next user would write
  // past it.
  SndAudioBuffer buffer;
  ASSERT_EQ(buffer.Allocate(1024, 0x3), SND_Success); // 8 KB, class 7
  void* block = buffer.data;
  // With six channels the buffer would count as 1024 * 6 * 4 = 24576 bytes, class 23, though its
  // block has only 8192.
  buffer.channelMask = 0x3F;
  buffer.Free();
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.maxFrames, 0);
  EXPECT_EQ(SndAudioBufferCache::HeldBlocks(23), 0u);
  EXPECT_EQ(SndAudioBufferCache::HeldBlocks(7), 1u);

  SndAudioBuffer again;
  ASSERT_EQ(again.Allocate(1024, 0x3), SND_Success);
  // The same address proves the block was reused from class 7.
  EXPECT_EQ(again.data, block);
  again.Free();

  // A partial request given back as a whole one.
  void* partial = SndAudioBufferCache::Get(300 * 4); // class 1
  // 1200 bytes came from class 1, but the 4096 named here would point to class 3.
  SndAudioBufferCache::Release(1024 * 4, partial);
  EXPECT_EQ(SndAudioBufferCache::HeldBlocks(1), 1u);
  EXPECT_EQ(SndAudioBufferCache::HeldBlocks(3), 0u);
}

TEST_F(AudioBufferCache, RequestsAboveTheLargestClassBypassTheCache) {
  void* big = SndAudioBufferCache::Get(40000);
  ASSERT_NE(big, nullptr);
  std::memset(big, 1, 40000);
  SndAudioBufferCache::Release(40000, big);
  for (uint32_t k = 0; k < SndAudioBufferCache::kNumClasses; ++k) {
    EXPECT_EQ(SndAudioBufferCache::HeldBlocks(k), 0u) << k;
  }
  EXPECT_EQ(Used(), 0u);
}

// Sizes so large that the block's header would wrap the pool's 32-bit size are
// refused, never served by a block smaller than asked for.
TEST_F(AudioBufferCache, SizesThatWouldWrapWithTheHeaderAreRefused) {
  // The smallest of these is 0xFFFFFFF0, where adding just 16 bytes already wraps to 0.
  for (const uint32_t size : {UINT32_MAX, UINT32_MAX - 7, UINT32_MAX - 15}) {
    EXPECT_EQ(SndAudioBufferCache::Get(size), nullptr) << size;
  }
  EXPECT_EQ(Used(), 0u);
}

TEST_F(AudioBufferCache, AllocateFailsCleanlyWhenThePoolIsExhausted) {
  // 64 buffers of 24576 bytes come to 1.5 MB, which has to exceed the pool for the loop to end in
  // a failure.
  SndAudioBuffer buffers[64];
  SNDRESULT last = SND_Success;
  for (SndAudioBuffer& b : buffers) {
    last = b.Allocate(1024, 0x3F);
    if (last != SND_Success) {
      EXPECT_EQ(b.data, nullptr);
      break;
    }
  }
  EXPECT_EQ(last, SND_InsufficientMemory);
  // The loop also reaches the buffer that failed and those never allocated, so Free must accept a
  // buffer without memory.
  for (SndAudioBuffer& b : buffers) {
    b.Free();
  }
}

TEST_F(AudioBufferCache, BufferRecordDefaultsAndZeroFrames) {
  SndAudioBuffer buffer;
  EXPECT_EQ(buffer.status, static_cast<uint32_t>(SND_NeedsData));
  EXPECT_EQ(buffer.position, 0xFFFFFFFFu);
  EXPECT_EQ(buffer.rate, 1.0f);
  EXPECT_EQ(buffer.positionWord2, 1u);
  ASSERT_EQ(buffer.Allocate(16, 0x3), SND_Success);
  EXPECT_EQ(buffer.validFrames, 0);
  auto* samples = static_cast<float*>(buffer.data);
  // 16 stereo frames are 32 interleaved floats; four zeroed frames therefore cover samples 0 to 7
  // and leave sample 8 alone.
  for (uint32_t i = 0; i < 32; ++i) {
    samples[i] = 1.0f;
  }
  buffer.ZeroFrames(4);
  EXPECT_EQ(samples[7], 0.0f);
  EXPECT_EQ(samples[8], 1.0f);
  buffer.ZeroFrames(1000); // never past the memory
  EXPECT_EQ(samples[31], 0.0f);
  buffer.Free();
}

TEST_F(AudioBufferCache, BufferChannelCountIsTheMasksBitCount) {
  SndAudioBuffer buffer;
  // The masks include no bits, all 32 bits, and a set top bit with a gap below it.
  for (const uint32_t mask : {0x0u, 0x4u, 0x3u, 0x33u, 0x3Fu, 0x3FFFFu, 0x80000001u, 0xFFFFFFFFu}) {
    buffer.channelMask = mask;
    EXPECT_EQ(buffer.NumChannels(), static_cast<uint32_t>(std::popcount(mask))) << std::hex << mask;
    EXPECT_EQ(SndChannelCount(mask), static_cast<uint32_t>(std::popcount(mask))) << std::hex << mask;
  }
}

} // namespace

namespace {

// The resampler's whole-buffer layout changes take their memory from the cache.
using ResamplerBuffers = AudioBufferCache;

TEST_F(ResamplerBuffers, SwitchingToAFormatWithPlanarOutputDeinterleavesThePendingBuffer) {
  SndAudioFormat int51;
  int51.SetAll(48000, 0x3F, 16, 12, SndSampleType::Integer, false);
  SndAudioFormat float51;
  float51.SetAll(44100, 0x3F, 32, 24, SndSampleType::Float, true);
  CSndResampler r;
  EXPECT_EQ(r.Init(int51, 48000), SND_Success);
  r.SetPitch(0.0f);
  ASSERT_TRUE(r.IsInterleavedOutput());

  SndAudioBuffer pending;
  ASSERT_EQ(pending.Allocate(1024, 0x3F), SND_Success);
  auto* frames = static_cast<float*>(pending.data);
  for (uint32_t f = 0; f < 10; ++f) {
    for (uint32_t k = 0; k < 6; ++k) {
      // Each sample holds its own channel index, so its value still tells where it came from after
      // the move.
      frames[f * 6 + k] = static_cast<float>(k); // FL FR C LFE RL RR
    }
  }
  pending.validFrames = 10;
  ASSERT_EQ(r.SwitchFormat(float51, 0.0f, &pending, 48000), SND_Success);
  EXPECT_FALSE(r.IsInterleavedOutput());
  EXPECT_EQ(r.state, CSndResampler::FixedStep);
  // The planar order puts LFE last: source channel 3 moves to plane 5, and the rear pair 4 and 5
  // moves up to planes 3 and 4.
  const float planarOf[6] = {0, 1, 2, 4, 5, 3};
  for (uint32_t k = 0; k < 6; ++k) {
    // Frame 9 is the last valid one, so a conversion that stopped early would show here.
    EXPECT_EQ(pending.Channel(k)[9], planarOf[k]) << k;
  }
  pending.Free();

  // A format the kernels cannot take is refused and changes nothing.
  SndAudioFormat eightBit;
  eightBit.SetAll(48000, 0x3, 8, 2, SndSampleType::Integer, false);
  // Taken after the successful switch, so the refused one must leave that kernel in place.
  const uint8_t kernel = r.kernelIndex;
  EXPECT_EQ(r.SwitchFormat(eightBit, 0.0f, nullptr, 48000), SND_Fail);
  EXPECT_EQ(r.kernelIndex, kernel);
}

} // namespace
