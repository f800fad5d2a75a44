// The bank thread against the audio thread and the game's threads: sources take and give
// back media while banks load and unload, synchronous calls come from several threads,
// the music engine's hook changes while banks load, and the engine stops with commands
// queued and unloads under way. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "support/sound/BankEngineFixture.h"
#include "tools/sound/SndBankItems.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kBankA = 100;
constexpr SndUniqueID kBankB = 101;
constexpr SndUniqueID kBankC = 102;
constexpr SndUniqueID kShared = 10;

BankPlan SharedBank(SndUniqueID bankID) {
  return BankWithSharedMedium(bankID, kShared);
}

class BankThreadTest : public BankEngineFixture {
protected:
  void SetUp() override {
    BankEngineFixture::SetUp();
    for (SndUniqueID bank : {kBankA, kBankB, kBankC}) {
      WriteBank(SharedBank(bank));
    }
  }
};

// Sources on the audio thread, each playing a few buffers, then the next medium.
struct AudioSources {
  static constexpr size_t kCount = 4;
  static inline std::array<FakeBankSource*, kCount> sources{};
  static inline std::array<int, kCount> ages{};
  static inline uint32_t tick = 0;
  static inline std::atomic<int> plays{0};

  static void Frame(bool lastCall) {
    if (lastCall) {
      return;
    }
    const SndUniqueID media[] = {kShared, kBankA, kBankB, kBankC, 77};
    ++tick;
    for (size_t i = 0; i < kCount; ++i) {
      FakeBankSource& source = *sources[i];
      if (source.Playing() && ++ages[i] < 3) {
        if (!source.HoldsItsMedium()) {
          ADD_FAILURE() << "a source plays bytes that are not its medium's";
        }
        continue;
      }
      source.End();
      ages[i] = 0;
      if (source.Play(media[(tick + i) % std::size(media)])) {
        ++plays;
      }
    }
  }
};

TEST_F(BankThreadTest, SourcesTakeMediaOnTheAudioThreadWhileBanksLoadAndUnload) {
  EndAtUnload(true);
  for (FakeBankSource*& source : AudioSources::sources) {
    source = &NewSource();
  }
  AudioSources::plays = 0;
  SND::SoundEngine::AddBehavioralExtension(&AudioSources::Frame);
  for (int round = 0; round < 30; ++round) {
    ASSERT_EQ(SND::SoundEngine::LoadBank(kBankA, kSndInvalidPoolId), SND_Success);
    ASSERT_EQ(SND::SoundEngine::LoadBank(kBankB, kSndInvalidPoolId), SND_Success);
    ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, kBankC, SndBankContent_All), SND_Success);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ASSERT_EQ(SND::SoundEngine::UnloadBank(kBankA), SND_Success);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    ASSERT_EQ(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankC), SND_Success);
    ASSERT_EQ(SND::SoundEngine::UnloadBank(kBankB), SND_Success);
  }
  SND::SoundEngine::RemoveBehavioralExtension(&AudioSources::Frame);
  // A frame under way when the extension went may still hold media: the next one cannot.
  ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  EndAllSources();
  EXPECT_GT(AudioSources::plays.load(), 0);
  ExpectNoBank();
}

