// The game's seam over the real sound engine: the game's sound manager starts and stops
// the engine through it, and its per-frame calls queue the engine's records.
#include "engine/sound/CSoundEngineApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sound/CSoundManager.h"
#include "sound/api/QueuedRecords.h"
#include "sound/core/api/SoundEngine.h"
#include "support/engine/ScopedGameServices.h"

namespace {

using quill::test::QueuedRecord;
using quill::test::QueuedRecords;

// Holds the seam object and the start and stop steps; a test that needs a running engine calls
// StartEngine itself.
class SoundEngineApiTest : public ::testing::Test {
protected:
  // Runs after each test, including the one that never starts the engine and the one whose manager
  // has already shut it down, so every call here must cope with having nothing to stop.
  void TearDown() override {
    // Whatever a test left running goes, in the order of the game's stop.
    api.MusicTerm();
    // The engine goes before the stream manager, and memory goes last: the reverse of the order in
    // StartEngine.
    SND::SoundEngine::Term();
    api.StreamMgrDestroy();
    api.MemoryMgrTerm();
  }

  // The engine started as the game's sound manager starts it, with a small default pool.
  void StartEngine() {
    // Memory comes first, then the stream manager, the engine and the music engine. An ASSERT in
    // this helper leaves the helper alone, not the calling test, which carries on after the
    // recorded failure.
    SndMemSettings memory;
    memory.maxNumPools = 8;
    ASSERT_EQ(api.MemoryMgrInit(memory), SND_Success);
    SndStreamMgrSettings stream;
    api.StreamMgrGetDefaultSettings(stream);
    ASSERT_NE(api.StreamMgrCreate(stream), nullptr);
    ISoundEngineApi::InitSettings init;
    ISoundEngineApi::PlatformInitSettings platform;
    api.GetDefaultInitSettings(init);
    api.GetDefaultPlatformInitSettings(platform);
    // Set after the defaults are filled in, which would otherwise overwrite it; this is 1 MiB.
    init.defaultPoolSize = 1024 * 1024;
    ASSERT_EQ(api.Init(&init, &platform), SND_Success);
    ISoundEngineApi::MusicSettings music;
    api.MusicGetDefaultInitSettings(music);
    EXPECT_EQ(music.streamingLookAheadRatio, 1.0f);
    ASSERT_EQ(api.MusicInit(&music), SND_Success);
  }

  CSoundEngineApi api;
};

TEST_F(SoundEngineApiTest, BeforeTheEngineStartsEveryCallFails) {
  EXPECT_FALSE(api.IsInitialized());
  // PostEvent reports failure by 0 in place of a playing ID, while the calls below return a result
  // code.
  EXPECT_EQ(api.PostEvent(1, 2), 0u);
  EXPECT_EQ(api.RegisterGameObj(2), SND_Fail);
  EXPECT_EQ(api.RenderAudio(), SND_Fail);
  std::uint32_t bank = 99;
  EXPECT_EQ(api.LoadBank("Init.bnk", -1, &bank), SND_Fail);
}

TEST_F(SoundEngineApiTest, PerFrameCallsQueueTheEnginesRecords) {
  StartEngine();
  EXPECT_TRUE(api.IsInitialized());
  // Has to come after StartEngine and before the first call below, or records could be taken out
  // of the queue before they are read.
  g_pAudioMgr->Stop(); // the records stay in the queue
  ISoundEngineApi::Position position;
  position.position = {1.0f, 2.0f, 3.0f};
  ISoundEngineApi::ListenerPosition listener;
  listener.position = {4.0f, 5.0f, 6.0f};
  listener.front = {0.0f, 0.0f, 1.0f};
  ASSERT_EQ(api.RegisterGameObj(2), SND_Success);
  ASSERT_EQ(api.SetPosition(2, position, ISoundEngineApi::kAllListeners), SND_Success);
  ASSERT_EQ(api.SetAttenuationScalingFactor(2, 1.5f), SND_Success);
  ASSERT_EQ(api.SetRTPCValue(0x1234, 50.0f, ISoundEngineApi::kAllGameObjects), SND_Success);
  ASSERT_EQ(api.SetListenerPosition(listener, 0), SND_Success);
  ASSERT_EQ(api.SetListenerScalingFactor(0, 2.0f), SND_Success);
  ASSERT_EQ(api.SetListenerPipeline(0, true, false), SND_Success);
  ASSERT_EQ(api.UnregisterGameObj(2), SND_Success);
  ASSERT_EQ(api.UnregisterAllGameObj(), SND_Success);
  // The failed post adds no record, which is why the expected list goes straight from the
  // unregister records to the end of the frame.
  EXPECT_EQ(api.PostEvent(0xABCD, 2), 0u); // no bank holds it
  ASSERT_EQ(api.RenderAudio(), SND_Success);

  const std::vector<QueuedRecord> records = QueuedRecords();
  // In call order. UnregisterGameObj stands twice, once for object 2 and once for the call that
  // drops all of them; RenderAudio adds the closing EndOfFrame.
  const std::vector<SndMsgType> expected = {SndMsgType::RegisterGameObj,    SndMsgType::SetPosition,
                                            SndMsgType::AttenuationScaling, SndMsgType::SetRTPC,
                                            SndMsgType::ListenerPosition,   SndMsgType::ListenerScaling,
                                            SndMsgType::ListenerPipeline,   SndMsgType::UnregisterGameObj,
                                            SndMsgType::UnregisterGameObj,  SndMsgType::EndOfFrame};
  // Stops the test on a wrong count, because the fixed indices below rely on it.
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].Type(), expected[i]) << i;
  }
  const auto set = records[1].As<SndMsgSetPosition>();
  EXPECT_EQ(set.position.position.z, 3.0f);
  EXPECT_EQ(set.listenerIndex, ISoundEngineApi::kAllListeners);
  // The seam takes a structure with named axes, but the record stores plain arrays, so index 1 is
  // y and index 2 is z.
  const auto listenerRecord = records[4].As<SndMsgListenerPosition>();
  EXPECT_EQ(listenerRecord.position[1], 5.0f);
  EXPECT_EQ(listenerRecord.front[2], 1.0f);
  EXPECT_EQ(records[3].As<SndMsgSetRTPC>().rtpcID, 0x1234u);
  // Unregistering everything uses the same record type as a single object, told apart by this
  // special ID.
  EXPECT_EQ(records[8].As<SndMsgGameObj>().gameObj, ISoundEngineApi::kAllGameObjects);
}

