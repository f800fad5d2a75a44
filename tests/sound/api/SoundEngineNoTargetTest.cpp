// Calls that name no sound at all, as a game makes them with the 0 that a failed post or
// play gave it: playing ID 0 is no playing ID, so a stop of it stops nothing, where
// further down the engine the same 0 means "whatever plays".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "../pipeline/lower/SampleEngineFixture.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/plugins/audioinput/CSndFXSrcAudioInput.h"
#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndFxItems.h"
#include "tools/sound/SndSoundItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

constexpr uint32_t kAudioInput = SND::kAudioInputPluginId;

// A constant level on every frame the audio input asks for.
void WriteLevel(SndPlayingID, SndAudioBuffer* buffer) {
  for (uint32_t c = 0; c < buffer->NumChannels(); ++c) {
    for (uint32_t f = 0; f < buffer->maxFrames; ++f) {
      buffer->Channel(c)[f] = 0.25f;
    }
  }
  buffer->validFrames = buffer->maxFrames;
  buffer->status = SND_DataReady;
}

// The sample engine with both banks loaded, the audio input registered and fed; the
// test's thread runs the frames.
class NoTargetEngine : public SampleEngineFixture {
protected:
  void SetUp() override {
    SampleEngineFixture::SetUp();
    LoadInitBank();
    SndUniqueID mainID = 0;
    ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, mainID), SND_Success);
    ASSERT_EQ(SND::SoundEngine::RegisterPlugin(SndPluginTypeSource, 0, kAudioInput,
                                               &SND::CreateAudioInputSource,
                                               &SND::CreateAudioInputSourceParams),
              SND_Success);
    SND::SetAudioInputCallbacks(&WriteLevel, nullptr, nullptr);
    g_pAudioMgr->Stop();
  }

  void TearDown() override {
    SND::SetAudioInputCallbacks(nullptr, nullptr, nullptr);
    SampleEngineFixture::TearDown();
  }
};

// A call with playing ID 0 made while an effect and two audio inputs play.
struct NoTargetCase {
  const char* name;
  std::function<SNDRESULT()> call;
  SNDRESULT expected;
};

void PrintTo(const NoTargetCase& c, std::ostream* os) {
  *os << c.name;
}

class CallOfPlayingIdZero : public NoTargetEngine, public ::testing::WithParamInterface<NoTargetCase> {};

TEST_P(CallOfPlayingIdZero, IsRefusedAndStopsNothing) {
  ASSERT_NE(SND::SoundEngine::PostEvent(EventOf(qt::SampleSoundKind::Music), kGameObject), 0u);
  ASSERT_NE(SND::SoundEngine::PlaySourcePlugin(kAudioInput, 0, kGameObject), 0u);
  ASSERT_NE(SND::SoundEngine::PlaySourcePlugin(kAudioInput, 0, kGameObject), 0u);
  ASSERT_TRUE(FramesUntilHeard(2000));
  for (int i = 0; i < 4; ++i) {
    Frame();
  }
  const uint32_t playing = PlayingVoices();
  ASSERT_EQ(playing, 3u);
  EXPECT_EQ(GetParam().call(), GetParam().expected);
  for (int i = 0; i < 20; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), playing);
}

const NoTargetCase kNoTarget[] = {
    {"StopPlayingID",
     [] {
       SND::SoundEngine::StopPlayingID(0);
       return SND_Success;
     },
     SND_Success},
    {"StopPlayingIDWithAFade",
     [] {
       SND::SoundEngine::StopPlayingID(0, 200, SndCurve_Log1);
       return SND_Success;
     },
     SND_Success},
    {"StopSourcePlugin", [] { return SND::SoundEngine::StopSourcePlugin(kAudioInput, 0, 0); },
     SND_InvalidParameter},
};

INSTANTIATE_TEST_SUITE_P(Calls, CallOfPlayingIdZero, ::testing::ValuesIn(kNoTarget),
                         [](const ::testing::TestParamInfo<NoTargetCase>& info) {
                           return std::string(info.param.name);
                         });

// A plug-in named by IDs wider than a class key holds (12 bits of company ID, 16 of
// plug-in ID) is no plug-in the game registered: played, it plays nothing, rather than
// the plug-in whose key the IDs would make; stopped, it stops nothing of that plug-in.
struct WideIdCase {
  const char* name;
  uint32_t pluginID;
  uint32_t companyID;
};

void PrintTo(const WideIdCase& c, std::ostream* os) {
  *os << c.name;
}

class SourcePluginOfWideIds : public NoTargetEngine, public ::testing::WithParamInterface<WideIdCase> {};

TEST_P(SourcePluginOfWideIds, PlaysAndStopsNothing) {
  const WideIdCase& c = GetParam();
  // The key in 32 bits: (plug-in ID x 4096 + company ID) x 16 + type.
  ASSERT_EQ((c.pluginID * 4096u + c.companyID) * 16u + SndPluginTypeSource,
            SndMakePluginKey(SndPluginTypeSource, 0, kAudioInput))
      << "the IDs make the audio input's key";
  EXPECT_EQ(SND::SoundEngine::PlaySourcePlugin(c.pluginID, c.companyID, kGameObject), 0u);
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 0u);

  const SndPlayingID played = SND::SoundEngine::PlaySourcePlugin(kAudioInput, 0, kGameObject);
  ASSERT_NE(played, 0u);
  ASSERT_TRUE(FramesUntilHeard(2000));
  EXPECT_EQ(SND::SoundEngine::StopSourcePlugin(c.pluginID, c.companyID, played), SND_InvalidParameter);
  for (int i = 0; i < 20; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ids, SourcePluginOfWideIds,
                         ::testing::Values(WideIdCase{"PluginPast16Bits", kAudioInput | 0x10000u, 0},
                                           WideIdCase{"PluginAtTheTopOf32Bits", kAudioInput | 0xFFFF0000u, 0},
                                           WideIdCase{"CompanyPast12Bits", kAudioInput - 1, 0x1000}),
                         [](const ::testing::TestParamInfo<WideIdCase>& info) {
                           return std::string(info.param.name);
                         });

