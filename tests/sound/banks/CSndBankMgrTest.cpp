// The bank manager's command side: the queue and its thread, the callback of each
// command with its arguments, cancelled cookies, and what a stop does to the queue.
#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/Event.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/streaming/StreamMgr.h"
#include "support/sound/SndDefaultPoolFixture.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndMemoryStreamMgr.h"

namespace quill::test {
namespace {

// What one callback was given, copied by value with the thread check made at that moment, so a
// test can look at it after the callback has returned.
struct Completion {
  SndUniqueID id;
  SNDRESULT result;
  SndMemPoolId poolId;
  void* cookie;
  bool onBankThread;
};

// Runs a bank manager with its thread for each test. Command callbacks are plain functions without
// a fixture argument, so they reach the running test through s_test, which allows one live fixture
// at a time.
class BankMgrTest : public SndDefaultPoolFixture {
protected:
  void SetUp() override {
    SndDefaultPoolFixture::SetUp();
    // Set before any command can be queued, because Record and Block dereference it without a
    // check.
    s_test = this;
    // Measured before Init, so the comparison in TearDown also covers what Init itself takes from
    // the default pool.
    m_usedBefore = Used();
    ASSERT_EQ(banks.Init(kSndInvalidPoolId, SndThreadProperties{}), SND_Success);
  }
  // The order matters: Term must come before the pool is measured, and s_test is cleared only
  // after it, so a callback made during the shutdown still finds the fixture.
  void TearDown() override {
    banks.Term();
    EXPECT_EQ(Used(), m_usedBefore); // every node, array and record went back
    s_test = nullptr;
    SndDefaultPoolFixture::TearDown();
  }

  static uint32_t Used() {
    SND::MemoryMgr::PoolMemInfo info;
    SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
    return info.used;
  }

  // The callback that Queue installs. It asks for the thread here because IsBankThread answers for
  // the calling thread and could not be asked later from the test.
  static void Record(SndUniqueID id, SNDRESULT result, SndMemPoolId poolId, void* cookie) {
    BankMgrTest* const test = s_test;
    const bool onBankThread = test->banks.IsBankThread();
    {
      const std::lock_guard lock(test->m_mutex);
      test->m_completions.push_back({id, result, poolId, cookie, onBankThread});
    }
    // Set after the lock is released, so the woken waiter does not run straight into a held mutex.
    // Several sets before one wait merge into a single signal, so WaitFor counts completions and
    // not signals.
    test->m_completed.Set();
  }

  // Holds the bank thread in this command's callback until Release (or the stop, when
  // asked), so that what is queued meanwhile waits.
  static void Block(SndUniqueID, SNDRESULT, SndMemPoolId, void* cookie) {
    BankMgrTest* const test = s_test;
    // Tells BlockThread that the bank thread is inside this callback, so commands queued from now
    // on stay pending.
    test->m_blocked.Set();
    if (cookie == &s_untilStop) {
      while (!test->banks.IsStopping()) {
        std::this_thread::yield();
      }
    } else {
      test->m_release.Wait(plat::kWaitInfinite);
    }
  }

  // Returns once the bank thread sits in Block, or fails after the 10000 timeout. With untilStop
  // the callback ends by itself when a stop begins; otherwise the test must set m_release, or the
  // thread never gets on.
  void BlockThread(bool untilStop = false) {
    SndBankQueueItem item{};
    item.command = SndBankCommand::Nothing9;
    item.callback = &Block;
    item.cookie = untilStop ? &s_untilStop : nullptr;
    ASSERT_EQ(banks.QueueBankCommand(item), SND_Success);
    ASSERT_EQ(m_blocked.Wait(10000), plat::WaitResult::Signaled);
  }

  // Takes the item by value, so a test can queue the same item repeatedly with different cookies.
  // Any callback or cookie already in it is overwritten.
  SNDRESULT Queue(SndBankQueueItem item, void* cookie) {
    item.callback = &Record;
    item.cookie = cookie;
    return banks.QueueBankCommand(item);
  }

