// Sources of media in a loaded bank take them from the bank manager's media table when
// their stream starts and give back the medium and the bank's load reference when it
// stops, so that the bank's unload can end.
#include <gtest/gtest.h>

#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "sound/pipeline/SndAudioBufferCache.h"
#include "sound/sources/adpcm/CSndSrcBankADPCM.h"
#include "sound/sources/pcm/CSndSrcBankPCM.h"
#include "support/sound/BankEngineFixture.h"
#include "support/sound/SourceMedia.h"
#include "support/sound/SourceTestSupport.h"

namespace quill::test {
namespace {

// Loads a bank holding one PCM and one ADPCM medium, then starts and stops bank sources and
// watches two counts: the references to a medium and the loads of the bank. The fixture writes and
// loads the bank, and a test picks its medium by setting the source ID on the shared fake instance
// before it makes a source. Reading the counts before, during and after a stream shows a reference
// kept too long or given back twice as a wrong number.
constexpr SndUniqueID kBank = 300;
constexpr SndUniqueID kPcm = 31;
constexpr SndUniqueID kAdpcm = 32;

class SourceBankMedia : public BankEngineFixture {
protected:
  void SetUp() override {
    BankEngineFixture::SetUp();
    // The default pool is a global of the engine, so its old ID is kept for TearDown to put back.
    savedPool_ = g_LEngineDefaultPoolId;
    g_LEngineDefaultPoolId = SND::MemoryMgr::CreatePool(nullptr, 4u << 20, 64, kSndPoolMallocMemory, 16);
    ASSERT_NE(g_LEngineDefaultPoolId, kSndInvalidPoolId);
    BankPlan plan;
    plan.bankID = kBank;
    plan.media = {{kPcm, ::tools::WritePcmMedia(CountingMedia(256, 2)), 0},
                  {kAdpcm, ::tools::WriteAdpcmMedia(CountingMedia(640, 1)), 4}};
    WriteBank(plan);
    ASSERT_EQ(SND::SoundEngine::LoadBank(kBank, kSndInvalidPoolId), SND_Success);
    instance.source.flags = kSndSourceLocationMedia << kSndSourceLocationShift;
  }
  void TearDown() override {
    // The buffer cache is ended while the pool still exists; only then is the pool destroyed and
    // the saved ID restored.
    SndAudioBufferCache::Term();
    SND::MemoryMgr::DestroyPool(g_LEngineDefaultPoolId);
    g_LEngineDefaultPoolId = savedPool_;
    BankEngineFixture::TearDown();
  }
  uint32_t References(SndUniqueID mediaID) {
    SndMediaEntryInfo info;
    return MediaInfo(mediaID, info) ? info.refCount : 0;
  }
  int32_t BankLoads() {
    SndBankSlotInfo info;
    // -1 tells a bank that is not found from one whose load count is 0.
    return BankInfo(kBank, info) ? info.loadCount : -1;
  }

  FakeSourceInstance instance;

private:
  SndMemPoolId savedPool_ = kSndInvalidPoolId;
};

TEST_F(SourceBankMedia, ASourcePlaysItsBanksMediumAndGivesItBackWhenItsStreamStops) {
  const int32_t loads = BankLoads();
  instance.source.sourceID = kPcm;
  CSndSrcBankPCM pcm(&instance);
  ASSERT_EQ(pcm.MarkReady(), SND_Success);
  EXPECT_EQ(References(kPcm), 2u) << "the bank's and the source's";
  EXPECT_EQ(BankLoads(), loads + 1);
  std::vector<int16_t> expected;
  AppendCounting(expected, 0, 255, 2);
  EXPECT_EQ(Pull(pcm, 2).samples, expected);
  pcm.Stop(0);
  EXPECT_EQ(References(kPcm), 1u);
  EXPECT_EQ(BankLoads(), loads);
  pcm.StopStream();
  EXPECT_EQ(References(kPcm), 1u) << "given back once";

  instance.source.sourceID = kAdpcm;
  CSndSrcBankADPCM adpcm(&instance);
  ASSERT_EQ(adpcm.MarkReady(), SND_Success);
  // 640 frames are ten whole ADPCM blocks of 64, so rounding to blocks drops none of them.
  EXPECT_EQ(Pull(adpcm, 1).Frames(1), 640u);
  adpcm.Stop(0);
  EXPECT_EQ(BankLoads(), loads);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank), SND_Success) << "no source holds the bank any more";
}

TEST_F(SourceBankMedia, AMediumNoBankHoldsFailsTheStart) {
  instance.source.sourceID = 999;
  CSndSrcBankPCM source(&instance);
  EXPECT_EQ(source.MarkReady(), SND_Fail);
}

} // namespace
} // namespace quill::test
