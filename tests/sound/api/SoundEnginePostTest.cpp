// Posting events and opening dynamic sequences: what a post holds, and that a post the
// queue cannot take leaves nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "QueuedRecords.h"
#include "platform/system/Thread.h"
#include "sound/core/audio/CSndDynamicSequence.h"
#include "support/sound/SoundEngineFixture.h"

namespace quill::test {
namespace {

// These tests call the post and dynamic-sequence functions with the audio thread stopped, so each
// accepted call can be read back as a record in the message queue. The fixture supplies one event
// under a known ID, a count of end callbacks and gauges for pool memory and open sequences. The
// refusal tests take those gauges before a call and compare them after it. Where the queue itself
// must refuse, LeaveNoRoomForAChunk first fills it and then the pool, so the order of helper,
// gauge and call matters.
constexpr SndUniqueID kEvent = 200;

class PostTest : public SoundEngineFixture {
protected:
  void SetUp() override {
    SoundEngineFixture::SetUp();
    StartOrFail();
    // Stopping has to follow the start and come before the first post, or the audio thread could
    // consume records before a test reads them.
    g_pAudioMgr->Stop(); // what is queued stays there
    event = FakeEvent::Create(kEvent, {});
    // The counter is static and outlives each test object, so it is cleared here for every test.
    s_callbacks = 0;
  }
  void TearDown() override {
    // Gives up the reference from Create while the engine still runs, before the base fixture
    // tears down.
    event->Release();
    SoundEngineFixture::TearDown();
  }

  static uint32_t Used() {
    SND::MemoryMgr::PoolMemInfo info;
    SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
    return info.used;
  }
  static uint32_t NumSequences() { return g_pIndex->GetTable(SndIndexTable::DynamicSequences).GetCount(); }
  static void Callback(SndCallbackType, SndCallbackInfo*) { ++s_callbacks; }

  // Brings the queue to the point where the next record needs a chunk that the pool
  // cannot give, while small blocks can still be had: a game callback posting on the
  // audio thread when memory runs short. The test thread stands in for the audio thread,
  // whose posts never wait.
  void LeaveNoRoomForAChunk() {
    CSndMsgQueue& queue = g_pAudioMgr->GetQueue();
    // Makes this thread the queue's reader, so a post that finds no room fails at once instead of
    // waiting for an audio thread that is stopped.
    queue.SetReaderThread(plat::CurrentThreadId());
    // The writer's place: the records queued so far all lie in the first chunk.
    const auto footprint = [](uint32_t size) { return (size + 7) / 8 * 8; };
    uint32_t chunk = 0;
    uint32_t offset = 0;
    for (const QueuedRecord& record : QueuedRecords()) {
      offset += footprint(record.Size());
    }
    // The model below starts in chunk 0, which holds only while the earlier records fit there.
    ASSERT_LT(offset, CSndMsgQueue::kChunkSize);
    // Records of game parameters until the second chunk has no room for another.
    const uint32_t each = footprint(sizeof(SndMsgSetRTPC));
    // The loop stops when less than one parameter record's footprint is left. A post's record is
    // larger, so it cannot fit in that gap either; a smaller one might.
    static_assert((sizeof(SndMsgSetRTPC) + 7) / 8 * 8 < (sizeof(SndMsgPostEvent) + 7) / 8 * 8);
    for (;;) {
      // The first time a record does not fit, the model moves to the second chunk; the second time
      // it stops. If a chunk were 2048 bytes and a record 24, 85 records would take 2040 and the
      // last 8 bytes would end the chunk.
      if (CSndMsgQueue::kChunkSize - offset < each) {
        if (chunk == 1) {
          break;
        }
        chunk = 1;
        offset = 0;
      }
      ASSERT_EQ(SND::SoundEngine::SetRTPCValue(1, 0.0f), SND_Success);
      offset += each;
    }
    // Checks the model against the real queue: a wrong footprint would leave one chunk or open a
    // third.
    ASSERT_EQ(queue.GetNumChunks(), 2u);
    // Blocks of 1 KB, then the crumbs; one kilobyte given back leaves room for small
    // records but for no chunk of 2 KB.
    std::vector<void*> kilobytes;
    while (void* const block = SND::MemoryMgr::Malloc(g_DefaultPoolId, 1024)) {
      kilobytes.push_back(block);
    }
    // Halves from 512 down to 16, using up each size before trying the next, so no free remainder
    // can later be joined into a chunk.
    for (uint32_t size = 512; size >= 16; size /= 2) {
      while (SND::MemoryMgr::Malloc(g_DefaultPoolId, size) != nullptr) {
      }
    }
    ASSERT_FALSE(kilobytes.empty());
    // This comes after the crumbs are gone, since the loop above would otherwise use up the
    // returned kilobyte as well.
    SND::MemoryMgr::Free(g_DefaultPoolId, kilobytes.front());
  }