  // Waits for `count` completions in all.
  std::vector<Completion> WaitFor(size_t count) {
    // Bounded at 1000 waits of 10 each, so a lost callback fails the test and does not hang it. On
    // a timeout the shorter list is returned, which is why callers check the size before indexing.
    for (int spins = 0; spins < 1000; ++spins) {
      {
        const std::lock_guard lock(m_mutex);
        if (m_completions.size() >= count) {
          return m_completions;
        }
      }
      m_completed.Wait(10);
    }
    const std::lock_guard lock(m_mutex);
    return m_completions;
  }

  // Copies the ids into a default pool block that a queued command can own. The tests never free
  // it: the manager has to, whether the command runs or is dropped by a stop, and the pool check
  // in TearDown notices if it does not.
  SndUniqueID* IdArray(std::initializer_list<SndUniqueID> ids) {
    auto* const array =
        static_cast<SndUniqueID*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, ids.size() * sizeof(SndUniqueID)));
    std::copy(ids.begin(), ids.end(), array);
    return array;
  }

  static inline BankMgrTest* s_test = nullptr;
  // Only its address is used, as the cookie that tells Block to wait for the stop.
  static inline int s_untilStop = 0;
  // Declared before the mutex and the events, so it is destroyed after them. Callbacks use those
  // members, so Term in TearDown must have ended the callbacks by then.
  CSndBankMgr banks;
  std::mutex m_mutex;
  std::vector<Completion> m_completions;
  plat::Event m_completed{plat::EventReset::Auto, false};
  plat::Event m_blocked{plat::EventReset::Auto, false};
  // Manual reset: once set it stays set, so a later Block without untilStop would return at once.
  plat::Event m_release{plat::EventReset::Manual, false};
  uint32_t m_usedBefore = 0;
};

// What each command's callback is given, and its result.
struct CommandCase {
  const char* name;
  SndBankCommand command;
  // The bank's id for bank commands, the event's id for a list of one event, and 0 for the others,
  // even where the arguments carry an id, as ReleaseMedia does with 9.
  SndUniqueID expectedID;
  // Only LoadBank and UnloadBank hand back the pool they were given, 5 here; the other commands
  // report -1.
  SndMemPoolId expectedPool;
  SNDRESULT expectedResult;
};

// Cases print as their names.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class BankCommandTest : public BankMgrTest, public ::testing::WithParamInterface<CommandCase> {};

// Fills in the arguments that belong to the command, queues it and compares the single callback
// with the table row. For example, UnloadBank with bank 7 and pool 5 must report 7, 5 and
// SND_Success.
TEST_P(BankCommandTest, CompletesWithItsArguments) {
  const CommandCase& c = GetParam();
  SndBankQueueItem item{};
  item.command = c.command;
  switch (c.command) {
  case SndBankCommand::LoadBank:
    item.load = SndBankLoadArgs{SndBankSource::ById, 7, 5, nullptr, 0};
    break;
  case SndBankCommand::UnloadBank:
    item.unload = SndBankUnloadArgs{7, 5};
    break;
  case SndBankCommand::PrepareEvents:
  case SndBankCommand::UnprepareEvents:
    // A list of one keeps its id inline and has no array, so there is nothing to free and the
    // callback can report 9.
    item.events = SndBankIdList{1, 9, nullptr};
    break;
  case SndBankCommand::PrepareGameSyncs:
    item.gameSyncs = SndBankGameSyncArgs{SndGroupType::State, 7, 1, SndBankIdList{1, 9, nullptr}};
    break;
  case SndBankCommand::PrepareBank:
  case SndBankCommand::UnprepareBank:
    item.bank = SndBankPrepareArgs{7, kSndBankContentAll};
    break;
  case SndBankCommand::ReleaseMedia:
    item.media = SndBankMediaArgs{9};
    break;
  // ClearPreparedEvents, UnloadAll, Nothing9 and Nothing11 take no arguments.
  default:
    break;
  }
  int cookie = 0;
  ASSERT_EQ(Queue(item, &cookie), SND_Success);
  const std::vector<Completion> done = WaitFor(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].id, c.expectedID);
  EXPECT_EQ(done[0].result, c.expectedResult);
  EXPECT_EQ(done[0].poolId, c.expectedPool);
  EXPECT_EQ(done[0].cookie, &cookie);
  EXPECT_TRUE(done[0].onBankThread);
}

