// Bank operations of the API: names cut and registered, synchronous waits from every
// kind of thread, cancelled cookies, and commands still queued when the engine stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/Event.h"
#include "support/sound/SoundEngineFixture.h"

namespace quill::test {
namespace {

// The stream manager here has no device and no file location: no bank file opens, by
// name or by ID. (Banks that load are the business of the bank manager's own tests.)
constexpr SNDRESULT kNoBankFile = SND_Fail;

// Drives the bank calls against a running engine and collects what their callbacks report. The
// callbacks are plain functions without captures, so they reach the running test through s_test.
// Record stores each completion under m_mutex, WaitFor polls that list from the test thread, and
// HoldBankThread parks the bank thread inside Hold so that a test can pile up commands behind it
// before anything runs.
class BanksApiTest : public SoundEngineFixture {
protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    // Set before the engine starts, because Record and Hold dereference s_test from the bank
    // thread.
    s_test = this;
    StartOrFail();
  }
  void TearDown() override {
    // The base tears down first: a callback that still runs meanwhile must find s_test valid.
    SoundEngineFixture::TearDown();
    s_test = nullptr;
  }

  // Bytes in use in the default pool. Two readings around the same work show whether it kept
  // memory.
  static uint32_t Used() {
    SND::MemoryMgr::PoolMemInfo info;
    SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
    return info.used;
  }

  struct Completion {
    SndUniqueID id;
    SNDRESULT result;
    void* cookie;
  };
  // Runs on the bank thread while the test thread may be reading the list, hence the lock. The
  // pool ID is dropped; no test here looks at it.
  static void Record(SndUniqueID id, SNDRESULT result, SndMemPoolId, void* cookie) {
    const std::lock_guard lock(s_test->m_mutex);
    s_test->m_completions.push_back({id, result, cookie});
  }
  // Returns a copy, so the caller can walk it without the lock while further completions arrive.
  std::vector<Completion> Completions() {
    const std::lock_guard lock(m_mutex);
    return m_completions;
  }
  // Until `count` completions came.
  std::vector<Completion> WaitFor(size_t count) {
    // Gives up after 5000 sleeps of at least 1 ms and returns whatever came. Callers must
    // therefore check the size before they index the result.
    for (int spins = 0; spins < 5000 && Completions().size() < count; ++spins) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Completions();
  }

  // Holds the bank thread in a callback: until Release, or until the engine stops it.
  static void Hold(SndUniqueID, SNDRESULT, SndMemPoolId, void* cookie) {
    // Tells HoldBankThread that the bank thread is now inside this callback and takes no further
    // command until it returns.
    s_test->m_held.Set();
    // The cookie's address picks the mode: &s_untilStop waits for the engine to stop, anything
    // else, null included, waits for m_release.
    if (cookie == &s_untilStop) {
      while (!g_pBankMgr->IsStopping()) {
        std::this_thread::yield();
      }
      // The engine stops the thread without its main lock: taking it here must not
      // wait for ever.
      SND::SoundEngine::AddBehavioralExtension([](bool) {});
    } else {
      s_test->m_release.Wait(plat::kWaitInfinite);
    }
  }
  // Loads bank 1, whose file cannot open, only to get its callback called. The ASSERTs leave this
  // helper alone and not the calling test. A test that passes no cookie must set m_release later,
  // or the bank thread stays blocked.
  void HoldBankThread(void* cookie = nullptr) {
    ASSERT_EQ(SND::SoundEngine::LoadBank(SndUniqueID{1}, &Hold, cookie, kSndInvalidPoolId), SND_Success);
    ASSERT_EQ(m_held.Wait(10000), plat::WaitResult::Signaled);
  }

