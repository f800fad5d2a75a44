// Streamed sounds when the stream manager's pool is full, heard through the whole engine:
// a bank from the bank writer in a folder beside the sounds' files, read by the game's
// blocking hook, the stream manager's own pool taken by the test but for what its
// streams already hold. A more urgent streamed sound makes a less urgent one give way
// and is heard in its place; the one that gave way ends once, and the pool gets all its
// memory back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/SndSourceStreamType.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/PlayedBank.h"
#include "support/sound/PoolTaken.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 14;
constexpr SndUniqueID kMaster = 1;
constexpr SndGameObjectID kPlayer = 2;
constexpr uint16_t kPcm = 1;

// A streamed sound: its file, its priority, how long and how loud, and how often it
// plays (0: for ever).
struct StreamedSound {
  SndUniqueID soundID;
  SndUniqueID actionID;
  SndUniqueID eventID;
  uint32_t fileID;
  int8_t priority;
  uint32_t frames;
  int16_t level;
  int16_t loops;
};

// The less urgent sound loops for ever; the more urgent one plays a quarter of a second,
// four times as loud, so that the output tells them apart.
constexpr StreamedSound kLow{41, 51, 61, 4100, 10, 48000, 3000, 0};
constexpr StreamedSound kHigh{42, 52, 62, 4200, 90, 12000, 12000, 1};
// Louder than the less urgent sound alone can be.
constexpr float kHighHeard = 0.25f;

qt::SndBankWriter StreamedBank() {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kBank);
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{})};
  for (const StreamedSound& s : {kLow, kHigh}) {
    qt::SndSoundDesc sound;
    sound.source.pluginKey = qt::PluginKey(kPcm, 0, kSndPluginTypeCodec);
    sound.source.streamType = kSndStreamTypeFile;
    sound.source.sourceID = s.fileID;
    sound.source.fileID = s.fileID;
    sound.node.outputBusID = kMaster;
    sound.node.priority = s.priority;
    sound.loopCount = s.loops;
    items.push_back(qt::SoundItem(s.soundID, sound));
    quill::test::AddPlayEvent(items, s.eventID, s.actionID, s.soundID, kBank);
  }
  writer.Hierarchy(items);
  return writer;
}

uint32_t UsedBytes(SndMemPoolId pool) {
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(pool, info);
  return info.used;
}

// The bytes in use once the I/O thread has let go of the streams already destroyed (the
// bank's own, read at its load): the same over a run of reads.
uint32_t SettledUsedBytes(SndMemPoolId pool) {
  uint32_t used = UsedBytes(pool);
  for (int same = 0, reads = 0; same < 50 && reads < 5000; ++reads) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const uint32_t now = UsedBytes(pool);
    same = now == used ? same + 1 : 0;
    used = now;
  }
  return used;
}

using quill::test::EndCount;
using quill::test::PoolTaken;

class StreamPoolFullHeard : public quill::test::EngineOverFolderFixture {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    for (const StreamedSound& s : {kLow, kHigh}) {
      const std::vector<uint8_t> media =
          ::tools::WritePcmMedia(quill::test::DcSamples(2, 48000, s.frames, s.level));
      dir.Write(std::to_string(s.fileID) + ".wav", std::string(media.begin(), media.end()));
    }
    ASSERT_NO_FATAL_FAILURE(StartWithBank(StreamedBank(), kBank, kPlayer));
    for (const SND::SndBuiltinCodec& codec : SND::kSndBuiltinCodecs) {
      ASSERT_EQ(SND::SoundEngine::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory,
                                                codec.pBankFactory),
                SND_Success);
    }
    FramesFromTheTest();
    Frame(); // the game object's registration
  }

  bool Post(const StreamedSound& s, EndCount& ends) {
    return SND::SoundEngine::PostEvent(s.eventID, kPlayer, SndCallback_EndOfEvent, &EndCount::Callback,
                                       &ends) != 0;
  }

  // A frame, after the I/O thread has had a moment for what the last one asked.
  float FramePeak() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Frame();
    return LastPeak();
  }
};