TEST_F(BankThreadTest, SynchronousCallsFromSeveralThreadsEachGetTheirResult) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;
  for (int t = 0; t < kThreads; ++t) {
    WriteBank(SharedBank(200 + t));
  }
  BankPlan events;
  events.bankID = 300;
  events.items = {PlayActionItem(600, kBankC + 1000, kBankC), EventItem(700, {600})};
  WriteBank(events);
  ASSERT_EQ(SND::SoundEngine::LoadBank(300, kSndInvalidPoolId), SND_Success);
  const uint32_t eventBankObjects = IndexCount();

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&wrong, t] {
      const SndUniqueID own = 200 + t;
      const SndUniqueID event = 700;
      const auto expect = [&wrong](SNDRESULT result, SNDRESULT expected) {
        if (result != expected) {
          ++wrong;
        }
      };
      for (int round = 0; round < kRounds; ++round) {
        expect(SND::SoundEngine::LoadBank(own, kSndInvalidPoolId), SND_Success);
        expect(SND::SoundEngine::LoadBank(own, kSndInvalidPoolId), SND_BankAlreadyLoaded);
        expect(SND::SoundEngine::PrepareBank(Preparation_Load, kBankA, SndBankContent_All), SND_Success);
        expect(SND::SoundEngine::PrepareEvent(Preparation_Load, &event, 1), SND_Success);
        expect(SND::SoundEngine::UnloadBank(own), SND_Success);
        expect(SND::SoundEngine::PrepareEvent(Preparation_Unload, &event, 1), SND_Success);
        expect(SND::SoundEngine::PrepareBank(Preparation_Unload, kBankA), SND_Success);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(Banks().GetNumBanks(), 1u);
  EXPECT_EQ(Banks().GetNumMediaEntries(), 0u);
  EXPECT_EQ(IndexCount(), eventBankObjects);
}

// The music engine installs its hook from the game's thread while a bank loads: the bank
// thread reads it under the main lock, where it is written.
TEST_F(BankThreadTest, TheMusicHookMayChangeWhileABankLoads) {
  static std::atomic<int> s_handled{0};
  s_handled = 0;
  const SndExternalBankHandler handler = [](const uint8_t*, CSndUsageSlot*, uint32_t) {
    ++s_handled;
    return SND_NotHandled;
  };
  BankPlan plan = SharedBank(kBankA);
  for (SndUniqueID id = 1; id <= 50; ++id) {
    plan.items.push_back(tools::MakeItem(SndBankItemType::MusicSegment, 5000 + id, {1, 2, 3}));
  }
  WriteBank(plan);
  std::atomic<bool> done{false};
  std::thread music([&done, handler] {
    for (int i = 0; !done.load(); ++i) {
      EXPECT_EQ(SND::SoundEngine::AddExternalBankHandler(i % 2 == 0 ? handler : nullptr), SND_Success);
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 30; ++round) {
    ASSERT_EQ(SND::SoundEngine::LoadBank(kBankA, kSndInvalidPoolId), SND_Success);
    ASSERT_EQ(SND::SoundEngine::UnloadBank(kBankA), SND_Success);
  }
  done = true;
  music.join();
  ExpectNoBank();
}

// The engine stops while ClearBanks waits for the audio thread to end an unload (a
// source holds the bank) and more commands wait behind it: the wait gives up, the
// command ends with 2, the queued ones too, and the engine's end lets go of the rest.
TEST_F(BankThreadTest, TermEndsAnUnloadAllThatWaitsAndTheCommandsQueued) {
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBankA, kSndInvalidPoolId), SND_Success);
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBankB, kSndInvalidPoolId), SND_Success);
  FakeBankSource& inA = NewSource();
  FakeBankSource& inB = NewSource();
  ASSERT_TRUE(inA.Play(kBankA));
  ASSERT_TRUE(inB.Play(kBankB));

  std::atomic<int> cleared{0};
  std::thread game([&cleared] { cleared = SND::SoundEngine::ClearBanks(); });
  ASSERT_TRUE(Eventually([&] { return inA.stopped.load() || inB.stopped.load(); }));
  int cookie = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(kBankC, &BankCallbacks::Record, &cookie, kSndInvalidPoolId),
            SND_Success);
  EXPECT_EQ(cleared.load(), 0);

  TermAndCheckPools();
  game.join();
  EXPECT_EQ(cleared.load(), SND_Fail);
  const std::vector<BankCallbacks::Call> calls = BankCallbacks::Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].cookie, &cookie);
  EXPECT_EQ(calls[0].result, SND_Fail);
  EXPECT_EQ(SettledThreadCount(threadsWithoutEngine), threadsWithoutEngine);
}

// An unload whose message 24 the audio thread never got to: the engine's end carries
// it out, the bank's callback with it.
TEST_F(BankThreadTest, TermCarriesOutAnUnloadTheAudioThreadLeftQueued) {
  // Media only: the unload releases no object, so it needs no main lock.
  BankPlan plan;
  plan.bankID = kBankA + 50;
  plan.media = {Medium(20, 64)};
  WriteBank(plan);
  ASSERT_EQ(SND::SoundEngine::LoadBank(plan.bankID, kSndInvalidPoolId), SND_Success);

  // The audio thread is kept in a frame until the engine stops it, so that the message
  // comes after its last drain.
  static std::atomic<bool> s_inFrame{false};
  static std::atomic<bool> s_hold{true};
  s_inFrame = false;
  s_hold = true;
  SND::SoundEngine::AddBehavioralExtension([](bool lastCall) {
    if (lastCall || !s_hold.exchange(false)) {
      return;
    }
    s_inFrame = true;
    while (!g_pAudioMgr->IsStopping()) {
      std::this_thread::yield();
    }
  });
  ASSERT_TRUE(Eventually([] { return s_inFrame.load(); }));
  std::atomic<int> stops{0};
  Pipeline().onStopBank = [&stops](ISndBankUsage&) { ++stops; };
  int cookie = 0;
  ASSERT_EQ(SND::SoundEngine::UnloadBank(plan.bankID, &BankCallbacks::Record, &cookie), SND_Success);
  ASSERT_TRUE(Eventually([&] { return !g_pAudioMgr->GetQueue().IsEmpty() && Banks().GetNumBanks() == 0; }));
  EXPECT_TRUE(BankCallbacks::Calls().empty());

  TermAndCheckPools();
  EXPECT_EQ(stops.load(), 0) << "no audio thread ran the message";
  const std::vector<BankCallbacks::Call> calls = BankCallbacks::Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].bankID, plan.bankID);
  EXPECT_EQ(calls[0].result, SND_Success);
  EXPECT_EQ(calls[0].cookie, &cookie);
}

