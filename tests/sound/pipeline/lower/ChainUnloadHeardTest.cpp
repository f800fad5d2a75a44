// A sample-accurate chain's bank unloaded while its items share one voice, through the
// whole engine: a bank from the bank writer holds a chain of three sounds of DC, the
// first playing and the second waiting on its voice when the game unloads the bank (or
// the bank that holds only the second's media). Every item goes with the bank, none is
// heard after it, the post ends once, and nothing is left that reads what the unload
// freed (the sanitizer build watches the last).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/PlayedBank.h"
#include "support/sound/PoolTaken.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndContainerItems.h"
#include "tools/sound/SndSoundItems.h"

namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 14;
constexpr SndUniqueID kMediaBank = 15; // the second item's media alone
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kChain = 40;
constexpr SndUniqueID kFirst = 41;
constexpr SndUniqueID kSecond = 42;
constexpr SndUniqueID kThird = 43;
constexpr SndUniqueID kAction = 84;
constexpr SndUniqueID kEvent = 94;
constexpr SndUniqueID kMedium = 700;
constexpr SndGameObjectID kPlayer = 2;

using quill::test::EndCount;

struct UnloadCase {
  const char* name;
  bool paused;           // the game paused the post before the unload
  bool secondsMediaOnly; // the bank unloaded holds the second item's media alone
};

// DC media of 3000, 2500 and 2000 stereo frames; the chain plays them one after the
// other in one voice. The second's medium lies in the media bank when the case says so.
qt::SndBankWriter ChainBank(bool secondsMediaElsewhere) {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kBank);
  std::vector<qt::SndMediaDesc> media = {
      {kMedium, ::tools::WritePcmMedia(quill::test::DcSamples(2, 48000, 3000, 8192)), 0},
      {kMedium + 2, ::tools::WritePcmMedia(quill::test::DcSamples(2, 48000, 2000, 4096)), 0}};
  if (!secondsMediaElsewhere) {
    media.push_back({kMedium + 1, ::tools::WritePcmMedia(quill::test::DcSamples(2, 48000, 2500, 16384)), 0});
  }
  const quill::test::BankMedia written = quill::test::WriteBankMedia(writer, media);
  qt::SndRandomSequenceDesc chain;
  chain.playMode = 1;
  chain.continuous = true;
  chain.transitionMode = 4; // sample by sample
  chain.node.outputBusID = kMaster;
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{})};
  for (const auto& [id, index] : {std::pair{kFirst, 0}, std::pair{kSecond, 2}, std::pair{kThird, 1}}) {
    qt::SndSoundDesc sound;
    if (id == kSecond && secondsMediaElsewhere) {
      sound.source = written.Source(0, kBank);
      sound.source.sourceID = kMedium + 1;
      sound.source.fileID = kMediaBank;
    } else {
      sound.source = written.Source(static_cast<size_t>(index), kBank);
    }
    items.push_back(qt::SoundItem(id, sound));
    chain.children.push_back(id);
    chain.playlist.push_back({id, 50});
  }
  items.push_back(qt::RandomSequenceItem(kChain, chain));
  quill::test::AddPlayEvent(items, kEvent, kAction, kChain, kBank);
  writer.Hierarchy(items);
  return writer;
}

qt::SndBankWriter SecondsMediaBank() {
  qt::SndBankWriter writer = quill::test::BankWithHeader(kMediaBank);
  quill::test::WriteBankMedia(
      writer, {{kMedium + 1, ::tools::WritePcmMedia(quill::test::DcSamples(2, 48000, 2500, 16384)), 0}});
  return writer;
}

class ChainUnloadHeard : public quill::test::EngineOverFolderFixture,
                         public ::testing::WithParamInterface<UnloadCase> {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    const UnloadCase& c = GetParam();
    if (c.secondsMediaOnly) {
      ASSERT_TRUE(SecondsMediaBank().WriteFile(dir / (std::to_string(kMediaBank) + ".bnk")));
    }
    ASSERT_NO_FATAL_FAILURE(StartWithBank(ChainBank(c.secondsMediaOnly), kBank, kPlayer));
    if (c.secondsMediaOnly) {
      ASSERT_EQ(SND::SoundEngine::LoadBank(kMediaBank, kSndInvalidPoolId), SND_Success);
    }
    FramesFromTheTest();
  }
};

// The first item plays (or the game paused the post as it started), the second waits on
// its voice, and the bank goes before the frame in which the first would have ended:
// nothing more is heard from that frame on, and the post ends once.
TEST_P(ChainUnloadHeard, EveryItemGoesWithTheBankAndThePostEndsOnce) {
  const UnloadCase& c = GetParam();
  EndCount ends;
  ASSERT_NE(SND::SoundEngine::PostEvent(kEvent, kPlayer, SndCallback_EndOfEvent, &EndCount::Callback, &ends),
            0u);
  Frame(); // the first starts; the second is launched as it starts
  if (c.paused) {
    ASSERT_EQ(SND::SoundEngine::ExecuteActionOnEvent(kEvent, SndActionOnEvent_Pause), SND_Success);
  }
  Frame(); // the second waits on the first's voice
  ASSERT_EQ(PlayingVoices(), 1u);
  static std::atomic<bool> unloaded;
  unloaded = false;
  ASSERT_EQ(SND::SoundEngine::UnloadBank(
                c.secondsMediaOnly ? kMediaBank : kBank,
                [](SndUniqueID, SNDRESULT, SndMemPoolId, void*) { unloaded = true; }, nullptr),
            SND_Success);
  // The bank's thread has long handed the audio side its part of the unload when the
  // next frame runs; the frames run on this thread, and the bound is far past need.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  capture.ClearRecords();
  for (int i = 0; i < 10000 && !unloaded; ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(unloaded);
  for (int i = 0; i < 8; ++i) {
    Frame();
  }
  for (const auto& block : capture.Blocks()) {
    for (const float v : block.samples) {
      ASSERT_EQ(v, 0.0f) << "nothing of the chain after the unload";
    }
  }
  EXPECT_EQ(PlayingVoices(), 0u);
  EXPECT_EQ(ends.ends, 1) << "the post ends once";
}

INSTANTIATE_TEST_SUITE_P(Unloads, ChainUnloadHeard,
                         ::testing::Values(UnloadCase{"WhileTheFirstPlays", false, false},
                                           UnloadCase{"WhileThePostIsPaused", true, false},
                                           UnloadCase{"OfTheSecondsMediaAlone", false, true},
                                           UnloadCase{"OfTheSecondsMediaAloneWhilePaused", true, true}),
                         [](const ::testing::TestParamInfo<UnloadCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