  static inline BanksApiTest* s_test = nullptr;
  // Only its address matters, as a cookie; the value is never read.
  static inline int s_untilStop = 0;
  std::mutex m_mutex;
  std::vector<Completion> m_completions;
  plat::Event m_held{plat::EventReset::Auto, false};
  // Manual reset, so the release stays in force even if it is set before Hold begins to wait.
  plat::Event m_release{plat::EventReset::Manual, false};
};

// The ID comes from the name without its extension and without regard to case: "Init.bnk", "Init"
// and u"INIT.BNK" give one ID. The ID is written even though each load fails.
TEST_F(BanksApiTest, ANameWithAndWithoutExtensionIsOneBank) {
  SndUniqueID withExtension = 0;
  SndUniqueID without = 0;
  SndUniqueID wide = 0;
  EXPECT_EQ(SND::SoundEngine::LoadBank("Init.bnk", kSndInvalidPoolId, withExtension), kNoBankFile);
  EXPECT_EQ(SND::SoundEngine::LoadBank("Init", kSndInvalidPoolId, without), kNoBankFile);
  EXPECT_EQ(SND::SoundEngine::LoadBank(u"INIT.BNK", kSndInvalidPoolId, wide), kNoBankFile);
  EXPECT_EQ(withExtension, SND::SoundEngine::GetIDFromString("Init"));
  EXPECT_EQ(without, withExtension);
  EXPECT_EQ(wide, withExtension);
  ASSERT_NE(g_pBankMgr->GetBankName(withExtension), nullptr);
  EXPECT_STREQ(g_pBankMgr->GetBankName(withExtension), "Init.bnk"); // the first name stays
}

TEST_F(BanksApiTest, ANameLosesTheExtensionAfterItsLastDot) {
  SndUniqueID id = 0;
  // With a callback the call only queues, so it succeeds although no file opens; the load's own
  // result goes to Record.
  EXPECT_EQ(SND::SoundEngine::LoadBank("Sound.Bank.bnk", &Record, nullptr, kSndInvalidPoolId, id),
            SND_Success);
  EXPECT_EQ(id, SND::SoundEngine::GetIDFromString("Sound.Bank"));
  EXPECT_STREQ(g_pBankMgr->GetBankName(id), "Sound.Bank.bnk"); // the file the caller named
  const std::vector<Completion> done = WaitFor(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, id);
  // Every operation by name registers it.
  EXPECT_EQ(SND::SoundEngine::UnloadBank(u"Other.x"), SND_Success); // not loaded: nothing to do
  // The ".x" is cut before the ID is computed, and the name is registered with ".bnk" in its
  // place.
  EXPECT_STREQ(g_pBankMgr->GetBankName(SND::SoundEngine::GetIDFromString("Other")), "Other.bnk");
  EXPECT_EQ(SND::SoundEngine::PrepareBank(Preparation_Load, "Third"), kNoBankFile);
  EXPECT_STREQ(g_pBankMgr->GetBankName(SND::SoundEngine::GetIDFromString("Third")), "Third.bnk");
}

// The ID must cover all 3000 characters and the registered name all 3004. A shorter buffer on
// either path would change one of them.
TEST_F(BanksApiTest, ALongNameIsCutAndRegisteredWhole) {
  const std::string name = std::string(3000, 'b') + ".bnk";
  SndUniqueID id = 0;
  EXPECT_EQ(SND::SoundEngine::LoadBank(name.c_str(), kSndInvalidPoolId, id), kNoBankFile);
  EXPECT_EQ(id, SND::SoundEngine::GetIDFromString(std::string(3000, 'b').c_str()));
  EXPECT_EQ(std::string(g_pBankMgr->GetBankName(id)), name);
}

TEST_F(BanksApiTest, ABankInMemoryIsKnownByTheIDInItsHeader) {
  // The last four bytes given are the ID, low byte first: 78 56 34 12 reads as 0x12345678. The
  // remaining 16 bytes are zero. The alignment is required, since a misaligned image is refused.
  alignas(16) uint8_t image[32] = {'B', 'K', 'H', 'D', 16, 0, 0, 0, 53, 0, 0, 0, 0x78, 0x56, 0x34, 0x12};
  SndUniqueID id = 0;
  EXPECT_EQ(SND::SoundEngine::LoadBank(image, sizeof image, id), SND_Success); // a header and nothing
  EXPECT_EQ(id, 0x12345678u);
  // 24 bytes are still accepted as an image. The call succeeds because the command was queued;
  // that the bank is already loaded is learned only in the callback.
  EXPECT_EQ(SND::SoundEngine::LoadBank(image, 24, &Record, this, id), SND_Success);
  const std::vector<Completion> done = WaitFor(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].result, SND_BankAlreadyLoaded);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(id), SND_Success);
}

TEST_F(BanksApiTest, TheSynchronousUnloadWritesThePoolOfTheBank) {
  // A value the call must overwrite, which shows that the pool is written even when the bank was
  // not loaded.
  SndMemPoolId pool = 77;
  EXPECT_EQ(SND::SoundEngine::UnloadBank(SndUniqueID{9}, &pool), SND_Success); // not loaded
  EXPECT_EQ(pool, kSndInvalidPoolId);
  EXPECT_EQ(SND::SoundEngine::UnloadBank(SndUniqueID{9}), SND_Success); // no pool asked for
}