// What the engine makes to play a source plug-in carries the plug-in's key with bit 31
// set, and bit 31 of a key is bit 15 of the plug-in ID: plug-in 0x80C8 would name the
// objects made for 0xC8. Played or stopped by such an ID, a plug-in touches nothing of
// the other's.
TEST_F(NoTargetEngine, SourcePluginWhoseIdHasBit15SetLeavesThePluginOfTheSameObjectsAlone) {
  constexpr uint32_t kTwin = kAudioInput | 0x8000u;
  ASSERT_EQ(SndMakePluginKey(SndPluginTypeSource, 0, kTwin) | 0x80000000u,
            SndMakePluginKey(SndPluginTypeSource, 0, kAudioInput) | 0x80000000u)
      << "both plug-ins name the same objects";
  const SndPlayingID played = SND::SoundEngine::PlaySourcePlugin(kAudioInput, 0, kGameObject);
  ASSERT_NE(played, 0u);
  ASSERT_TRUE(FramesUntilHeard(2000));
  ASSERT_EQ(PlayingVoices(), 1u);

  EXPECT_EQ(SND::SoundEngine::PlaySourcePlugin(kTwin, 0, kGameObject), 0u);
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 1u) << "the twin played the audio input";

  EXPECT_EQ(SND::SoundEngine::StopSourcePlugin(kTwin, 0, played), SND_InvalidParameter);
  for (int i = 0; i < 20; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 1u) << "the twin stopped the audio input";
}

// Bank objects carry any 32-bit ID, and one of them may carry the ID under which the
// engine keeps what it makes to play a source plug-in. Played by its IDs, the plug-in
// plays nothing of such a bank: not its sound, nor another plug-in its custom effect
// names. Once the bank is gone, the plug-in plays again.
struct ForeignObjectCase {
  const char* name;
  bool soundOfTheBank; // else a custom effect of the bank holds the ID
};

void PrintTo(const ForeignObjectCase& c, std::ostream* os) {
  *os << c.name;
}

class SourcePluginBesideABankObjectOfItsId : public NoTargetEngine,
                                             public ::testing::WithParamInterface<ForeignObjectCase> {
protected:
  static constexpr uint32_t kOtherSource = kAudioInput + 1;
  static constexpr SndUniqueID kBankID = 0x51A7E;
  static constexpr SndUniqueID kBankEffectID = 0x5EFF;

  // What an outside tool writes: a custom effect of another source plug-in, under the
  // engine's ID or its own ID with a sound under the engine's ID playing it.
  static std::vector<uint8_t> BankImage(bool soundOfTheBank) {
    const SndUniqueID engineID = SndMakePluginKey(SndPluginTypeSource, 0, kAudioInput) | 0x80000000u;
    qt::SndBankWriter writer;
    qt::SndBankHeaderDesc header;
    header.bankID = kBankID;
    writer.Header(header);
    qt::SndFxDesc effect;
    effect.pluginID = qt::PluginKey(kOtherSource, 0, kSndPluginTypeSource);
    if (!soundOfTheBank) {
      writer.Hierarchy({qt::FxCustomItem(engineID, effect)});
      return writer.Bytes();
    }
    qt::SndSoundDesc sound;
    sound.source.pluginKey = effect.pluginID;
    sound.source.sourceID = kBankEffectID;
    sound.loopCount = 0;
    writer.Hierarchy({qt::FxCustomItem(kBankEffectID, effect), qt::SoundItem(engineID, sound)});
    return writer.Bytes();
  }
};

TEST_P(SourcePluginBesideABankObjectOfItsId, PlaysNothingOfTheBank) {
  ASSERT_EQ(SND::SoundEngine::RegisterPlugin(SndPluginTypeSource, 0, kOtherSource,
                                             &SND::CreateAudioInputSource,
                                             &SND::CreateAudioInputSourceParams),
            SND_Success);
  const std::vector<uint8_t> image = BankImage(GetParam().soundOfTheBank);
  SndUniqueID bankID = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(image.data(), static_cast<uint32_t>(image.size()), bankID),
            SND_Success);
  ASSERT_EQ(bankID, kBankID);

  EXPECT_NE(SND::SoundEngine::PlaySourcePlugin(kAudioInput, 0, kGameObject), 0u);
  for (int i = 0; i < 20; ++i) {
    Frame();
  }
  EXPECT_EQ(PlayingVoices(), 0u) << "the bank's object played in place of the audio input";

  // The unload waits for a frame, which this thread runs.
  std::atomic<bool> unloaded{false};
  ASSERT_EQ(SND::SoundEngine::UnloadBank(
                kBankID,
                [](SndUniqueID, SNDRESULT, SndMemPoolId, void* done) {
                  static_cast<std::atomic<bool>*>(done)->store(true);
                },
                &unloaded),
            SND_Success);
  for (int i = 0; i < 5000 && !unloaded.load(); ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(unloaded.load());
  ASSERT_NE(SND::SoundEngine::PlaySourcePlugin(kAudioInput, 0, kGameObject), 0u);
  EXPECT_TRUE(FramesUntilHeard(2000));
  EXPECT_EQ(PlayingVoices(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Banks, SourcePluginBesideABankObjectOfItsId,
                         ::testing::Values(ForeignObjectCase{"SoundOfTheBank", true},
                                           ForeignObjectCase{"CustomEffectOfTheBank", false}),
                         [](const ::testing::TestParamInfo<ForeignObjectCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace quill::test