TEST_F(SoundEngineApiTest, BanksGoToTheBankThreadByName) {
  StartEngine();
  std::uint32_t bank = 0;
  // The stream manager here has no device: the bank thread finds no file to open, and
  // an unload finds no bank loaded.
  EXPECT_EQ(api.LoadBank("Source/Audio/Banks/Windows/Init.bnk", -1, &bank), SND_Fail);
  // The ID is the hash of the path without its ".bnk" ending, and it is filled in even though the
  // load failed.
  EXPECT_EQ(bank, SND::SoundEngine::GetIDFromString("Source/Audio/Banks/Windows/Init"));
  // Starts at a value that is not the expected one, so the -1 below must have been written by the
  // call.
  std::int32_t pool = 5;
  EXPECT_EQ(api.UnloadBank(bank, &pool), SND_Success);
  EXPECT_EQ(pool, -1);
}

TEST_F(SoundEngineApiTest, TheGamesSoundManagerStartsAndStopsTheRealEngine) {
  // The manager is given this fixture's api as its sound engine, so TearDown works on the same
  // object if the test stops early.
  quill::test::ScopedGameServices services{quill::test::WithSoundEngine(&api)};
  CSoundManager manager;
  manager.Start();
  EXPECT_TRUE(SND::SoundEngine::IsInitialized());
  EXPECT_TRUE(SND::MemoryMgr::IsInitialized());
  // The manager itself resolves the engine's file locations, so Shutdown has to take the pointer
  // back before the manager is destroyed.
  EXPECT_EQ(SND::StreamMgr::GetFileLocationResolver(), &manager);
  EXPECT_NE(manager.InitBankId(), 0u);
  EXPECT_NE(manager.MainBankId(), manager.InitBankId());
  EXPECT_NE(manager.RegisterGameObject(), 0u);
  manager.PlayEvent(0);
  EXPECT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  manager.Shutdown();
  // The four checks cover the engine, the file resolver, the stream manager and memory, so a part
  // that Shutdown skipped shows up on its own.
  EXPECT_FALSE(SND::SoundEngine::IsInitialized());
  EXPECT_EQ(SND::StreamMgr::GetFileLocationResolver(), nullptr);
  EXPECT_EQ(SND::ISndStreamMgr::m_pStreamMgr, nullptr);
  EXPECT_FALSE(SND::MemoryMgr::IsInitialized());
}

} // namespace