TEST_F(BanksApiTest, ClearBanksWithNothingLoadedSucceeds) {
  EXPECT_EQ(SND::SoundEngine::ClearPreparedEvents(), SND_Success);
  EXPECT_EQ(SND::SoundEngine::ClearBanks(), SND_Success);
}

TEST_F(BanksApiTest, PreparationArraysGoBackWhenTheCommandIsDone) {
  // The cookie registry keeps the room its first record took.
  ASSERT_EQ(SND::SoundEngine::LoadBank(SndUniqueID{1}, &Record, nullptr, kSndInvalidPoolId), SND_Success);
  ASSERT_EQ(WaitFor(1).size(), 1u);
  // Runs two synchronous and two asynchronous preparations, each with an array of its own.
  // `completions` is the running total: one from the load above plus two per round, so 3 and then
  // 5.
  const auto prepare = [this](size_t completions) {
    const char* names[] = {"a", "b", "c"};
    EXPECT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Load, names, 3), SND_IdNotFound); // no such events
    const char16_t* wideNames[] = {u"a", u"b"};
    EXPECT_EQ(
        SND::SoundEngine::PrepareGameSyncs(Preparation_Unload, SndGroupType::Switch, u"group", wideNames, 2),
        SND_Success);
    const SndUniqueID ids[] = {1, 2, 3, 4};
    EXPECT_EQ(SND::SoundEngine::PrepareEvent(Preparation_Unload, ids, 4, &Record, nullptr), SND_Success);
    EXPECT_EQ(SND::SoundEngine::PrepareGameSyncs(Preparation_Load, SndGroupType::State, 5, ids, 1, &Record,
                                                 nullptr),
              SND_Success);
    const std::vector<Completion> done = WaitFor(completions);
    ASSERT_EQ(done.size(), completions);
    // Commands complete in the order they were queued, so the last two entries belong to this
    // round: first the events, then the game syncs.
    EXPECT_EQ(done[completions - 2].id, 0u); // several events: no event ID
    EXPECT_EQ(done[completions - 1].id, 0u); // game syncs: none
  };
  // The first time, the state manager makes its records of the two groups, which stay.
  prepare(3);
  // Taken after the first round, so the records that stay are already counted and the second round
  // must add nothing.
  const uint32_t used = Used();
  prepare(5);
  EXPECT_EQ(Used(), used);
}

