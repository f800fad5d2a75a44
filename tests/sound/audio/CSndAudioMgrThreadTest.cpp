// The audio manager with its real audio thread: start and stop, posting threads,
// shut-down with records still queued, and a playlist locked against a close.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "AudioFrameFixture.h"
#include "platform/system/Clock.h"
#include "platform/system/Random.h"
#include "sound/core/audio/CSndDynamicSequence.h"
#include "sound/core/audio/DynamicSequence.h"
#include "sound/core/engine/SndExternalSourceArray.h"

namespace {

using quill::test::AudioFrameFixture;
using quill::test::FakeAction;
using quill::test::FakeEvent;
namespace Api = SND::SoundEngine::DynamicSequence;

// Draws the action's delay from the audio thread's random sequence.
class RandomDelayAction final : public CSndAction {
public:
  explicit RandomDelayAction(SndUniqueID id) : CSndAction(id, kSndActionPlay) {}
  uint32_t AddRef() override { return g_pIndex->GetTable(SndIndexTable::Actions).AddRefObject(*this); }
  uint32_t Release() override { return g_pIndex->GetTable(SndIndexTable::Actions).ReleaseObject(*this); }
  SNDRESULT Execute(SndPendingAction& /*record*/) override { return SND_Success; }
  // Called while the audio thread carries out the event's message, so the number comes from the
  // sequence which that thread has seeded. The delay of 0 keeps the action out of the pending
  // list.
  uint32_t GetDelay() override {
    drawn.store(plat::Rand());
    return 0;
  }
  // Written on the audio thread and read by the test, hence atomic. The -1 stands until a number
  // is drawn.
  std::atomic<int> drawn{-1};
};

class AudioThread : public AudioFrameFixture {
protected:
  void SetUp() override {
    AudioFrameFixture::SetUp();
    pipeline.refillMs = 1;
    pipeline.buffers = 1;
  }
  void TearDown() override {
    // The thread has to be gone before the clock source and the fixture's managers are taken down.
    // Tests that stopped already, or whose Start failed, come through here too, so Stop must also
    // work on a manager that isn't running.
    audio.Stop();
    plat::SetClockSource(nullptr);
    AudioFrameFixture::TearDown();
  }