  static inline std::atomic<int> s_callbacks{0};
  FakeEvent* event = nullptr;
};

TEST_F(PostTest, AnEventNoBankHoldsIsNotPostedAndLeavesNothing) {
  const uint32_t used = Used();
  EXPECT_EQ(SND::SoundEngine::PostEvent(kEvent + 1, 3, SndCallback_EndOfEvent, &Callback), 0u);
  EXPECT_EQ(SND::SoundEngine::PostEvent("NotLoaded", 3), 0u);
  // The source carries a file name, so a copy made before the event lookup and then forgotten
  // would show in the pool count below.
  const SndExternalSourceInfo source{1, 4, u"voice.ogg", nullptr, 0, 0};
  EXPECT_EQ(SND::SoundEngine::PostEvent(kEvent + 1, 3, 0, nullptr, nullptr, 1, &source), 0u);
  EXPECT_TRUE(QueuedRecords().empty());
  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), 0u);
  EXPECT_EQ(Used(), used);
}

TEST_F(PostTest, PlayingIDsGrowFromPostToPost) {
  const SndPlayingID first = SND::SoundEngine::PostEvent(kEvent, 3);
  // The failed post sits between two good ones to show that it returns 0 without disturbing the
  // growth. The IDs need only increase, not be consecutive.
  const SndPlayingID second = SND::SoundEngine::PostEvent(u"\u00C9v", 3); // not loaded
  const SndPlayingID third = SND::SoundEngine::PostEvent(kEvent, 3);
  EXPECT_NE(first, 0u);
  EXPECT_EQ(second, 0u);
  EXPECT_GT(third, first);
  // Both accepted posts still have their items, because nothing consumes the queue and ends them.
  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), 2u);
}

TEST_F(PostTest, ThePostCopiesItsExternalSourcesWithTheirNames) {
  char16_t firstName[] = u"first.ogg";
  // One source has a name and the other a memory block with a null name, so both branches of the
  // copy are covered. The test never reads through the 0x10 pointer.
  const SndExternalSourceInfo sources[2] = {{11, 4, firstName, nullptr, 0, 0},
                                            {12, 1, nullptr, reinterpret_cast<void*>(0x10), 64, 5}};
  const SndPlayingID playingID = SND::SoundEngine::PostEvent(kEvent, 3, 0, nullptr, nullptr, 2, sources);
  ASSERT_NE(playingID, 0u);
  firstName[0] = u'X'; // the caller's array is its own again
  const std::vector<QueuedRecord> records = QueuedRecords();
  ASSERT_EQ(records.size(), 1u);
  const SndExternalSourceArray* const copy = records[0].As<SndMsgPostEvent>().pExternalSources;
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->Count(), 2u);
  EXPECT_EQ(std::u16string((*copy)[0].fileName), u"first.ogg");
  EXPECT_NE((*copy)[0].fileName, firstName);
  EXPECT_EQ((*copy)[0].cookie, 11u);
  EXPECT_EQ((*copy)[1].fileName, nullptr);
  EXPECT_EQ((*copy)[1].memorySize, 64u);
  EXPECT_EQ((*copy)[1].fileID, 5u);
}

TEST_F(PostTest, APostTheQueueCannotTakeReturns0AndTakesBackWhatItMade) {
  const uint32_t refs = event->RefCount();
  const uint32_t items = g_pPlayingMgr->GetNumItems();
  LeaveNoRoomForAChunk();
  // Measured after the helper, which itself takes nearly the whole pool; an earlier figure could
  // not match.
  const uint32_t used = Used();
  // The name is 49 characters, 98 bytes before its terminator, which fits in the kilobyte given
  // back. The copy can therefore succeed before the queue refuses the record.
  const SndExternalSourceInfo source{1,       4, u"a name long enough to need a block of its own.ogg",
                                     nullptr, 0, 0};

  EXPECT_EQ(SND::SoundEngine::PostEvent(kEvent, 3, SndCallback_EndOfEvent, &Callback, nullptr, 1, &source),
            0u);

  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), items);
  EXPECT_EQ(event->RefCount(), refs);
  EXPECT_EQ(Used(), used);          // the external sources' copy went too
  EXPECT_EQ(s_callbacks.load(), 0); // the game never got the playing ID: no end of it either
}

TEST_F(PostTest, AnOpenTheQueueCannotTakeReturns0AndLeavesNoSequence) {
  const uint32_t items = g_pPlayingMgr->GetNumItems();
  const uint32_t sequences = NumSequences();
  LeaveNoRoomForAChunk();
  const uint32_t used = Used();

  EXPECT_EQ(SND::SoundEngine::DynamicSequence::Open(3, SndCallback_EndOfEvent, &Callback), 0u);

  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), items);
  EXPECT_EQ(NumSequences(), sequences);
  EXPECT_EQ(Used(), used);
  EXPECT_EQ(s_callbacks.load(), 0);
}