TEST_F(BanksApiTest, SynchronousCallsFromSeveralThreadsEachGetTheirResult) {
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run; only the atomic
    // counter is shared.
    threads.emplace_back([&right, t] {
      for (int i = 0; i < kEach; ++i) {
        // Starts as a result that no branch expects, so only a real answer can count as right.
        SNDRESULT result = SND_InvalidParameter;
        SNDRESULT expected = kNoBankFile;
        SndUniqueID id = 0;
        // Thread and round together pick the call, so different kinds overlap. Thread 0 loads by
        // ID, then by name, then unloads; thread 1 starts with the name.
        switch ((t + i) % 3) {
        case 0:
          result = SND::SoundEngine::LoadBank(SndUniqueID(100 + t), kSndInvalidPoolId);
          break;
        case 1:
          result = SND::SoundEngine::LoadBank(("Bank" + std::to_string(t)).c_str(), kSndInvalidPoolId, id);
          break;
        default:
          result = SND::SoundEngine::PrepareBank(Preparation_Unload, SndUniqueID(t));
          expected = SND_Success;
          break;
        }
        if (result == expected) {
          ++right;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(right.load(), kThreads * kEach);
}

TEST_F(BanksApiTest, ASynchronousCallInABankCallbackReturns2) {
  static std::atomic<int> s_result{0};
  static plat::Event s_done{plat::EventReset::Auto, false};
  // Statics outlive the test, so a repeated run has to start from 0 again.
  s_result = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank(
                SndUniqueID{3},
                [](SndUniqueID, SNDRESULT, SndMemPoolId, void*) {
                  // The call would wait for the very thread it runs on. It must fail at once; if
                  // it waited, s_done would never be set and the test would time out below.
                  s_result = SND::SoundEngine::LoadBank(SndUniqueID{4}, kSndInvalidPoolId);
                  s_done.Set();
                },
                nullptr, kSndInvalidPoolId),
            SND_Success);
  ASSERT_EQ(s_done.Wait(10000), plat::WaitResult::Signaled);
  EXPECT_EQ(s_result.load(), SND_Fail);
}

TEST_F(BanksApiTest, ASynchronousCallInAGameCallbackOnTheAudioThreadReturns2) {
  static std::atomic<int> s_result{0};
  static std::atomic<bool> s_onAudioThread{false};
  static plat::Event s_done{plat::EventReset::Auto, false};
  s_result = 0;
  FakeEvent* const event = FakeEvent::Create(300, {});
  const SndPlayingID playingID =
      SND::SoundEngine::PostEvent(300, 0, SndCallback_EndOfEvent, [](SndCallbackType, SndCallbackInfo*) {
        s_onAudioThread = g_pAudioMgr->IsAudioThread();
        SndUniqueID id = 0;
        s_result = SND::SoundEngine::LoadBank("FromTheAudioThread", kSndInvalidPoolId, id);
        s_done.Set();
      });
  ASSERT_NE(playingID, 0u);
  // Closes the frame that holds the posted event, so that the audio thread can process it and
  // reach the callback.
  ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  ASSERT_EQ(s_done.Wait(10000), plat::WaitResult::Signaled);
  EXPECT_TRUE(s_onAudioThread.load());
  EXPECT_EQ(s_result.load(), SND_Fail);
  event->Release();
}

TEST_F(BanksApiTest, ACancelledCookieLoadsWithoutItsCallback) {
  // Keeps the bank thread busy, so that the three commands below are still queued when the cookie
  // is cancelled.
  HoldBankThread();
  int cancelled = 0;
  int kept = 0;
  SndUniqueID id = 0;
  ASSERT_EQ(SND::SoundEngine::LoadBank("First", &Record, &cancelled, kSndInvalidPoolId, id), SND_Success);
  ASSERT_EQ(SND::SoundEngine::UnloadBank(id, &Record, &cancelled), SND_Success);
  ASSERT_EQ(SND::SoundEngine::LoadBank(SndUniqueID{5}, &Record, &kept, kSndInvalidPoolId), SND_Success);
  SND::SoundEngine::CancelBankCallbackCookie(&cancelled);
  m_release.Set();
  // A synchronous call behind them: once it returns, the queue has run.
  EXPECT_EQ(SND::SoundEngine::LoadBank(SndUniqueID{6}, kSndInvalidPoolId), kNoBankFile);
  const std::vector<Completion> done = Completions();
  // Load and unload shared the cancelled cookie and both stay silent; only the command with the
  // other cookie reports.
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].cookie, &kept);
}

TEST_F(BanksApiTest, CommandsQueuedAtTermEndWith2AndTermReturns) {
  // The bank thread leaves this callback only once the engine is stopping, so nothing queued below
  // can run before Term.
  HoldBankThread(&s_untilStop);
  int cookies[3] = {};
  for (int& cookie : cookies) {
    ASSERT_EQ(SND::SoundEngine::LoadBank(SndUniqueID{7}, &Record, &cookie, kSndInvalidPoolId), SND_Success);
  }
  // Two game threads wait on synchronous calls behind them.
  std::atomic<int> syncResults[2] = {{0}, {0}};
  std::vector<std::thread> waiters;
  for (std::atomic<int>& result : syncResults) {
    waiters.emplace_back([&result] {
      const SndUniqueID ids[2] = {1, 2};
      result = SND::SoundEngine::PrepareEvent(Preparation_Load, ids, 2);
    });
  }
  // The two waiters queue from their own threads, so the test polls until all five commands are
  // in: three with callbacks and two synchronous.
  for (int spins = 0; g_pBankMgr->GetNumQueued() < 5 && spins < 10000; ++spins) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(g_pBankMgr->GetNumQueued(), 5u);

  SND::SoundEngine::Term();

  for (std::thread& waiter : waiters) {
    // Join before reading the results. A waiter that Term left blocked would hang the test here.
    waiter.join();
  }
  EXPECT_EQ(syncResults[0].load(), SND_Fail);
  EXPECT_EQ(syncResults[1].load(), SND_Fail);
  const std::vector<Completion> done = Completions();
  ASSERT_EQ(done.size(), 3u); // each once, the held one's own callback aside
  for (size_t i = 0; i < 3; ++i) {
    // Commands dropped at shut-down still report in the order they were queued, each with its own
    // cookie.
    EXPECT_EQ(done[i].cookie, &cookies[i]) << i;
    EXPECT_EQ(done[i].result, SND_Fail) << i;
  }
  ExpectNothingLeft();
}

} // namespace
} // namespace quill::test
