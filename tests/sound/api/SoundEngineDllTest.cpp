// The one-call start and end of the whole sound engine, over a temporary folder, and
// its end after each of its failures.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/system/CodePage.h"
#include "sound/core/api/SoundEngineDll.h"
#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/nodes/ISndMusicNodeHost.h"
#include "support/TempDir.h"
#include "support/sound/SoundEngineFixture.h"

namespace quill::test {
namespace {

class SoundEngineDllTest : public ::testing::Test {
protected:
  void SetUp() override {
    // As in SoundEngineFixture: the last test's joined threads may still be listed.
    m_threadsBefore = SettledThreadCount(0);
    memory.maxNumPools = 8;
    stream.memorySize = 64 * 1024;
    SND::StreamMgr::GetDefaultDeviceSettings(device);
    device.ioMemorySize = 256 * 1024;
    SND::SoundEngine::GetDefaultInitSettings(init);
    init.defaultPoolSize = 1024 * 1024;
    SND::SoundEngine::GetDefaultPlatformInitSettings(platform);
  }
  void TearDown() override {
    SND::SOUNDENGINE_DLL::Term();
    ExpectNothingLeft();
  }

  SNDRESULT Init() { return SND::SOUNDENGINE_DLL::Init(&memory, &stream, &device, &init, &platform, &music); }

  void ExpectNothingLeft() {
    EXPECT_FALSE(SND::SoundEngine::IsInitialized());
    EXPECT_FALSE(AnyManager());
    EXPECT_EQ(SND::ISndStreamMgr::m_pStreamMgr, nullptr);
    EXPECT_EQ(SND::StreamMgr::GetFileLocationResolver(), nullptr);
    EXPECT_FALSE(SND::MemoryMgr::IsInitialized());
    EXPECT_EQ(g_DefaultPoolId, kSndInvalidPoolId);
    EXPECT_EQ(SettledThreadCount(m_threadsBefore), m_threadsBefore);
  }