TEST_F(StreamPoolFullHeard, AMoreUrgentSoundTakesTheMemoryOfTheOneThatGivesWay) {
  const uint32_t usedBefore = SettledUsedBytes(g_StreamMgrPoolId);
  EndCount lowEnds;
  EndCount highEnds;
  ASSERT_TRUE(Post(kLow, lowEnds));
  float lowPeak = 0.0f;
  for (int i = 0; i < 2000 && lowPeak == 0.0f; ++i) {
    lowPeak = FramePeak();
  }
  ASSERT_GT(lowPeak, 0.0f) << "the less urgent sound plays";
  ASSERT_LT(lowPeak, kHighHeard);

  PoolTaken taken(g_StreamMgrPoolId, 0);
  taken.TakeTheRest();
  ASSERT_TRUE(Post(kHigh, highEnds));
  float highPeak = 0.0f;
  uint32_t mostVoices = 0;
  for (int i = 0; i < 3000 && (highEnds.ends.load() == 0 || lowEnds.ends.load() == 0); ++i) {
    highPeak = std::max(highPeak, FramePeak());
    mostVoices = std::max(mostVoices, PlayingVoices());
  }
  EXPECT_GT(highPeak, kHighHeard) << "the more urgent sound was never heard";
  EXPECT_EQ(highEnds.ends.load(), 1) << "the more urgent sound ends once";
  EXPECT_EQ(lowEnds.ends.load(), 1) << "the sound that gave way ends once";
  EXPECT_LE(mostVoices, 2u) << "no sound plays twice";
  EXPECT_EQ(PlayingVoices(), 0u);

  // Each stream's memory comes back once the I/O thread has let it go.
  taken.GiveBack();
  uint32_t usedAfter = UsedBytes(g_StreamMgrPoolId);
  for (int i = 0; i < 5000 && usedAfter != usedBefore; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Frame();
    usedAfter = UsedBytes(g_StreamMgrPoolId);
  }
  EXPECT_EQ(usedAfter, usedBefore) << "bytes of the stream manager's pool in use";

  // With the pool free again both play.
  ASSERT_TRUE(Post(kLow, lowEnds));
  ASSERT_TRUE(Post(kHigh, highEnds));
  highPeak = 0.0f;
  for (int i = 0; i < 2000 && highPeak <= kHighHeard; ++i) {
    highPeak = FramePeak();
  }
  EXPECT_GT(highPeak, kHighHeard);
  SND::SoundEngine::StopAll(kPlayer);
  for (int i = 0; i < 50 && PlayingVoices() != 0; ++i) {
    Frame();
  }
}

// What the game does with streamed sounds while the pool is short; every post ends once,
// no voice is left, every stream's memory comes back, and both sounds play afterwards.
struct ShortPoolCase {
  const char* name;
  uint32_t spare; // bytes of the pool left free; all of it when the test takes none
  bool takePool;
  int lows;
  int highs;
  bool stopAtOnce; // stopped before the frame that starts them
  int frames;      // before everything is stopped
};

void PrintTo(const ShortPoolCase& c, std::ostream* os) {
  *os << c.name;
}

class StreamPoolShort : public StreamPoolFullHeard, public ::testing::WithParamInterface<ShortPoolCase> {};

TEST_P(StreamPoolShort, EveryPostEndsOnceAndThePoolGetsItsMemoryBack) {
  const ShortPoolCase& c = GetParam();
  const uint32_t usedBefore = SettledUsedBytes(g_StreamMgrPoolId);
  EndCount ends;
  int posted = 0;
  {
    std::vector<void*> taken;
    if (c.takePool) {
      SND::MemoryMgr::PoolMemInfo info;
      SND::MemoryMgr::GetPoolMemoryUsed(g_StreamMgrPoolId, info);
      while (info.reserved > info.used + c.spare + 64) {
        void* const block = SND::MemoryMgr::Malloc(g_StreamMgrPoolId, 32);
        if (block == nullptr) {
          break;
        }
        taken.push_back(block);
        SND::MemoryMgr::GetPoolMemoryUsed(g_StreamMgrPoolId, info);
      }
    }
    for (int i = 0; i < std::max(c.lows, c.highs); ++i) {
      posted += i < c.lows && Post(kLow, ends) ? 1 : 0;
      posted += i < c.highs && Post(kHigh, ends) ? 1 : 0;
    }
    if (c.stopAtOnce) {
      SND::SoundEngine::StopAll(kPlayer);
    }
    for (int i = 0; i < c.frames; ++i) {
      static_cast<void>(FramePeak());
    }
    SND::SoundEngine::StopAll(kPlayer);
    for (int i = 0; i < 200 && (ends.ends.load() != posted || PlayingVoices() != 0); ++i) {
      static_cast<void>(FramePeak());
    }
    EXPECT_EQ(ends.ends.load(), posted) << "of " << posted << " posts";
    EXPECT_EQ(PlayingVoices(), 0u);
    for (void* const block : taken) {
      SND::MemoryMgr::Free(g_StreamMgrPoolId, block);
    }
  }
  uint32_t usedAfter = UsedBytes(g_StreamMgrPoolId);
  for (int i = 0; i < 5000 && usedAfter != usedBefore; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Frame();
    usedAfter = UsedBytes(g_StreamMgrPoolId);
  }
  EXPECT_EQ(usedAfter, usedBefore) << "bytes of the stream manager's pool in use";

  EndCount again;
  ASSERT_TRUE(Post(kHigh, again));
  float peak = 0.0f;
  for (int i = 0; i < 2000 && peak <= kHighHeard; ++i) {
    peak = FramePeak();
  }
  EXPECT_GT(peak, kHighHeard) << "the engine plays on";
  SND::SoundEngine::StopAll(kPlayer);
  for (int i = 0; i < 50 && PlayingVoices() != 0; ++i) {
    Frame();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamPoolShort,
    ::testing::Values(ShortPoolCase{"StoppedBeforeItsFirstBuffer", 0, false, 1, 1, true, 3},
                      ShortPoolCase{"StoppedBeforeItsFirstBufferInAFullPool", 0, true, 2, 2, true, 3},
                      ShortPoolCase{"ManyOverASmallPool", 2048, true, 24, 4, false, 40},
                      ShortPoolCase{"ManyOverAFullPool", 0, true, 12, 12, false, 40},
                      ShortPoolCase{"PlayedToTheirEnd", 0, false, 0, 3, false, 400}),
    [](const ::testing::TestParamInfo<ShortPoolCase>& info) { return std::string(info.param.name); });

} // namespace
