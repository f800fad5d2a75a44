// Behavioural extensions and the music engine's two hooks: where they go, when they are
// called, and that changing them while the audio thread runs is safe.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/engine/SndFrameGlobals.h"
#include "support/sound/SoundEngineFixture.h"

namespace quill::test {
namespace {

// The hooks are plain function pointers without a cookie, so what they record lives in static
// members that the test's thread and the engine's threads share.
class HooksTest : public SoundEngineFixture {
protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    // Static members outlive a test, so each test must start by emptying them.
    s_calls.clear();
    s_perBuffer = 0;
  }

  static void Note(const std::string& call) {
    const std::lock_guard lock(s_mutex);
    s_calls.push_back(call);
  }
  static std::vector<std::string> Calls() {
    const std::lock_guard lock(s_mutex);
    // Returns a copy made under the lock, so a test can compare it while hooks may still be noting
    // calls.
    return s_calls;
  }

  // Ordinary calls are only counted and the last one is noted by name, so the list does not depend
  // on how many buffers ran.
  static void First(bool lastCall) {
    if (lastCall) {
      Note("first last");
    } else {
      ++s_perBuffer;
    }
  }
  static void Second(bool lastCall) {
    if (lastCall) {
      Note("second last");
    }
  }
  static void Third(bool lastCall) {
    if (lastCall) {
      Note("third last");
    }
  }

  static inline std::mutex s_mutex;
  static inline std::vector<std::string> s_calls;
  static inline std::atomic<int> s_perBuffer{0};
};

TEST_F(HooksTest, ExtensionsRunEveryBufferAndOnceMoreAtTermLastAddedFirst) {
  NeighbourFakes::Install(); // a pipeline that asks for one buffer a frame
  StartOrFail();
  SND::SoundEngine::AddBehavioralExtension(&First);
  SND::SoundEngine::AddBehavioralExtension(&Second);
  SND::SoundEngine::AddBehavioralExtension(&Third);
  // Second is taken out of the middle: with First and Third left, the expected list shows the
  // removal and the reversed order at once.
  SND::SoundEngine::RemoveBehavioralExtension(&Second);
  // Gives the audio thread up to 5000 sleeps of 1 ms, and leaves as soon as three buffers have
  // been counted.
  for (int spins = 0; s_perBuffer.load() < 3 && spins < 5000; ++spins) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(s_perBuffer.load(), 3);
  SND::SoundEngine::Term();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"third last", "first last"}));
  ExpectNothingLeft();
}

TEST_F(HooksTest, ExtensionsChangeSafelyWhileTheAudioThreadCallsThem) {
  NeighbourFakes::Install();
  StartOrFail();
  SND::SoundEngine::AddBehavioralExtension(&First);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([] {
      // Both threads add and remove the same function, so it can be registered twice for a moment.
      // Every add has its remove, so after the joins only First may answer at Term.
      for (int i = 0; i < 200; ++i) {
        SND::SoundEngine::AddBehavioralExtension(&Second);
        SND::SoundEngine::RemoveBehavioralExtension(&Second);
        SND::SoundEngine::AddExternalStateHandler([](uint32_t, uint32_t) { return false; });
        SND::SoundEngine::AddExternalBankHandler(nullptr);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  SND::SoundEngine::Term();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"first last"}));
}

TEST_F(HooksTest, TheStateHandlerGoesToTheStateManagerAndIsAsked) {
  // Static because a lambda without captures, which the handler has to be, cannot reach a local
  // variable. It is reset below for repeated runs in one process.
  static std::atomic<uint32_t> s_asked{0};
  s_asked = 0;
  StartOrFail();
  {
    // The state manager is used directly here, past the API, so the main lock is held, and given
    // back before the API calls follow.
    const plat::CriticalSectionLock lock(g_SndMainLock);
    ASSERT_EQ(g_pStateMgr->AddStateGroup(5), SND_Success);
  }
  ASSERT_EQ(SND::SoundEngine::AddExternalStateHandler([](uint32_t group, uint32_t state) {
              // Packs both arguments into one number: group 5 and state 7 give 507, and 0 still
              // means not asked.
              s_asked = group * 100 + state;
              return true; // taken over: the group keeps its state
            }),
            SND_Success);
  ASSERT_EQ(SND::SoundEngine::SetState(5, 7), SND_Success);
  ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  // The handler may be asked after SetState has returned, so the test polls for it.
  for (int spins = 0; s_asked.load() == 0 && spins < 5000; ++spins) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(s_asked.load(), 507u);
  const plat::CriticalSectionLock lock(g_SndMainLock);
  EXPECT_EQ(g_pStateMgr->GetState(5), 0u);
}

SNDRESULT MusicItems(const uint8_t*, CSndUsageSlot*, uint32_t) {
  return SND_NotHandled;
}

TEST_F(HooksTest, TheBankHandlerGoesToTheBankManager) {
  StartOrFail();
  EXPECT_EQ(g_pBankMgr->GetExternalBankHandler(), nullptr);
  ASSERT_EQ(SND::SoundEngine::AddExternalBankHandler(&MusicItems), SND_Success);
  EXPECT_EQ(g_pBankMgr->GetExternalBankHandler(), &MusicItems);
  // A new engine starts without the last one's hooks.
  SND::SoundEngine::Term();
  StartOrFail();
  EXPECT_EQ(g_pBankMgr->GetExternalBankHandler(), nullptr);
}

TEST_F(HooksTest, RegistriesTakePluginsOnlyWhileTheEngineRuns) {
  // One function serves as file factory and bank factory. It makes nothing, as the test only
  // registers.
  const auto factory = [](CSndPlaybackInstance*) -> ISndSoftwareCodec* { return nullptr; };
  EXPECT_EQ(SND::SoundEngine::RegisterCodec(0, 4, factory, factory), SND_Fail);
  StartOrFail();
  // A refused registration must not occupy the pair 0 and 4: the next line registers it with
  // success.
  EXPECT_EQ(SND::SoundEngine::RegisterCodec(0, 4, factory, nullptr), SND_InvalidParameter);
  EXPECT_EQ(SND::SoundEngine::RegisterCodec(0, 4, factory, factory), SND_Success);
  EXPECT_EQ(SND::SoundEngine::RegisterCodec(0, 4, factory, factory), SND_Fail); // taken
  SND::SoundEngine::Term();
  // The tables went with the engine: a new one registers afresh.
  StartOrFail();
  EXPECT_EQ(SND::SoundEngine::RegisterCodec(0, 4, factory, factory), SND_Success);
}

} // namespace
} // namespace quill::test