// Each row runs with a fresh fixture, so no bank is loaded when its command arrives. Unloading and
// unpreparing a bank that is not there still succeeds, while loading or preparing one fails.
INSTANTIATE_TEST_SUITE_P(
    Commands, BankCommandTest,
    ::testing::Values(
        // No stream manager, no object index, no state manager: nothing to find or open.
        CommandCase{"LoadBank", SndBankCommand::LoadBank, 7, 5, SND_NoStreamMgr},
        CommandCase{"UnloadBank", SndBankCommand::UnloadBank, 7, 5, SND_Success},
        CommandCase{"PrepareEvents", SndBankCommand::PrepareEvents, 9, -1, SND_IdNotFound},
        CommandCase{"UnprepareEvents", SndBankCommand::UnprepareEvents, 9, -1, SND_IdNotFound},
        CommandCase{"PrepareGameSyncs", SndBankCommand::PrepareGameSyncs, 0, -1, SND_Fail},
        CommandCase{"ClearPreparedEvents", SndBankCommand::ClearPreparedEvents, 0, -1, SND_Success},
        CommandCase{"PrepareBank", SndBankCommand::PrepareBank, 7, -1, SND_NoStreamMgr},
        CommandCase{"UnprepareBank", SndBankCommand::UnprepareBank, 7, -1, SND_Success},
        CommandCase{"UnloadAll", SndBankCommand::UnloadAll, 0, -1, SND_Success},
        CommandCase{"Nothing9", SndBankCommand::Nothing9, 0, -1, SND_Success},
        CommandCase{"ReleaseMedia", SndBankCommand::ReleaseMedia, 0, -1, SND_Success},
        CommandCase{"Nothing11", SndBankCommand::Nothing11, 0, -1, SND_Success}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(BankMgrTest, AnEventListOfSeveralReportsNoEventAndItsArrayIsFreed) {
  SndBankQueueItem item{};
  item.command = SndBankCommand::PrepareEvents;
  // Three ids in an array, with the inline id left at 0; compare the list of one above, whose
  // callback reports its event.
  item.events = SndBankIdList{3, 0, IdArray({1, 2, 3})};
  ASSERT_EQ(Queue(item, nullptr), SND_Success);
  // Starts from an empty item, so that nothing of the event list, above all its array pointer, is
  // carried into the second command.
  item = SndBankQueueItem{};
  item.command = SndBankCommand::PrepareGameSyncs;
  item.gameSyncs = SndBankGameSyncArgs{SndGroupType::Switch, 4, 0, SndBankIdList{2, 0, IdArray({5, 6})}};
  ASSERT_EQ(Queue(item, nullptr), SND_Success);
  const std::vector<Completion> done = WaitFor(2);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].id, 0u);
  EXPECT_EQ(done[1].id, 0u);
  // TearDown finds the arrays back in the pool.
}

TEST_F(BankMgrTest, CommandsRunInOrderBeyondTheFirstNodes) {
  BlockThread();
  // Three times the initial nodes, so the queue has to grow while the thread is held. The vector
  // gets its full size at once because the element addresses serve as cookies and must not move.
  std::vector<int> cookies(3 * CSndBankMgr::kInitialQueueNodes);
  for (int& cookie : cookies) {
    SndBankQueueItem item{};
    item.command = SndBankCommand::Nothing11;
    ASSERT_EQ(Queue(item, &cookie), SND_Success);
  }
  // The blocking command is not counted: it left the queue before its callback ran.
  EXPECT_EQ(banks.GetNumQueued(), cookies.size());
  m_release.Set();
  const std::vector<Completion> done = WaitFor(cookies.size());
  ASSERT_EQ(done.size(), cookies.size());
  for (size_t i = 0; i < cookies.size(); ++i) {
    EXPECT_EQ(done[i].cookie, &cookies[i]) << i;
    EXPECT_EQ(done[i].result, SND_Success) << i;
  }
  EXPECT_EQ(banks.GetCallbackMgr().GetNumCookies(), 0u);
}

