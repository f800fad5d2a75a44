// The sample tree's banks played while the engine's pools are nearly full: every event
// posted then ends once, whether it could play or not, and the engine plays again once
// the memory comes back. The frames run from the test's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "SampleEngineFixture.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/CSndParameterNodeBase.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "sound/pipeline/instances/CSndUpperRenderer.h"
#include "sound/pipeline/lower/CSndLEngine.h"
#include "support/sound/PoolTaken.h"

namespace {

namespace qt = quill::tools;

using quill::test::EndCount;
using quill::test::PoolTaken;

class PoolsNearlyFull : public quill::test::SampleEngineFixture {
protected:
  void SetUp() override {
    SampleEngineFixture::SetUp();
    LoadInitBank();
    SndUniqueID mainID = 0;
    ASSERT_EQ(SND::SoundEngine::LoadBank(qt::kSampleMainBankPath, kSndInvalidPoolId, mainID), SND_Success);
    g_pAudioMgr->Stop();
    // The game object's registration runs before any pool is taken.
    Frame();
  }

  // Posts with an end-of-event callback; whether the post was taken.
  bool Post(SndUniqueID event, EndCount* ends = nullptr) {
    return SND::SoundEngine::PostEvent(event, kGameObject, SndCallback_EndOfEvent, &EndCount::Callback,
                                       ends != nullptr ? ends : &m_ends) != 0;
  }