// The game resolves a dialogue event from its own thread while the bank that holds it
// loads and unloads: an event the bank thread is still reading must not be found, so a
// resolution sees either no event or its whole tree.
TEST_F(BankThreadTest, ADialogueEventResolvesWhileItsBankLoadsAndUnloads) {
  constexpr SndUniqueID kDialogue = 900;
  constexpr SndUniqueID kAnywhere = 901;
  constexpr SndUniqueID kAtTheHarbour = 902;
  constexpr SndUniqueID kHarbour = 77;
  BankPlan plan;
  plan.bankID = kBankA + 60;
  plan.items = {tools::DialogueEventItem(
      kDialogue, {11}, 100, 0, {{0, tools::InnerNode(1, 2)}, {0, kAnywhere}, {kHarbour, kAtTheHarbour}})};
  WriteBank(plan);
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  std::thread game([&] {
    while (!done.load()) {
      const SndUniqueID argument = kHarbour;
      const SndUniqueID node =
          SND::SoundEngine::DynamicDialogue::ResolveDialogueEvent(kDialogue, &argument, 1);
      if (node != 0 && node != kAtTheHarbour) {
        ++wrong;
      }
    }
  });
  for (int round = 0; round < 40; ++round) {
    ASSERT_EQ(SND::SoundEngine::LoadBank(plan.bankID, kSndInvalidPoolId), SND_Success);
    ASSERT_EQ(SND::SoundEngine::UnloadBank(plan.bankID), SND_Success);
  }
  done = true;
  game.join();
  EXPECT_EQ(wrong.load(), 0);
  ExpectNoBank();
}

// The audio thread cancels the cookie of a bank callback that runs on the bank thread,
// from game code it runs in its frame (an event callback, a behavioural extension), while
// the callback goes on to a call that takes the engine's lock (a plug-in's registration,
// an extension of its own): the audio thread holds that lock through its frame, so its
// cancel must not wait for the callback, or neither would ever go on.
TEST_F(BankThreadTest, TheAudioThreadCancelsABankCookieWhoseCallbackTakesTheEnginesLock) {
  static std::atomic<bool> s_inCallback{false};
  static std::atomic<bool> s_cancelled{false};
  static std::atomic<int> s_cookie{0};
  s_inCallback = false;
  s_cancelled = false;
  std::atomic<bool> lockHad{false};
  std::atomic<bool> callbackEnded{false};
  struct Callback {
    std::atomic<bool>* lockHad;
    std::atomic<bool>* ended;
  } callback{&lockHad, &callbackEnded};
  const SndBehavioralExtension cancelOnce = [](bool lastCall) {
    if (!lastCall && s_inCallback.load() && !s_cancelled.exchange(true)) {
      SND::SoundEngine::CancelBankCallbackCookie(&s_cookie);
    }
  };
  SND::SoundEngine::AddBehavioralExtension(cancelOnce);
  static Callback* s_callback = nullptr;
  s_callback = &callback;
  ASSERT_EQ(SND::SoundEngine::LoadBank(
                kBankA,
                [](SndUniqueID, SNDRESULT, SndMemPoolId, void*) {
                  s_inCallback = true;
                  EXPECT_TRUE(Eventually([] { return s_cancelled.load(); }));
                  // What a call that takes the engine's lock needs, asked without waiting
                  // for ever, so that this test ends either way.
                  *s_callback->lockHad = Eventually([] {
                    if (!g_SndMainLock.TryEnter()) {
                      return false;
                    }
                    g_SndMainLock.Leave();
                    return true;
                  });
                  *s_callback->ended = true;
                },
                &s_cookie, kSndInvalidPoolId),
            SND_Success);
  // The callback ends either way, its own waits being bounded.
  while (!callbackEnded.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(lockHad.load()) << "the audio thread held the engine's lock while it waited for the callback";
  SND::SoundEngine::RemoveBehavioralExtension(cancelOnce);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(kBankA), SND_Success);
  ExpectNoBank();
}

} // namespace
} // namespace quill::test