// Five commands wait behind the block: three with the cancelled cookie, one with the kept one,
// then one more with the cancelled cookie after the cancel. Two callbacks must come, kept first
// and then the late one.
TEST_F(BankMgrTest, ACancelledCookieLosesItsPendingCallbacksOnly) {
  BlockThread();
  int cancelled = 0;
  int kept = 0;
  SndBankQueueItem item{};
  item.command = SndBankCommand::Nothing9;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Queue(item, &cancelled), SND_Success);
  }
  ASSERT_EQ(Queue(item, &kept), SND_Success);
  banks.CancelCookie(&cancelled);
  // A command of the cookie queued after the cancel calls back again.
  ASSERT_EQ(Queue(item, &cancelled), SND_Success);
  m_release.Set();
  const std::vector<Completion> done = WaitFor(2);
  // Let the queue run empty: nothing else may call back.
  for (int spins = 0; banks.GetNumQueued() != 0 && spins < 1000; ++spins) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // With the thread stopped nothing adds completions any more, so m_completions is read below
  // without the mutex.
  banks.StopThread();
  ASSERT_EQ(m_completions.size(), 2u);
  EXPECT_EQ(m_completions[0].cookie, &kept);
  EXPECT_EQ(m_completions[1].cookie, &cancelled);
  EXPECT_EQ(banks.GetCallbackMgr().GetNumCookies(), 0u);
}

TEST_F(BankMgrTest, StoppingEndsTheQueuedCommandsWith2Once) {
  // The block has to end on the stop itself. Waiting for m_release would leave StopThread waiting
  // for a thread that nobody releases.
  BlockThread(/*untilStop=*/true);
  std::vector<int> cookies(5);
  for (size_t i = 0; i < cookies.size(); ++i) {
    SndBankQueueItem item{};
    // Alternates a command without an allocation (0, 2, 4) with one that owns an array (1, 3), so
    // the stop has both kinds to end.
    item.command = i % 2 == 0 ? SndBankCommand::LoadBank : SndBankCommand::PrepareEvents;
    if (i % 2 == 0) {
      item.load = SndBankLoadArgs{SndBankSource::ById, static_cast<SndUniqueID>(i), -1, nullptr, 0};
    } else {
      item.events = SndBankIdList{2, 0, IdArray({1, 2})}; // freed by the stop
    }
    ASSERT_EQ(Queue(item, &cookies[i]), SND_Success);
  }
  banks.StopThread();
  ASSERT_EQ(m_completions.size(), cookies.size());
  for (size_t i = 0; i < cookies.size(); ++i) {
    EXPECT_EQ(m_completions[i].cookie, &cookies[i]) << i;
    EXPECT_EQ(m_completions[i].result, SND_Fail) << i;
    // The commands that never ran are called back from outside the bank thread, still in queue
    // order.
    EXPECT_FALSE(m_completions[i].onBankThread) << i;
  }
  EXPECT_EQ(banks.GetNumQueued(), 0u);
  // Nothing is queued any more, and no cookie stays registered for it.
  SndBankQueueItem item{};
  item.command = SndBankCommand::Nothing9;
  EXPECT_EQ(Queue(item, &cookies[0]), SND_Fail);
  EXPECT_EQ(banks.GetCallbackMgr().GetNumCookies(), 0u);
  // A refused command makes no callback, so the count stays at five; the caller learns of the
  // refusal from the return value alone.
  EXPECT_EQ(m_completions.size(), cookies.size());
}

TEST_F(BankMgrTest, ACallbackMayQueueTheNextCommand) {
  // Static, so the lambda can use it without a capture; a lambda with captures would not convert
  // to the plain callback pointer.
  static CSndBankMgr* s_banks = nullptr;
  s_banks = &banks;
  SndBankQueueItem item{};
  item.command = SndBankCommand::Nothing9;
  // Queues from inside a callback, which could not work if the manager called back while holding a
  // lock that queueing needs. This first callback records nothing, so the one completion awaited
  // below belongs to the second command.
  item.callback = [](SndUniqueID, SNDRESULT, SndMemPoolId, void*) {
    SndBankQueueItem next{};
    next.command = SndBankCommand::Nothing11;
    next.callback = &BankMgrTest::Record;
    EXPECT_EQ(s_banks->QueueBankCommand(next), SND_Success);
  };
  ASSERT_EQ(banks.QueueBankCommand(item), SND_Success);
  const std::vector<Completion> done = WaitFor(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].onBankThread);
  EXPECT_FALSE(banks.IsBankThread());
}