  // Until the audio thread has carried out every frame closed so far.
  bool WaitForDrain() {
    // The limit turns a hung audio thread into a failed assertion instead of an endless wait.
    // Success means that the messages of the closed frames are handled; delayed actions may still
    // be pending.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    CSndMsgQueue& queue = audio.GetQueue();
    while (queue.GetEndOfFramesProcessed() != queue.GetEndOfFramesWritten()) {
      if (std::chrono::steady_clock::now() > deadline) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  SndAudioThreadSettings m_settings;
};

TEST_F(AudioThread, StartsTheOutputOnceAndStopsAgain) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(audio.Start(m_settings), SND_Success);
    SndMsgRegisterGameObj reg{};
    reg.type = SndMsgType::RegisterGameObj;
    reg.gameObj = 20 + i;
    Post(reg);
    // Closes the frame. Until then the record above belongs to no closed frame, and WaitForDrain,
    // which compares only closed frames, would not wait for it.
    ASSERT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
    ASSERT_TRUE(WaitForDrain());
    audio.Stop();
  }
  EXPECT_EQ(pipeline.numStarts.load(), 3);
  EXPECT_GT(pipeline.numRendered, 0);
  // Three objects registered here, one per round, and one that was there before. The registry
  // keeps them across each Stop.
  EXPECT_EQ(g_pRegistryMgr->GetNumObjects(), 4u);
}

TEST_F(AudioThread, AStartThatCannotSetItsAffinityFails) {
  m_settings.affinityMask = uint64_t{1} << 63; // no such processor here
  EXPECT_EQ(audio.Start(m_settings), SND_Fail);
  // Cleared so that the second failure can only come from the priority.
  m_settings.affinityMask = 0;
  m_settings.priority = 7; // no such priority
  EXPECT_EQ(audio.Start(m_settings), SND_Fail);
}

TEST_F(AudioThread, SeedsItsRandomSequenceFromTheClock) {
  plat::ManualClock clock;
  clock.SetUnixTime(1234);
  // Set before Start, because the thread takes its seed as it starts. The post is queued already,
  // and its delay is the first number drawn after seeding. Seeding with 1234 again at the end must
  // give the same first number.
  plat::SetClockSource(&clock);
  auto* const action = Own(SndNew<RandomDelayAction>(g_DefaultPoolId, 1u));
  g_pIndex->GetTable(SndIndexTable::Actions).Add(*action);
  static_cast<void>(PostEvent(MakeEvent(5, {action}), 0));
  ASSERT_EQ(audio.Start(m_settings), SND_Success);
  ASSERT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
  ASSERT_TRUE(WaitForDrain());
  audio.Stop();
  plat::SRand(1234);
  EXPECT_EQ(action->drawn.load(), plat::Rand());
}

TEST_F(AudioThread, PostingThreadsAgainstTheAudioThread) {
  constexpr int kThreads = 4;
  constexpr int kPostsEach = 150;
  FakeAction* const now = MakeAction(1, kSndActionPlay, 10, 0);
  // 1500 is one buffer of 1024 and 476 samples, so this action goes through the pending list,
  // while the other one runs as its event is handled.
  FakeAction* const later = MakeAction(2, kSndActionPlay, 10, 1500);
  FakeEvent* const event = MakeEvent(5, {now, later});
  ASSERT_EQ(audio.Start(m_settings), SND_Success);
  std::vector<std::thread> posters;
  std::atomic<int> ended{0};
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPostsEach; ++i) {
        SndPlayingItemParams params;
        // Gives each thread its own range, 100000 to 100149 for the first and 200000 to 200149 for
        // the second, so that no playing ID occurs twice.
        params.playingID = static_cast<SndPlayingID>(100000 * (t + 1) + i);
        ASSERT_EQ(g_pPlayingMgr->AddItem(params, nullptr, nullptr, 0, 5), SND_Success);
        // The message carries this reference to the audio thread, which gives it back after
        // handling the post. The count of 1 at the end checks that.
        event->AddRef();
        SndMsgPostEvent msg{};
        msg.type = SndMsgType::PostEvent;
        msg.playingID = params.playingID;
        msg.pEvent = event;
        ASSERT_EQ(audio.GetQueue().Post(msg, sizeof msg), SND_Success);
        if (i % 10 == 9) {
          ASSERT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
        }
      }
      // A failed ASSERT returns only from this lambda, on this thread. The count reaches kThreads
      // only if each thread got to its end.
      ended.fetch_add(1);
    });
  }
  for (std::thread& poster : posters) {
    poster.join();
  }
  ASSERT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
  ASSERT_TRUE(WaitForDrain());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The drain covers the posts but not the actions they left pending, so this waits for the 4 *
  // 150 = 600 delayed runs.
  while (later->numRuns.load() < kThreads * kPostsEach && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  audio.Stop();
  EXPECT_EQ(ended.load(), kThreads);
  EXPECT_EQ(now->numRuns.load(), kThreads * kPostsEach);
  EXPECT_EQ(later->numRuns.load(), kThreads * kPostsEach);
  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), 0u);
  EXPECT_EQ(event->RefCount(), 1u);
}

TEST_F(AudioThread, APlaylistLockedWhileTheAudioThreadClosesTheSequence) {
  ASSERT_EQ(audio.Start(m_settings), SND_Success);
  ASSERT_EQ(g_pRegistryMgr->RegisterObject(5), SND_Success);
  for (uint32_t round = 0; round < 30; ++round) {
    const SndPlayingID playingID = 500 + round;
    SndPlayingItemParams params;
    params.gameObjID = 5;
    params.playingID = playingID;
    ASSERT_EQ(g_pPlayingMgr->AddItem(params, nullptr, nullptr, 0, playingID), SND_Success);
    CSndDynamicSequence* const sequence =
        CSndDynamicSequence::Create(playingID, Api::DynamicSequenceType_SampleAccurate);
    ASSERT_NE(sequence, nullptr);
    SndMsgOpenDynamicSequence open{};
    open.type = SndMsgType::OpenDynamicSequence;
    open.gameObj = 5;
    open.pSequence = sequence;
    Post(open);

    Api::Playlist* const playlist = Api::LockPlaylist(playingID);
    ASSERT_NE(playlist, nullptr);
    // This reference is for the close message. The one from Create is not released by the test:
    // carrying out the close drops it.
    sequence->AddRef();
    sequence->MarkClosed();
    SndMsgDynamicSequenceCmd close{};
    close.type = SndMsgType::DynamicSequenceCmd;
    close.pSequence = sequence;
    close.command = CSndDynamicSequence::kCmdClose;
    Post(close);
    ASSERT_EQ(audio.GetQueue().RenderAudio(), SND_Success);
    if (round % 2 == 0) {
      ASSERT_TRUE(WaitForDrain()); // closed while locked
    } else {
      // From 50 microseconds in round 1 to 1450 in round 29, which varies how far the audio thread
      // has come with the close when the unlock arrives.
      std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
    }
    // The lock keeps the sequence alive, so the playlist pointer holds whether or not the close
    // has been carried out.
    EXPECT_TRUE(playlist->Enqueue(10));
    EXPECT_EQ(Api::UnlockPlaylist(playingID), SND_Success);
  }
  ASSERT_TRUE(WaitForDrain());
  audio.Stop();
  EXPECT_EQ(g_pIndex->GetTable(SndIndexTable::DynamicSequences).GetCount(), 0u);
  EXPECT_EQ(g_pPlayingMgr->GetNumItems(), 0u);
}