  EndCount m_ends;
};

// More plays in one frame than the lower engine keeps command records for, with its pool
// full: each play whose command found no record was lost, and its instance waited for a
// voice for ever, so the event never ended (515 of 600 ended).
TEST_F(PoolsNearlyFull, EveryPlayOfAFrameBeyondTheLowerEnginesCommandRecordsStillEndsItsEvent) {
  const SndUniqueID effect = EventOf(qt::SampleSoundKind::Effect);
  int posted = 0;
  {
    PoolTaken taken(g_LEngineDefaultPoolId, 0);
    for (uint32_t i = 0; i < CSndLEngine::kPreallocatedCommands + 88; ++i) {
      posted += Post(effect) ? 1 : 0;
    }
    Frame();
    Frame();
  }
  ASSERT_TRUE(FramesUntilQuiet(200));
  Frame();
  EXPECT_EQ(m_ends.ends.load(), posted) << "of " << posted << " events posted";
  EXPECT_EQ(CSndLEngine::Get().GetNumCommands(), 0u);

  capture.ClearRecords();
  ASSERT_TRUE(Post(effect));
  EXPECT_TRUE(FramesUntilHeard(100)) << "the engine plays once the pool has room";
}

struct PoolCase {
  const char* name;
  SndMemPoolId* pool;
};

class PoolNearlyFull : public PoolsNearlyFull, public ::testing::WithParamInterface<PoolCase> {};

// Each kind of sound (a bank effect, an ADPCM voice, streamed and bank music) posted four
// times over, moved, paused, resumed, sought and stopped with fades, with the pool left
// with from nothing to some hundred kilobytes: every post ends once, and the same post
// is heard once the memory is back.
TEST_P(PoolNearlyFull, EveryPostEndsOnceAndTheEnginePlaysOnWhenTheMemoryComesBack) {
  const SndMemPoolId pool = *GetParam().pool;
  const SndUniqueID events[] = {EventOf(qt::SampleSoundKind::Effect), EventOf(qt::SampleSoundKind::Voice),
                                EventOf(qt::SampleSoundKind::Music, 0),
                                EventOf(qt::SampleSoundKind::Music, 1)};
  for (uint32_t spare = 0; spare < 300000; spare = spare * 5 / 4 + 24) {
    for (const SndUniqueID event : events) {
      SCOPED_TRACE("spare " + std::to_string(spare) + ", event " + std::to_string(event));
      m_ends.ends = 0;
      int posted = 0;
      {
        PoolTaken taken(pool, spare);
        for (int i = 0; i < 4; ++i) {
          posted += Post(event) ? 1 : 0;
        }
        SndSoundPosition position{};
        position.orientation.z = 1.0f;
        const SndSoundPosition positions[] = {position, position, position};
        SND::SoundEngine::SetMultiplePositions(kGameObject, positions, 3);
        SND::SoundEngine::SetRTPCValue(qt::kSampleEffectsVolume, 80.0f, kGameObject);
        for (int i = 0; i < 5; ++i) {
          Frame();
        }
        SND::SoundEngine::ExecuteActionOnEvent(event, SndActionOnEvent_Pause, kGameObject, 50);
        Frame();
        SND::SoundEngine::ExecuteActionOnEvent(event, SndActionOnEvent_Resume, kGameObject, 50);
        SND::SoundEngine::SeekOnEvent(event, kGameObject, 0.5f);
        Frame();
        SND::SoundEngine::ExecuteActionOnEvent(event, SndActionOnEvent_Stop, kGameObject, 40);
        for (int i = 0; i < 10; ++i) {
          Frame();
        }
        SND::SoundEngine::StopAll(kGameObject);
        ASSERT_TRUE(FramesUntilQuiet(50));
        Frame();
        EXPECT_EQ(m_ends.ends.load(), posted) << "of " << posted << " events posted";
      }
      Frame();
      m_ends.ends = 0;
      capture.ClearRecords();
      ASSERT_TRUE(Post(event));
      EXPECT_TRUE(FramesUntilHeard(2000));
      SND::SoundEngine::StopAll(kGameObject);
      ASSERT_TRUE(FramesUntilQuiet(50));
      Frame();
      EXPECT_EQ(m_ends.ends.load(), 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pools, PoolNearlyFull,
                         ::testing::Values(PoolCase{"Default", &g_DefaultPoolId},
                                           PoolCase{"LowerEngine", &g_LEngineDefaultPoolId},
                                           PoolCase{"StreamManager", &g_StreamMgrPoolId}),
                         [](const ::testing::TestParamInfo<PoolCase>& info) {
                           return std::string(info.param.name);
                         });

// What the game asks of sounds already playing, in a frame whose plays take every record
// the lower engine has free while its pool is full.
enum class VoiceAsk { Break, Resume, Seek };

struct LateCommandCase {
  const char* name;
  VoiceAsk ask;
  qt::SampleSoundKind kind;
};

// The node a break is asked of: the next buffer breaks what plays of it where the
// frame's extensions run, after the frame's posts, as a break action among them would.
CSndParameterNodeBase* s_breakNode = nullptr;

void BreakInBuffer(bool lastCall) {
  if (!lastCall && s_breakNode != nullptr) {
    static_cast<void>(s_breakNode->Break(nullptr, s_breakNode->GetID(), 0));
    s_breakNode = nullptr;
  }
}

void PrintTo(const LateCommandCase& c, std::ostream* os) {
  *os << c.name;
}

class LateCommand : public PoolsNearlyFull, public ::testing::WithParamInterface<LateCommandCase> {
protected:
  void SetUp() override {
    PoolsNearlyFull::SetUp();
    SND::SoundEngine::AddBehavioralExtension(&BreakInBuffer);
  }
  void TearDown() override {
    SND::SoundEngine::RemoveBehavioralExtension(&BreakInBuffer);
    s_breakNode = nullptr;
    PoolsNearlyFull::TearDown();
  }
};

// The command reaches the voice once records are free again: a looping sound broken out
// of its loop ends, a paused sound resumed plays to its end, and one sought near its end
// ends well before it would have without the seek. Before, the command was dropped: the
// music looped for ever, the resumed sound stayed paused for ever, the seek went nowhere.
TEST_P(LateCommand, ReachesTheVoiceOnceRecordsAreFree) {
  // The sample tree's music bus plays its newest music alone: the loop is broken of one.
  const bool music = GetParam().kind == qt::SampleSoundKind::Music;
  const int plays = music ? 1 : 4;
  const SndUniqueID target = EventOf(GetParam().kind, music ? 1 : 0);
  const SndUniqueID filler = EventOf(qt::SampleSoundKind::Effect, 1);
  EndCount fillerEnds;
  int posted = 0;
  for (int i = 0; i < plays; ++i) {
    posted += Post(target) ? 1 : 0;
  }
  ASSERT_EQ(posted, plays);
  if (GetParam().ask == VoiceAsk::Resume) {
    SND::SoundEngine::ExecuteActionOnEvent(target, SndActionOnEvent_Pause, kGameObject);
  }
  Frame();
  Frame();
  ASSERT_EQ(PlayingVoices(), static_cast<uint32_t>(plays));
  ASSERT_EQ(m_ends.ends.load(), 0);
  {
    PoolTaken taken(g_LEngineDefaultPoolId, 0);
    taken.TakeTheRest();
    for (uint32_t i = 0; i < CSndLEngine::kPreallocatedCommands; ++i) {
      static_cast<void>(Post(filler, &fillerEnds));
    }
    switch (GetParam().ask) {
    case VoiceAsk::Break:
      s_breakNode = CSndUpperRenderer::Current()->GetFirstActive()->GetNode();
      break;
    case VoiceAsk::Resume:
      SND::SoundEngine::ExecuteActionOnEvent(target, SndActionOnEvent_Resume, kGameObject);
      break;
    case VoiceAsk::Seek:
      SND::SoundEngine::SeekOnEvent(target, kGameObject, 0.9f);
      break;
    }
    Frame();
    Frame();
  }
  if (GetParam().ask == VoiceAsk::Seek) {
    // The voice lasts 12 buffers; a tenth of it is left after the seek.
    for (int i = 0; i < 4; ++i) {
      Frame();
    }
    EXPECT_EQ(m_ends.ends.load(), plays) << "ended within a few buffers of the seek";
  }
  EXPECT_TRUE(FramesUntilQuiet(300)) << PlayingVoices() << " voices still playing";
  Frame();
  EXPECT_EQ(m_ends.ends.load(), plays);
  EXPECT_EQ(CSndLEngine::Get().GetNumCommands(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Asks, LateCommand,
    ::testing::Values(LateCommandCase{"BreakOfALoop", VoiceAsk::Break, qt::SampleSoundKind::Music},
                      LateCommandCase{"ResumeOfAPause", VoiceAsk::Resume, qt::SampleSoundKind::Voice},
                      LateCommandCase{"SeekNearTheEnd", VoiceAsk::Seek, qt::SampleSoundKind::Voice}),
    [](const ::testing::TestParamInfo<LateCommandCase>& info) { return std::string(info.param.name); });

} // namespace
