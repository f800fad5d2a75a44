// The sample tree's banks heard through the capture sink, with the hierarchy's own side
// of the audio frame: every event the game posts plays something audible on a
// registered game object (its streamed music through the stream manager), stops of
// everything and of a playing ID with a fade end what plays, and a volume game parameter
// at 0 silences its bus while the others play on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "BankPlaySupport.h"
#include "sound/core/engine/ISndHierarchy.h"
#include "sound/hierarchy/items/SndHierarchyHooks.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"
#include "support/TempDir.h"
#include "tools/sound/SampleBanks.h"

namespace {

namespace qt = quill::tools;
using quill::test::BankPlayTest;

constexpr SndGameObjectID kObject = 42;

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first event of the sample banks that plays on that kind's bus.
SndUniqueID FirstOf(qt::SampleSoundKind kind) {
  for (const qt::SampleEvent& event : qt::SampleBankEvents()) {
    if (event.kind == kind) {
      return event.eventID;
    }
  }
  return 0;
}

// The loudest sample of a buffer, 0 for silence.
float Peak(const quill::test::SndCapturedBlock& block) {
  float peak = 0.0f;
  for (const float sample : block.samples) {
    peak = std::max(peak, std::fabs(sample));
  }
  return peak;
}

class SampleBanksHeard : public BankPlayTest {
protected:
  void SetUp() override {
    ownMasterBus = false; // the init bank brings it
    BankPlayTest::SetUp();
    for (const auto& codec : SND::kSndBuiltinCodecs) {
      ASSERT_EQ(CSndEffectsMgr::RegisterCodec(codec.uCompanyId, codec.uCodecId, codec.pFileFactory,
                                              codec.pBankFactory),
                SND_Success);
    }
    std::string error;
    ASSERT_TRUE(qt::WriteSampleBanks(dir.Path(), error)) << error;
    LoadImage(FileBytes(dir.Path() / qt::kSampleInitBankPath), qt::SampleInitBankID());
    LoadImage(FileBytes(dir.Path() / qt::kSampleMainBankPath), qt::SampleMainBankID());
    UseSlowFiles();
    hook.AddFile(qt::SampleStreamedMusicFileID(), FileBytes(dir.Path() / qt::SampleStreamedMusicFileName()));
    hook.StartCompleter(1); // reads are slow, but they come
    Register(kObject);
    // The hierarchy's own side of the frame, as the game has it, in place of the test
    // frame's.
    g_pHierarchy = nullptr;
    SndInstallHierarchyHooks();
  }

  void TearDown() override {
    SndRemoveHierarchyHooks();
    g_pHierarchy = &hierarchy;
    hook.StopCompleter();
    BankPlayTest::TearDown();
  }

  // Wakes until a buffer is heard, for at most `wakes`; its peak, 0 when none was.
  float PlayAndListen(SndUniqueID eventID, int wakes = 40) {
    capture.ClearRecords();
    EXPECT_NE(SND::SoundEngine::PostEvent(eventID, kObject), 0u);
    for (int i = 0; i < wakes; ++i) {
      Wake();
      if (const float peak = Peak(capture.Blocks().back()); peak > 0.0f) {
        return peak;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0.0f;
  }

  // Everything the object plays stops, and its voices go.
  void StopAll() {
    SND::SoundEngine::StopAll(kObject);
    for (int i = 0; i < 20 && CSndLowerEngine::Get().GetNumPlayingVoices() > 0; ++i) {
      Wake();
    }
    ASSERT_EQ(CSndLowerEngine::Get().GetNumPlayingVoices(), 0u);
  }

  quill::test::TempDir dir;
};

TEST_F(SampleBanksHeard, EveryEventTheGamePostsIsHeard) {
  for (const qt::SampleEvent& event : qt::SampleBankEvents()) {
    const float peak = PlayAndListen(event.eventID);
    EXPECT_GT(peak, 0.0f) << std::hex << event.eventID << " was not heard";
    EXPECT_LE(peak, 1.0f) << std::hex << event.eventID;
    StopAll();
  }
}

// A play stopped by its playing ID with a fade: heard while the fade runs, then gone.
// The fade advances only with the hierarchy's per-buffer steps.
TEST_F(SampleBanksHeard, AStopOfAPlayingIDFadesOutThenItsVoiceIsGone) {
  const SndUniqueID music = FirstOf(qt::SampleSoundKind::Music); // looping
  capture.ClearRecords();
  const SndPlayingID playingID = SND::SoundEngine::PostEvent(music, kObject);
  ASSERT_NE(playingID, 0u);
  for (int i = 0; i < 6; ++i) {
    Wake();
  }
  ASSERT_GT(Peak(capture.Blocks().back()), 0.0f);
  capture.ClearRecords();
  SND::SoundEngine::StopPlayingID(playingID, 100);
  for (int i = 0; i < 10; ++i) {
    Wake();
  }
  const auto blocks = capture.Blocks();
  EXPECT_GT(Peak(blocks[0]), 0.0f) << "a fade, not a cut";
  EXPECT_EQ(CSndLowerEngine::Get().GetNumPlayingVoices(), 0u) << "the fade never ended";
  EXPECT_TRUE(blocks.back().silence);
}

struct BusCase {
  const char* name;
  qt::SampleSoundKind kind;
  uint32_t volume; // its game parameter
};

class SampleBusSilenced : public SampleBanksHeard, public ::testing::WithParamInterface<BusCase> {};

// The first event of each kind: silent once its bus's volume is 0, heard again at 100;
// the other buses keep their volume.
TEST_P(SampleBusSilenced, AtVolumeZeroAndHeardAgainAtFull) {
  const BusCase& c = GetParam();
  ASSERT_EQ(SND::SoundEngine::SetRTPCValue(c.volume, 0.0f), SND_Success);
  EXPECT_EQ(PlayAndListen(FirstOf(c.kind), 10), 0.0f) << "heard at volume 0";
  StopAll();
  for (const qt::SampleSoundKind other :
       {qt::SampleSoundKind::Effect, qt::SampleSoundKind::Voice, qt::SampleSoundKind::Music}) {
    if (other != c.kind) {
      EXPECT_GT(PlayAndListen(FirstOf(other)), 0.0f) << "another bus fell silent";
      StopAll();
    }
  }
  ASSERT_EQ(SND::SoundEngine::SetRTPCValue(c.volume, 100.0f), SND_Success);
  EXPECT_GT(PlayAndListen(FirstOf(c.kind)), 0.0f) << "not heard again at volume 100";
}

INSTANTIATE_TEST_SUITE_P(
    Buses, SampleBusSilenced,
    ::testing::Values(BusCase{"Music", qt::SampleSoundKind::Music, qt::kSampleMusicVolume},
                      BusCase{"Effects", qt::SampleSoundKind::Effect, qt::kSampleEffectsVolume},
                      BusCase{"Voices", qt::SampleSoundKind::Voice, qt::kSampleVoiceVolume}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