TEST_F(PostTest, ACloseTheQueueCannotTakeStillClosesTheSequence) {
  // Opened before the queue is filled, so the open record is among those the helper counts.
  const SndPlayingID sequence = SND::SoundEngine::DynamicSequence::Open(3);
  ASSERT_NE(sequence, 0u);
  LeaveNoRoomForAChunk();
  // The error reports only that the record was not queued. The ID is retired regardless, so a
  // caller must not retry: the Play below already fails.
  EXPECT_EQ(SND::SoundEngine::DynamicSequence::Close(sequence), SND_InsufficientMemory);
  EXPECT_EQ(NumSequences(), 0u);
  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), 0u);
  EXPECT_EQ(SND::SoundEngine::DynamicSequence::Play(sequence), SND_Fail);
}

TEST_F(PostTest, ASequenceTakesItsCommandsUntilItIsClosed) {
  const SndPlayingID id = SND::SoundEngine::DynamicSequence::Open(
      3, 0, nullptr, nullptr, SND::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(SND::SoundEngine::DynamicSequence::Play(id, 100, SndCurve_Sine), SND_Success);
  EXPECT_EQ(SND::SoundEngine::DynamicSequence::Pause(id, 200), SND_Success);
  EXPECT_EQ(SND::SoundEngine::DynamicSequence::Resume(id), SND_Success);
  EXPECT_EQ(SND::SoundEngine::DynamicSequence::Stop(id, 50, SndCurve_Exp3), SND_Success);
  EXPECT_EQ(SND::SoundEngine::DynamicSequence::Break(id), SND_Success);
  EXPECT_EQ(SND::SoundEngine::DynamicSequence::Close(id), SND_Success);
  EXPECT_EQ(SND::SoundEngine::DynamicSequence::Play(id), SND_Fail);
  EXPECT_EQ(SND::SoundEngine::DynamicSequence::Close(id), SND_Fail);

  const std::vector<QueuedRecord> records = QueuedRecords();
  // One open and six commands. The Play and Close made after closing return SND_Fail and add no
  // record, or there would be nine.
  ASSERT_EQ(records.size(), 7u);
  const auto open = records[0].As<SndMsgOpenDynamicSequence>();
  EXPECT_EQ(records[0].Type(), SndMsgType::OpenDynamicSequence);
  EXPECT_EQ(open.playingID, id);
  EXPECT_EQ(open.gameObj, 3u);
  ASSERT_NE(open.pSequence, nullptr);
  EXPECT_EQ(open.pSequence->GetType(),
            SND::SoundEngine::DynamicSequence::DynamicSequenceType_NormalTransition);
  struct Expected {
    uint32_t command;
    uint32_t transitionMs;
    uint32_t curve;
  };
  // Rows follow the order of the calls, not the command numbers, so Close with 3 comes last, after
  // Stop with 4 and Break with 5. Calls that gave no time or curve expect 0 ms and linear.
  const Expected expected[] = {{0, 100, SndCurve_Sine}, {1, 200, SndCurve_Linear}, {2, 0, SndCurve_Linear},
                               {4, 50, SndCurve_Exp3},  {5, 0, SndCurve_Linear},   {3, 0, SndCurve_Linear}};
  for (size_t i = 0; i < 6; ++i) {
    // Record 0 is the open, so row i is matched with record i + 1.
    const auto command = records[i + 1].As<SndMsgDynamicSequenceCmd>();
    EXPECT_EQ(records[i + 1].Type(), SndMsgType::DynamicSequenceCmd) << i;
    EXPECT_EQ(command.pSequence, open.pSequence) << i;
    EXPECT_EQ(command.command, expected[i].command) << i;
    EXPECT_EQ(command.transitionMs, expected[i].transitionMs) << i;
    EXPECT_EQ(command.curve, expected[i].curve) << i;
  }
  // The sequence can still be read after Close because the queued records that refer to it have
  // not been handled.
  EXPECT_TRUE(open.pSequence->IsClosed());
}

TEST_F(PostTest, OfTwoClosesAtOnceOneGoesAhead) {
  // A race may not show in a single run, so three threads close a fresh sequence in each of 20
  // rounds.
  for (int round = 0; round < 20; ++round) {
    const SndPlayingID id = SND::SoundEngine::DynamicSequence::Open(3);
    ASSERT_NE(id, 0u);
    std::atomic<int> closed{0};
    std::vector<plat::Thread> threads(3);
    for (plat::Thread& thread : threads) {
      ASSERT_TRUE(thread.Start("closer", 0, [&closed, id]() -> uint32_t {
        if (SND::SoundEngine::DynamicSequence::Close(id) == SND_Success) {
          ++closed;
        }
        return 0;
      }));
    }
    for (plat::Thread& thread : threads) {
      // Joining comes before the count is read and before it leaves scope, since the threads hold
      // a reference to it.
      thread.Join();
    }
    EXPECT_EQ(closed.load(), 1) << round;
  }
}

} // namespace
} // namespace quill::test