// Its test does not start the audio thread, so Term meets the records just as they were queued.
class AudioTerm : public AudioFrameFixture {};

TEST_F(AudioTerm, GivesBackWhatQueuedRecordsHold) {
  // Records waiting in both lists.
  FakeAction* const delayed = MakeAction(2, kSndActionPlay, 10, 4096);
  FakeAction* const paused = MakeAction(3, kSndActionPlay, 11, 4096);
  static_cast<void>(PostEvent(MakeEvent(6, {delayed}), 0));
  static_cast<void>(PostEvent(MakeEvent(7, {paused}), 0));
  Frame(0);
  // Target 11 picks out the second action alone, which leaves one record in each list.
  audio.PausePendingActions(11, nullptr, false);
  ASSERT_EQ(audio.GetNumPending(), 1u);
  ASSERT_EQ(audio.GetNumPaused(), 1u);

  // Then, after the game's last frame: a post with external sources...
  FakeAction* const action = MakeAction(1, kSndActionPlay, 10, 0);
  FakeEvent* const event = MakeEvent(5, {action});
  SndExternalSourceArray* const sources = SndExternalSourceArray::Create(nullptr, 0);
  const SndPlayingID postID = AddPlayingItem(0);
  event->AddRef();
  sources->AddRef();
  SndMsgPostEvent post{};
  post.type = SndMsgType::PostEvent;
  post.playingID = postID;
  post.pEvent = event;
  post.pExternalSources = sources;
  Post(post);

  // ...a play command and a close of a sequence...
  const SndPlayingID sequenceID = AddPlayingItem(0);
  CSndDynamicSequence* const sequence =
      CSndDynamicSequence::Create(sequenceID, Api::DynamicSequenceType_SampleAccurate);
  SndMsgDynamicSequenceCmd command{};
  command.type = SndMsgType::DynamicSequenceCmd;
  command.pSequence = sequence;
  // Each of the two commands needs its own reference beside the one from Create. The table is
  // empty after Term only if all three are gone.
  sequence->AddRef();
  Post(command);
  command.command = CSndDynamicSequence::kCmdClose;
  sequence->AddRef();
  Post(command);

  // ...an action on the event and a seek.
  SndMsgExecuteActionOnEvent onEvent{};
  onEvent.type = SndMsgType::ExecuteActionOnEvent;
  onEvent.pEvent = event;
  event->AddRef();
  Post(onEvent);
  SndMsgSeekOnEvent seek{};
  seek.type = SndMsgType::SeekOnEvent;
  seek.pEvent = event;
  event->AddRef();
  Post(seek);

  audio.Term();
  // Without a delay this action would have run if the post had been carried out. Term gives back
  // what the records hold and executes nothing.
  EXPECT_TRUE(action->runs.empty());
  EXPECT_EQ(event->RefCount(), 1u);
  EXPECT_EQ(delayed->RefCount(), 1u);
  EXPECT_EQ(paused->RefCount(), 1u);
  EXPECT_EQ(g_pIndex->GetTable(SndIndexTable::DynamicSequences).GetCount(), 0u);
  EXPECT_TRUE(Ended(postID));
  EXPECT_TRUE(Ended(sequenceID));
  // The test's own reference from Create, apart from the one taken for the post.
  sources->Release();
}

} // namespace