  SndMemSettings memory;
  SndStreamMgrSettings stream;
  SndDeviceSettings device;
  SndInitSettings init;
  SndPlatformInitSettings platform;
  SndMusicSettings music;
  int m_threadsBefore = 0;
};

TEST_F(SoundEngineDllTest, StartsReadsThroughItsHookAndEnds) {
  TempDir dir;
  dir.Write("base/banks/Init.bnk", "the bank's bytes");
  ASSERT_EQ(Init(), SND_Success);
  EXPECT_TRUE(SND::SoundEngine::IsInitialized());
  EXPECT_NE(SND::StreamMgr::GetFileLocationResolver(), nullptr);
  ASSERT_EQ(SND::SOUNDENGINE_DLL::SetBasePath(plat::Utf8ToUtf16(dir.Str() + "/base/").c_str()), SND_Success);
  ASSERT_EQ(SND::SOUNDENGINE_DLL::SetBankPath(u"banks/"), SND_Success);
  ASSERT_EQ(SND::SOUNDENGINE_DLL::SetAudioSrcPath(u"media/"), SND_Success);
  ASSERT_EQ(SND::SOUNDENGINE_DLL::SetLangSpecificDirName(u"english/"), SND_Success);

  // A bank by name, as the bank thread will open it: base path, bank path, name.
  SndFileSystemFlags flags;
  flags.companyId = 0;
  flags.codecId = 0;
  SND::ISndStdStream* file = nullptr;
  ASSERT_EQ(SND::ISndStreamMgr::m_pStreamMgr->CreateStd(u"Init.bnk", &flags, SndOpenMode::Read, file, true),
            SND_Success);
  char bytes[64] = {};
  uint32_t read = 0;
  ASSERT_EQ(file->Read(bytes, sizeof bytes, true, 50, 0.0f, read), SND_Success);
  EXPECT_EQ(std::string(bytes, read), "the bank's bytes");
  file->Destroy();

  // The Vorbis pair is registered under company 0, codec 4.
  const auto factory = [](CSndPlaybackInstance*) -> ISndSoftwareCodec* { return nullptr; };
  EXPECT_EQ(SND::SoundEngine::RegisterCodec(0, 4, factory, factory), SND_Fail);
  EXPECT_EQ(SND::SoundEngine::RegisterCodec(0, 5, factory, factory), SND_Success);

  ASSERT_EQ(SND::SoundEngine::RegisterGameObj(5), SND_Success);
  SND::SOUNDENGINE_DLL::Tick();
  EXPECT_EQ(g_pAudioMgr->GetQueue().GetEndOfFramesWritten(), 1u);

  SND::SOUNDENGINE_DLL::Term();
  ExpectNothingLeft();
  // And it starts again.
  ASSERT_EQ(Init(), SND_Success);
}

TEST_F(SoundEngineDllTest, ATooLongPathIsRefusedByItsHook) {
  ASSERT_EQ(Init(), SND_Success);
  EXPECT_EQ(SND::SOUNDENGINE_DLL::SetBasePath(std::u16string(300, u'a').c_str()), SND_InvalidParameter);
}

// The game may stop the sound engine without stopping the music engine first: the music
// engine's state lives in the sound engine's memory and goes with it, so that both start
// again as the first time and end again without touching what the first run left.
TEST_F(SoundEngineDllTest, TheSoundEngineStoppedAloneTakesTheMusicEngineWithIt) {
  ASSERT_EQ(Init(), SND_Success);
  ASSERT_NE(CSndMusicRenderer::Get(), nullptr);
  for (int round = 0; round < 3; ++round) {
    SND::SoundEngine::Term();
    EXPECT_EQ(CSndMusicRenderer::Get(), nullptr) << "round " << round;
    EXPECT_EQ(g_pMusicNodeHost, nullptr) << "round " << round;
    ASSERT_EQ(SND::SoundEngine::Init(&init, &platform), SND_Success);
    ASSERT_EQ(SND::MusicEngine::Init(&music), SND_Success);
    ASSERT_NE(CSndMusicRenderer::Get(), nullptr);
    EXPECT_EQ(g_pMusicNodeHost, static_cast<ISndMusicNodeHost*>(CSndMusicRenderer::Get()));
    SND::SOUNDENGINE_DLL::Tick();
  }
  SND::MusicEngine::Term();
  EXPECT_EQ(CSndMusicRenderer::Get(), nullptr);
}

// A failure of one step of the wrapper's start.
struct WrapperCase {
  const char* name;
  int step;
  SNDRESULT expected;
};

void PrintTo(const WrapperCase& c, std::ostream* os) {
  *os << c.name;
}

class WrapperFailureTest : public SoundEngineDllTest, public ::testing::WithParamInterface<WrapperCase> {};

TEST_P(WrapperFailureTest, FailsAndTermLeavesNothing) {
  SndMemSettings* memoryArg = &memory;
  SndStreamMgrSettings* streamArg = &stream;
  SndDeviceSettings* deviceArg = &device;
  switch (GetParam().step) {
  case 0:
    memoryArg = nullptr;
    break;
  case 1:
    streamArg = nullptr;
    break;
  case 2:
    deviceArg = nullptr;
    break;
  case 3: // someone else's memory manager runs already
    ASSERT_EQ(SND::MemoryMgr::Init(&memory), SND_Success);
    break;
  case 4: // the stream manager gets no pool
    stream.memorySize = 0;
    break;
  case 5: // a device the hook does not drive
    device.schedulerTypeFlags = kSndSchedulerDeferred;
    break;
  case 6: // the sound engine's bank thread cannot start
    platform.threadBankManager.priority = 99;
    break;
  default:
    break;
  }
  EXPECT_EQ(SND::SOUNDENGINE_DLL::Init(memoryArg, streamArg, deviceArg, &init, &platform, &music),
            GetParam().expected);
  SND::SOUNDENGINE_DLL::Term();
  ExpectNothingLeft();
  SND::SOUNDENGINE_DLL::Term(); // twice is harmless
  ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WrapperFailureTest,
    ::testing::Values(WrapperCase{"NoMemorySettings", 0, SND_InvalidParameter},
                      WrapperCase{"NoStreamSettings", 1, SND_InvalidParameter},
                      WrapperCase{"NoDeviceSettings", 2, SND_InvalidParameter},
                      WrapperCase{"MemoryManager", 3, SND_Fail}, WrapperCase{"StreamManager", 4, SND_Fail},
                      WrapperCase{"Device", 5, SND_Fail}, WrapperCase{"SoundEngine", 6, SND_Fail}),
    [](const ::testing::TestParamInfo<WrapperCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