TEST_F(BankMgrTest, NoQueueNodeRefusesTheCommandAndTakesTheCookieBack) {
  BlockThread();
  SndBankQueueItem item{};
  item.command = SndBankCommand::Nothing9;
  int cookie = 0;
  // The first nodes are taken, then the pool has none to give.
  for (uint32_t i = 0; i < CSndBankMgr::kInitialQueueNodes; ++i) {
    ASSERT_EQ(Queue(item, &cookie), SND_Success);
  }
  std::vector<void*> taken;
  // Takes blocks from 65536 bytes down to 16, halving the size whenever the pool refuses, so that
  // large gaps go first and small remainders after them.
  for (uint32_t size = 64 * 1024; size >= 16; size /= 2) {
    while (void* const block = SND::MemoryMgr::Malloc(g_DefaultPoolId, size)) {
      taken.push_back(block);
    }
  }
  // This cookie is already registered by the queued commands, so the refusal may undo only its own
  // share. The next call uses a new cookie, which must leave no trace at all.
  EXPECT_EQ(Queue(item, &cookie), SND_Fail);
  int other = 0;
  EXPECT_EQ(Queue(item, &other), SND_Fail);
  EXPECT_EQ(banks.GetCallbackMgr().GetNumCookies(), 1u); // the queued commands' cookie alone
  // Given back before the thread is released, so the held commands run with a usable pool and
  // TearDown finds the usage it started with.
  for (void* block : taken) {
    SND::MemoryMgr::Free(g_DefaultPoolId, block);
  }
  m_release.Set();
  const std::vector<Completion> done = WaitFor(CSndBankMgr::kInitialQueueNodes);
  EXPECT_EQ(done.size(), CSndBankMgr::kInitialQueueNodes);
  banks.StopThread();
  // Checked again after the stop, because a late callback from one of the two refused commands
  // would only show up here.
  EXPECT_EQ(m_completions.size(), CSndBankMgr::kInitialQueueNodes);
  EXPECT_EQ(banks.GetCallbackMgr().GetNumCookies(), 0u);
}

