// The sample tree's banks, loaded by name through the running bank manager with the
// hierarchy's item readers: the buses of "Init.bnk" under the master bus, each following
// its volume game parameter, and an event with a play action for every event the game
// posts in "SoundBank.bnk".
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sound/core/api/SoundEngine.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndNodeParams.h"
#include "sound/core/syncs/CSndRTPCMgr.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/hierarchy/items/SndHierarchyItemReaders.h"
#include "support/sound/BankEngineFixture.h"
#include "tools/sound/SampleBanks.h"

namespace {

namespace qt = quill::tools;

class SampleBanksTest : public quill::test::BankEngineFixture {
protected:
  void SetUp() override {
    BankEngineFixture::SetUp();
    // The hierarchy's own readers in place of the fixture's stand-ins.
    quill::test::TestBankItems::Unregister();
    SndHierarchyItemReaders::Register();
    std::string error;
    ASSERT_TRUE(qt::WriteSampleBanks(dir.Path(), error)) << error;
  }
  void TearDown() override {
    TermAndCheckPools();
    SndHierarchyItemReaders::Unregister();
    BankEngineFixture::TearDown();
  }

  void LoadBoth() {
    SndUniqueID initID = 0;
    SndUniqueID mainID = 0;
    ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleInitBankPath, kSndInvalidPoolId, initID), SND_Success);
    ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, mainID), SND_Success);
    EXPECT_EQ(initID, qt::SampleInitBankID());
    EXPECT_EQ(mainID, qt::SampleMainBankID());
  }

  template <class T> static T* Find(SndIndexTable table, SndUniqueID id) {
    CSndIndexable* const found = g_pIndex->GetTable(table).GetPtrAndAddRef(id);
    if (found != nullptr) {
      found->Release();
    }
    return dynamic_cast<T*>(found);
  }
  static CSndBus* Bus(SndUniqueID id) { return Find<CSndBus>(SndIndexTable::AudioNodes, id); }

  // The bus's volume as its game-parameter curves make it, read under the engine's lock.
  static float BusVolume(SndUniqueID id) {
    const plat::CriticalSectionLock lock(g_SndMainLock);
    return g_pRTPCMgr->GetRTPCConvertedValue(Bus(id), SndParam_Volume, nullptr);
  }
};

TEST_F(SampleBanksTest, EveryEventThePostsResolvesToAPlayOfASoundOnItsBus) {
  LoadBoth();
  const plat::CriticalSectionLock lock(g_SndMainLock);
  for (const qt::SampleEvent& event : qt::SampleBankEvents()) {
    const CSndEvent* const found = Find<CSndEvent>(SndIndexTable::Events, event.eventID);
    ASSERT_NE(found, nullptr) << std::hex << event.eventID;
    ASSERT_EQ(found->GetNumActions(), 1u) << std::hex << event.eventID;
    const CSndAction* const action = found->GetAction(0);
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->IsPlay()) << std::hex << event.eventID;
    EXPECT_EQ(action->GetBankID(), qt::SampleMainBankID());
    EXPECT_NE(action->GetElementID(), 0u);
  }
}

TEST_F(SampleBanksTest, TheBusesHangUnderTheMasterBus) {
  LoadBoth();
  const plat::CriticalSectionLock lock(g_SndMainLock);
  CSndBus* const master = CSndBus::GetMasterBusAndAddRef();
  ASSERT_NE(master, nullptr);
  EXPECT_EQ(master->GetID(), qt::kSampleMasterBus);
  for (const SndUniqueID id : {qt::kSampleMusicBus, qt::kSampleEffectsBus, qt::kSampleVoiceBus}) {
    ASSERT_NE(Bus(id), nullptr) << id;
    EXPECT_EQ(Bus(id)->GetParentNode(), master) << id;
  }
  master->Release();
}

struct VolumeCase {
  const char* name;
  uint32_t rtpcID;
  SndUniqueID busID;
};

class SampleBusVolumes : public SampleBanksTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(SampleBusVolumes, FollowTheirGameParameterFromSilenceToFull) {
  LoadBoth();
  const VolumeCase& c = GetParam();
  // value -> dB: silent at 0, -6 dB at the game's start value of 50, full at 100.
  const std::pair<float, float> points[] = {{0.0f, -96.3f}, {50.0f, -6.0f}, {100.0f, 0.0f}, {75.0f, -3.0f}};
  for (const auto& [value, db] : points) {
    ASSERT_EQ(SND::SoundEngine::SetRTPCValue(c.rtpcID, value, kSndAllGameObjects), SND_Success);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    EXPECT_TRUE(quill::test::Eventually([&] { return std::fabs(BusVolume(c.busID) - db) < 1e-3f; }))
        << value << " gives " << BusVolume(c.busID);
    // The other buses keep what they had: at 0 only this one is silent.
    for (const SndUniqueID other : {qt::kSampleMusicBus, qt::kSampleEffectsBus, qt::kSampleVoiceBus}) {
      if (other != c.busID) {
        EXPECT_GT(BusVolume(other), -90.0f) << other;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Buses, SampleBusVolumes,
                         ::testing::Values(VolumeCase{"Music", qt::kSampleMusicVolume, qt::kSampleMusicBus},
                                           VolumeCase{"Effects", qt::kSampleEffectsVolume, qt::kSampleEffectsBus},
                                           VolumeCase{"Voices", qt::kSampleVoiceVolume, qt::kSampleVoiceBus}),
                         [](const ::testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.name); });

TEST_F(SampleBanksTest, BothBanksUnloadAndLeaveNothing) {
  LoadBoth();
  EXPECT_EQ(SND::SoundEngine::UnloadBank(qt::kSampleMainBankPath), SND_Success);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(qt::kSampleInitBankPath), SND_Success);
  ExpectNoBank();
}

} // namespace