TEST_F(BankMgrTest, ThreadsQueueAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  std::atomic<int> queued{0};
  for (int t = 0; t < kThreads; ++t) {
    // All threads share one cookie, so its registration is contended as well as the queue.
    // Successes are counted atomically and checked after the join: 4 threads with 50 commands each
    // give 200.
    threads.emplace_back([this, &queued] {
      for (int i = 0; i < kEach; ++i) {
        SndBankQueueItem item{};
        item.command = SndBankCommand::Nothing9;
        if (Queue(item, this) == SND_Success) {
          ++queued;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(queued.load(), kThreads * kEach);
  EXPECT_EQ(WaitFor(kThreads * kEach).size(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(BankMgrTest, LoadIOSettingsRefuseWhatTheDeadlineCannotUse) {
  // A read's deadline is its size divided by the throughput, so zero, negative and NaN values are
  // useless. NaN needs care, as a plain "less than or equal to zero" test is false for it and
  // would let it through.
  EXPECT_EQ(banks.SetBankLoadIOSettings(0.0f, 50), SND_InvalidParameter);
  EXPECT_EQ(banks.SetBankLoadIOSettings(-1.0f, 50), SND_InvalidParameter);
  EXPECT_EQ(banks.SetBankLoadIOSettings(std::numeric_limits<float>::quiet_NaN(), 50), SND_InvalidParameter);
  EXPECT_EQ(banks.SetBankLoadIOSettings(100.0f, 101), SND_InvalidParameter);
  // The refused calls changed nothing: both values are still the defaults. In the last of them the
  // throughput was fine and only the priority, 101, was out of range, so neither may be stored
  // before both are checked.
  EXPECT_EQ(banks.GetIOThroughput(), 1048.576f);
  EXPECT_EQ(banks.GetIOPriority(), 50);
  EXPECT_EQ(banks.SetBankLoadIOSettings(2.5f, 100), SND_Success);
  EXPECT_EQ(banks.GetIOThroughput(), 2.5f);
  EXPECT_EQ(banks.GetIOPriority(), 100);
}

// The game sets them on its thread; the bank thread hands them to its reader when a read
// starts.
TEST_F(BankMgrTest, ALoadReadsWithTheIOSettingsSetBeforeIt) {
  // Builds a bank in memory whose header carries id 7, the id the load asks for, with 100000 bytes
  // of media so that there is real data to read.
  tools::SndBankWriter writer;
  tools::SndBankHeaderDesc header;
  header.bankID = 7;
  writer.Header(header);
  const tools::SndMediaLayout media = tools::LayOutMedia({{3, std::vector<uint8_t>(100000, 1), 0}}, 16);
  writer.MediaIndex(media);
  writer.MediaData(media);
  const std::vector<uint8_t> bank = writer.Bytes();
  tools::SndMemoryStreamMgr streams;
  streams.Serve(bank.data(), bank.size(), 16);
  SND::ISndStreamMgr::m_pStreamMgr = &streams;

  ASSERT_EQ(banks.SetBankLoadIOSettings(2.5f, 77), SND_Success);
  SndBankQueueItem item{};
  item.command = SndBankCommand::LoadBank;
  item.load = SndBankLoadArgs{SndBankSource::ById, 7, kSndInvalidPoolId, nullptr, 0};
  ASSERT_EQ(Queue(item, nullptr), SND_Success);
  std::vector<Completion> done = WaitFor(1);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].result, SND_Success);
  const std::vector<tools::SndMemoryStdStream*> opened = streams.Streams();
  ASSERT_EQ(opened.size(), 1u);
  // Without this check the loop below would pass without having compared anything.
  ASSERT_FALSE(opened[0]->Reads().empty());
  for (const tools::SndMemoryStdStream::ReadCall& read : opened[0]->Reads()) {
    EXPECT_EQ(read.priority, 77);
    // For example, a read of 1000 bytes at a throughput of 2.5 must carry a deadline of 400.
    EXPECT_FLOAT_EQ(read.deadline, static_cast<float>(read.size) / 2.5f);
  }

  // Without an audio thread the unload ends on the bank thread.
  item = SndBankQueueItem{};
  item.command = SndBankCommand::UnloadBank;
  item.unload = SndBankUnloadArgs{7, kSndInvalidPoolId};
  ASSERT_EQ(Queue(item, nullptr), SND_Success);
  // The count includes the load's completion, so the unload is the second entry.
  done = WaitFor(2);
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[1].result, SND_Success);
  EXPECT_EQ(banks.GetNumBanks(), 0u);
  EXPECT_EQ(banks.GetNumMediaEntries(), 0u);
  // The stream manager is local to this test, and TearDown runs after it is gone, so the global
  // pointer must not outlive it.
  SND::ISndStreamMgr::m_pStreamMgr = nullptr;
}

// SetUp passes kSndInvalidPoolId to Init, which selects the default pool; a pool id given
// explicitly, 3 here, is kept as it is.
TEST_F(BankMgrTest, ThePreparedMediaPoolDefaultsToTheDefaultPool) {
  EXPECT_EQ(banks.GetPreparedMediaPoolId(), g_DefaultPoolId);
  CSndBankMgr other;
  ASSERT_EQ(other.Init(3, SndThreadProperties{}), SND_Success);
  EXPECT_EQ(other.GetPreparedMediaPoolId(), 3);
  // Ends the second manager here, so what it holds is returned before TearDown compares the pool
  // usage.
  other.Term();
}

TEST_F(BankMgrTest, AThreadThatCannotRunAsAskedIsRefused) {
  // SetUp already started a thread. Left running, it would make the next start fail for that
  // reason and hide whether the priority was refused.
  banks.StopThread();
  SndThreadProperties bad;
  bad.priority = 99;
  EXPECT_EQ(banks.StartThread(bad), SND_Fail);
  // A refused start must leave the manager stopped but usable, so a start with default properties
  // works straight after it.
  EXPECT_EQ(banks.StartThread(SndThreadProperties{}), SND_Success);
  EXPECT_EQ(banks.StartThread(SndThreadProperties{}), SND_Fail); // one runs already
}

} // namespace
} // namespace quill::test
