// Dynamic sequences driven by their queued commands on the test's thread.
#include "sound/core/audio/CSndDynamicSequence.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "AudioFrameFixture.h"
#include "platform/system/CriticalSection.h"
#include "sound/core/audio/DynamicSequence.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/SndOutputTiming.h"

namespace {

using quill::test::AudioFrameFixture;
using quill::test::FakeFrameNode;
using DynSeq = CSndDynamicSequence;
namespace Api = SND::SoundEngine::DynamicSequence;

constexpr SndGameObjectID kObj = 5;

class DynamicSequences : public AudioFrameFixture {
protected:
  void SetUp() override {
    AudioFrameFixture::SetUp();
    m_obj = Register(kObj);
    for (SndUniqueID id : {10u, 11u, 12u}) {
      m_nodes.push_back(MakeNode(id));
    }
  }
  void TearDown() override {
    // The output rate is global and one test lowers it, so it is put back here. A sequence whose
    // close was posted loses its first reference through that command, and a release here would be
    // one too many.
    g_SndOutputTiming = SndOutputTiming::FromRate(48000);
    if (m_sequence != nullptr && !m_closed) {
      m_sequence->Release();
    }
    AudioFrameFixture::TearDown();
  }

  // As Open does: a playing item named by the sequence, the sequence, and message 22.
  DynSeq* Open(Api::DynamicSequenceType type = Api::DynamicSequenceType_SampleAccurate,
               SndGameObjectID gameObj = kObj) {
    // The two flags ask for the reports the tests look at: the end of the playing ID, and the
    // items the sequence is done with.
    const SndPlayingID playingID =
        AddPlayingItem(gameObj, SndCallback_EndOfEvent | SndCallback_EndOfDynamicSequenceItem, 0);
    m_sequence = DynSeq::Create(playingID, type);
    SndMsgOpenDynamicSequence open{};
    open.type = SndMsgType::OpenDynamicSequence;
    open.gameObj = gameObj;
    open.playingID = playingID;
    open.pSequence = m_sequence;
    Post(open);
    return m_sequence;
  }
  void Command(uint32_t command, uint32_t transitionMs = 0, uint32_t curve = 4) {
    // Each queued command holds its own reference, so the sequence outlives the last command that
    // names it.
    m_sequence->AddRef();
    SndMsgDynamicSequenceCmd msg{};
    msg.type = SndMsgType::DynamicSequenceCmd;
    msg.pSequence = m_sequence;
    msg.command = command;
    msg.transitionMs = transitionMs;
    msg.curve = curve;
    Post(msg);
    // Nothing handles the message before the next Frame, so the sequence is still there to be
    // marked. From here the first reference is the close command's to drop, and m_closed tells
    // TearDown so.
    if (command == DynSeq::kCmdClose) {
      m_sequence->MarkClosed();
      m_closed = true;
    }
  }
  void Enqueue(std::initializer_list<SndUniqueID> nodes, uint32_t msDelay = 0, void* customInfo = nullptr) {
    // An ASSERT that fails in here leaves only this helper, not the test. The unlock at the end
    // does more than end the lock: it also starts a sequence that waits for items.
    Api::Playlist* const playlist = Api::LockPlaylist(m_sequence->GetPlayingID());
    ASSERT_NE(playlist, nullptr);
    for (SndUniqueID node : nodes) {
      ASSERT_TRUE(playlist->Enqueue(node, msDelay, customInfo));
    }
    ASSERT_EQ(Api::UnlockPlaylist(m_sequence->GetPlayingID()), SND_Success);
  }
  // Holds for the IDs 10, 11 and 12 made in SetUp: 12 gives index 2, the last one.
  FakeFrameNode& Node(SndUniqueID id) { return *m_nodes[id - 10]; }
  uint32_t NumSequences() { return g_pIndex->GetTable(SndIndexTable::DynamicSequences).GetCount(); }

  CSndRegisteredObj* m_obj = nullptr;
  std::vector<FakeFrameNode*> m_nodes;
  DynSeq* m_sequence = nullptr;
  bool m_closed = false;
};

TEST_F(DynamicSequences, AnEmptyPlaylistWaitsAndUnlockingStartsItWithoutTransition) {
  Open();
  // The playlist is empty, so this transition of 500 ms with curve 1 is used for nothing. The
  // start that the unlock brings about later has its own values, 0 ms and curve 4.
  Command(DynSeq::kCmdPlay, 500, 1);
  Frame(1);
  EXPECT_EQ(m_sequence->GetState(), DynSeq::State::Waiting);
  Enqueue({10});
  Frame(1);
  ASSERT_EQ(Node(10).plays.size(), 1u);
  EXPECT_EQ(Node(10).plays[0].transitionMs, 0u);
  EXPECT_EQ(Node(10).plays[0].curve, 4u);
  EXPECT_EQ(Node(10).plays[0].gameObj, m_obj);
  EXPECT_EQ(Node(10).plays[0].playingID, m_sequence->GetPlayingID());
  EXPECT_EQ(Node(10).plays[0].pSequence, m_sequence);
  EXPECT_EQ(m_sequence->GetState(), DynSeq::State::Playing);
}

TEST_F(DynamicSequences, AnEmptyItemIsReportedAtOnceWithoutSound) {
  Open();
  int info = 0;
  // Node ID 0 makes an item without sound. The play takes it, reports it with its custom info, and
  // goes on to node 10 within the same frame.
  Enqueue({0}, 0, &info);
  Enqueue({10});
  Command(DynSeq::kCmdPlay);
  Frame(1);
  ASSERT_EQ(s_items.size(), 1u);
  EXPECT_EQ(s_items[0].audioNodeID, 0u);
  EXPECT_EQ(s_items[0].customInfo, &info);
  EXPECT_EQ(Node(10).plays.size(), 1u);
}

TEST_F(DynamicSequences, AnItemWhoseNodeIsNotLoadedIsSkippedAndReported) {
  Open();
  // No node 99 has been made. The item is reported as done, so the game can let go of what it
  // keeps for it, and the play moves on to 11.
  Enqueue({99, 11});
  Command(DynSeq::kCmdPlay);
  Frame(1);
  ASSERT_EQ(s_items.size(), 1u);
  EXPECT_EQ(s_items[0].audioNodeID, 99u);
  EXPECT_EQ(Node(11).plays.size(), 1u);
}

TEST_F(DynamicSequences, PausedTwiceAndResumedOnceStaysPaused) {
  Open();
  Enqueue({10});
  Command(DynSeq::kCmdPlay);
  // Within this frame the pause count goes to 1, to 2 and back to 1. The node is told only when
  // the count leaves 0 or returns to it, so it gets one Pause, with the first command's 100 ms,
  // and no Resume yet.
  Command(DynSeq::kCmdPause, 100, 4);
  Command(DynSeq::kCmdPause);
  Command(DynSeq::kCmdResume);
  Frame(1);
  EXPECT_EQ(m_sequence->GetPauseCount(), 1u);
  ASSERT_EQ(Node(10).actions.size(), 1u);
  EXPECT_EQ(Node(10).actions[0].kind, SndNodeActionKind::Pause);
  EXPECT_EQ(Node(10).actions[0].gameObj, m_obj);
  EXPECT_EQ(Node(10).actions[0].playingID, m_sequence->GetPlayingID());
  EXPECT_EQ(Node(10).actions[0].transitionMs, 100u);
  Command(DynSeq::kCmdResume);
  Frame(1);
  EXPECT_EQ(m_sequence->GetPauseCount(), 0u);
  ASSERT_EQ(Node(10).actions.size(), 2u);
  EXPECT_EQ(Node(10).actions[1].kind, SndNodeActionKind::Resume);
}

TEST_F(DynamicSequences, StopThenPlayStartsFromTheFrontOfThePlaylist) {
  Open();
  Enqueue({10, 11, 12});
  Command(DynSeq::kCmdPlay);
  Frame(1);
  Command(DynSeq::kCmdStop, 200, 4);
  Frame(1);
  EXPECT_EQ(m_sequence->GetState(), DynSeq::State::Stopped);
  // The first play took 10 out of the playlist. The stop forgets the item fetched as next but
  // leaves 11 and 12 in the playlist, so the new play starts with 11, and 10 is not played again.
  EXPECT_EQ(m_sequence->GetNextItem().audioNodeID, 0u);
  ASSERT_EQ(Node(10).actions.size(), 1u);
  EXPECT_EQ(Node(10).actions[0].kind, SndNodeActionKind::Stop);
  Command(DynSeq::kCmdPlay);
  Frame(1);
  EXPECT_EQ(Node(10).plays.size(), 1u);
  EXPECT_EQ(Node(11).plays.size(), 1u);
  EXPECT_TRUE(Node(12).plays.empty());
}

TEST_F(DynamicSequences, DelaysCountInSampleFramesOfTheOutputRate) {
  Open();
  Enqueue({10}, 100);
  Command(DynSeq::kCmdPlay);
  Frame(1);
  ASSERT_EQ(Node(10).plays.size(), 1u);
  EXPECT_EQ(Node(10).plays[0].delayFrames, 4800u);

  // At 48000 the 100 ms were 100 * 48 = 4800 frames; at half the rate they are 2400. The stop and
  // play below are what fetches 11, since nothing in this test calls GetNextToPlay.
  g_SndOutputTiming = SndOutputTiming::FromRate(24000);
  Enqueue({11}, 100);
  Command(DynSeq::kCmdStop);
  Command(DynSeq::kCmdPlay);
  Frame(1);
  ASSERT_EQ(Node(11).plays.size(), 1u);
  EXPECT_EQ(Node(11).plays[0].delayFrames, 2400u);
}

TEST_F(DynamicSequences, OnlySampleAccurateSequencesRunUnderAContinuationID) {
  Open(Api::DynamicSequenceType_NormalTransition);
  Enqueue({10});
  Command(DynSeq::kCmdPlay);
  Frame(1);
  ASSERT_EQ(Node(10).plays.size(), 1u);
  // A normal transition plays under continuation ID 0 but still gets a continuous context.
  EXPECT_EQ(Node(10).plays[0].continuationID, 0u);
  EXPECT_NE(Node(10).plays[0].pContinuousContext, nullptr);
}

TEST_F(DynamicSequences, AnItemWithoutAContinuousContextIsReportedAndTheNextTried) {
  Open();
  // With each context refused, both items are taken and reported in one pass. The playlist is then
  // empty, and the sequence waits for items instead of stopping.
  hierarchy.failContexts = true;
  Enqueue({10, 11});
  Command(DynSeq::kCmdPlay);
  Frame(1);
  EXPECT_TRUE(Node(10).plays.empty());
  EXPECT_EQ(s_items.size(), 2u);
  EXPECT_EQ(m_sequence->GetState(), DynSeq::State::Waiting);
}

TEST_F(DynamicSequences, GetNextToPlayMovesTheNextItemUpAndFetchesTheOneAfter) {
  Open();
  Enqueue({10}, 10);
  Enqueue({11});
  Command(DynSeq::kCmdPlay);
  Frame(1);
  uint32_t delayFrames = 0;
  // The play has fetched 10 as the next item. This call makes it the current one, fetches 11
  // behind it, and returns the node of 10 with a reference that the caller must release. The delay
  // is the returned item's own: 10 ms * 48 = 480 frames.
  CSndParameterNodeBase* const node = m_sequence->GetNextToPlay(delayFrames);
  ASSERT_EQ(node, &Node(10));
  node->Release();
  EXPECT_EQ(delayFrames, 480u);
  EXPECT_EQ(m_sequence->GetCurrentItem().audioNodeID, 10u);
  EXPECT_EQ(m_sequence->GetNextItem().audioNodeID, 11u);
  EXPECT_EQ(m_sequence->GetNextToPlay(delayFrames), &Node(11));
  Node(11).Release();
  // 11 was the last item, so there is nothing left to move up: the call returns null and the
  // sequence is Waiting, ready for items added later.
  EXPECT_EQ(m_sequence->GetNextToPlay(delayFrames), nullptr);
  EXPECT_EQ(m_sequence->GetState(), DynSeq::State::Waiting);
}

TEST_F(DynamicSequences, BreakLetsTheCurrentItemFinish) {
  Open();
  Enqueue({10, 11});
  Command(DynSeq::kCmdPlay);
  Frame(1);
  uint32_t delayFrames = 0;
  // After the play, 10 is only the next item. This makes it the current one, so that the break has
  // an item to let finish. The node's reference is dropped at once, as the test has no use for it.
  m_sequence->GetNextToPlay(delayFrames)->Release();
  Command(DynSeq::kCmdBreak);
  Frame(1);
  EXPECT_EQ(m_sequence->GetState(), DynSeq::State::Stopped);
  // The node of the current item gets a break, which names that item and the playing ID, while the
  // sequence itself is already Stopped and will not go on to 11.
  ASSERT_EQ(Node(10).breaks.size(), 1u);
  EXPECT_EQ(Node(10).breaks[0].nodeID, 10u);
  EXPECT_EQ(Node(10).breaks[0].playingID, m_sequence->GetPlayingID());
}

TEST_F(DynamicSequences, AGlobalResumeAtPauseCountZeroDoesNotWrapTheCount) {
  Open();
  Enqueue({10, 11});
  Command(DynSeq::kCmdPlay);
  Frame(1);
  // The count is unsigned, so taking 1 from 0 would give 0xFFFFFFFF and the sequence would count
  // as paused. The play further down shows that it is not: the global stop forgets 10, and 11
  // starts.
  m_sequence->HandleStopPauseResume(DynSeq::kGlobalResume, nullptr);
  EXPECT_EQ(m_sequence->GetPauseCount(), 0u);
  m_sequence->HandleStopPauseResume(DynSeq::kGlobalStop, nullptr);
  Command(DynSeq::kCmdPlay);
  Frame(1);
  EXPECT_EQ(Node(11).plays.size(), 1u);
}

TEST_F(DynamicSequences, GlobalCommandsForAnotherObjectAreIgnored) {
  Open();
  Enqueue({10});
  Command(DynSeq::kCmdPlay);
  Frame(1);
  CSndRegisteredObj* const other = Register(6);
  // Object 6 is not the object this sequence was opened on, so the pause passes it by. A null
  // object, as in the last resume, applies whatever the sequence's object is.
  m_sequence->HandleStopPauseResume(DynSeq::kGlobalPause, other);
  EXPECT_EQ(m_sequence->GetPauseCount(), 0u);
  m_sequence->HandleStopPauseResume(DynSeq::kGlobalPause, m_obj);
  EXPECT_EQ(m_sequence->GetPauseCount(), 1u);
  m_sequence->HandleStopPauseResume(DynSeq::kGlobalResume, nullptr);
  EXPECT_EQ(m_sequence->GetPauseCount(), 0u);
}

TEST_F(DynamicSequences, WithoutAGameObjectNothingPlays) {
  Open(Api::DynamicSequenceType_SampleAccurate, 9); // not registered
  Enqueue({10});
  // The open finds no record for object 9, and the play then has no object to play node 10 on.
  Command(DynSeq::kCmdPlay);
  Frame(1);
  EXPECT_TRUE(Node(10).plays.empty());
}

TEST_F(DynamicSequences, CloseEndsThePlayingIDAndFreesTheSequence) {
  Open();
  // Read ahead of the close, because the sequence is gone once that frame is over.
  const SndPlayingID playingID = m_sequence->GetPlayingID();
  Frame(1);
  EXPECT_EQ(NumSequences(), 1u);
  Command(DynSeq::kCmdClose);
  Frame(1);
  EXPECT_EQ(NumSequences(), 0u);
  EXPECT_TRUE(Ended(playingID));
}

TEST_F(DynamicSequences, ALockedPlaylistKeepsAClosedSequenceAliveUntilUnlocked) {
  Open();
  const SndPlayingID playingID = m_sequence->GetPlayingID();
  Api::Playlist* const playlist = Api::LockPlaylist(playingID);
  ASSERT_NE(playlist, nullptr);
  // LockPlaylist holds a reference of its own. The close gives up the one from Create and the one
  // of its message, which leaves the sequence alive until the unlock.
  Command(DynSeq::kCmdClose);
  Frame(1);
  EXPECT_EQ(NumSequences(), 1u);
  EXPECT_TRUE(playlist->Enqueue(10)); // the playlist is still the sequence's
  // The unlock succeeds although the sequence is closed, since the lock was taken before. Once the
  // sequence is gone, its playing ID leads nowhere and both calls fail.
  EXPECT_EQ(Api::UnlockPlaylist(playingID), SND_Success);
  Frame(1); // the unlock's release may be the audio thread's to carry out
  EXPECT_EQ(NumSequences(), 0u);
  EXPECT_EQ(Api::LockPlaylist(playingID), nullptr);
  EXPECT_EQ(Api::UnlockPlaylist(playingID), SND_Fail);
}

// The unlock after a close drops the sequence's last reference, and the game object's
// record, unregistered meanwhile, goes with it. The record is shared with the audio
// thread (the registry's nodes, the game-parameter manager's values keyed by it) under
// the main lock: while another thread holds that lock, the unlocking thread must not
// destroy it. It goes in the next frame, under the lock.
TEST_F(DynamicSequences, TheLastReleaseOfAnUnlockWaitsForTheMainLock) {
  constexpr SndGameObjectID kSeven = 7;
  constexpr uint32_t kParameter = 31;
  CSndRegisteredObj* const seven = Register(kSeven);
  ASSERT_EQ(g_pRTPCMgr->SetRTPCInternal(kParameter, 0.5f, seven), SND_Success);
  // Shows whether the object's record is still there by a value set for that object: the value
  // goes when the record does. Checking specific keeps a global value of the parameter from
  // passing for it.
  const auto ownValue = [&] {
    float value = 0.0f;
    bool specific = false;
    return g_pRTPCMgr->GetRTPCValue(kParameter, seven, value, specific) && specific;
  };
  Open(Api::DynamicSequenceType_SampleAccurate, kSeven);
  const SndPlayingID playingID = m_sequence->GetPlayingID();
  Frame(1);
  ASSERT_EQ(m_sequence->GetGameObject(), seven);
  // The game's thread locks the playlist, and unlocks it when told to.
  std::promise<bool> locked;
  std::promise<void> unlock;
  std::thread game([&] {
    locked.set_value(Api::LockPlaylist(playingID) != nullptr);
    unlock.get_future().wait();
    EXPECT_EQ(Api::UnlockPlaylist(playingID), SND_Success);
  });
  // Waits until the other thread has the playlist, so that the close below is sure to meet a
  // locked one.
  ASSERT_TRUE(locked.get_future().get());
  Command(DynSeq::kCmdClose);
  Frame(1);
  // Ends the registry's hold on the record. What keeps it now is the sequence, and what keeps the
  // sequence is the lock on its playlist.
  ASSERT_EQ(g_pRegistryMgr->UnregisterObject(kSeven), SND_Success);
  EXPECT_TRUE(ownValue()) << "the sequence still holds the record";
  {
    // Stays held across the join. An unlock that waited for the main lock would never return and
    // the join would hang, so the unlock can neither destroy the record nor wait: it has to leave
    // the release for later.
    const plat::CriticalSectionLock audioFrame(g_SndMainLock);
    unlock.set_value();
    game.join();
    EXPECT_TRUE(ownValue()) << "the record went on the game's thread while the main lock was held";
  }
  // The block above has let go of the main lock, and this frame carries out the release that was
  // left over.
  Frame(1);
  EXPECT_FALSE(ownValue()) << "the record went with the sequence's last reference";
  EXPECT_EQ(NumSequences(), 0u);
  EXPECT_EQ(Api::LockPlaylist(playingID), nullptr);
}

TEST_F(DynamicSequences, UnlockWithoutLockIsRefused) {
  Open();
  EXPECT_EQ(Api::UnlockPlaylist(m_sequence->GetPlayingID()), SND_Fail);
}

// Compared before and after a step: equal amounts show that the step kept nothing from the default
// pool.
uint32_t DefaultPoolUsed() {
  SND::MemoryMgr::PoolMemInfo info;
  SND::MemoryMgr::GetPoolMemoryUsed(g_DefaultPoolId, info);
  return info.used;
}

// The ways the game drops items from a locked playlist.
struct PlaylistDrop {
  const char* name;
  // A plain function pointer, to which the lambdas below convert because they capture nothing.
  // Each must take at least one item out of a playlist that has some, or the loops that run until
  // it is empty would not end.
  void (*drop)(Api::Playlist& playlist);
};

const PlaylistDrop kPlaylistDrops[] = {
    {"EraseFront", [](Api::Playlist& playlist) { playlist.Erase(0); }},
    {"EraseBack", [](Api::Playlist& playlist) { playlist.Erase(playlist.Count() - 1); }},
    {"EraseSwapFront", [](Api::Playlist& playlist) { playlist.EraseSwap(0); }},
    {"ClearAll", [](Api::Playlist& playlist) { playlist.Clear(); }},
};

void PrintTo(const PlaylistDrop& drop, std::ostream* os) {
  *os << drop.name;
}

class PlaylistItemsDropped : public DynamicSequences, public ::testing::WithParamInterface<PlaylistDrop> {};

// An item the game takes out of the playlist gives back the playlist's hold on its
// external sources: a dialogue system that edits its queue would otherwise run the
// engine's pool dry one file name at a time.
TEST_P(PlaylistItemsDropped, GiveBackTheirExternalSources) {
  Open();
  Api::Playlist* const playlist = Api::LockPlaylist(m_sequence->GetPlayingID());
  ASSERT_NE(playlist, nullptr);
  // The playlist's own storage, which outlives its items, is counted in from here.
  ASSERT_TRUE(playlist->Enqueue(10));
  // Two items, as many as the round with sources puts in, so that round needs no further storage
  // and a difference in the pool can only come from the sources.
  ASSERT_TRUE(playlist->Enqueue(11));
  while (!playlist->Empty()) {
    GetParam().drop(*playlist);
  }
  const uint32_t before = DefaultPoolUsed();
  const SndExternalSourceInfo source{7, 4, u"Voices/Line01.wem", nullptr, 0, 0};
  SndExternalSourceArray* const sources = SndExternalSourceArray::Create(&source, 1);
  ASSERT_NE(sources, nullptr);
  // Create gives the array one reference and each of the two items adds one, 3 in all. The test's
  // release leaves 2, and dropping the last item must free the array.
  ASSERT_TRUE(playlist->Enqueue(10, 0, nullptr, sources));
  ASSERT_TRUE(playlist->Enqueue(11, 0, nullptr, sources));
  sources->Release(); // the game's own; the playlist holds the rest
  while (!playlist->Empty()) {
    GetParam().drop(*playlist);
  }
  ASSERT_EQ(Api::UnlockPlaylist(m_sequence->GetPlayingID()), SND_Success);
  EXPECT_EQ(DefaultPoolUsed(), before) << "the dropped items kept their external sources";
}

INSTANTIATE_TEST_SUITE_P(Ways, PlaylistItemsDropped, ::testing::ValuesIn(kPlaylistDrops),
                         [](const ::testing::TestParamInfo<PlaylistDrop>& info) { return info.param.name; });

// The ways the game puts whole items into a locked playlist.
struct PlaylistPut {
  const char* name;
  bool (*put)(Api::Playlist& playlist, const Api::PlaylistItem& item);
};

// Inserting at Count() is the furthest place allowed and has the effect of an append; the test
// after this one covers the places beyond.
const PlaylistPut kPlaylistPuts[] = {
    {"Append", [](Api::Playlist& playlist, const Api::PlaylistItem& item) { return playlist.Append(item); }},
    {"InsertAtTheFront",
     [](Api::Playlist& playlist, const Api::PlaylistItem& item) { return playlist.Insert(0, item); }},
    {"InsertAtTheEnd", [](Api::Playlist& playlist,
                          const Api::PlaylistItem& item) { return playlist.Insert(playlist.Count(), item); }},
};

void PrintTo(const PlaylistPut& put, std::ostream* os) {
  *os << put.name;
}

class PlaylistItemsPut : public DynamicSequences, public ::testing::WithParamInterface<PlaylistPut> {};

// An item the game puts in whole holds its external sources as an enqueued one does:
// the game gives back its own reference once the item is in, and the sources must
// live on until the item leaves the playlist, then go with it.
TEST_P(PlaylistItemsPut, HoldTheirExternalSourcesUntilTheyLeave) {
  Open();
  Api::Playlist* const playlist = Api::LockPlaylist(m_sequence->GetPlayingID());
  ASSERT_NE(playlist, nullptr);
  // The playlist's own storage, which outlives its items, is counted in from here.
  ASSERT_TRUE(playlist->Enqueue(10));
  ASSERT_TRUE(playlist->Enqueue(11));
  // Takes the items out but keeps their storage, so the amount read next already includes it.
  playlist->Clear();
  const uint32_t before = DefaultPoolUsed();
  const SndExternalSourceInfo source{7, 4, u"Voices/Line01.wem", nullptr, 0, 0};
  SndExternalSourceArray* const sources = SndExternalSourceArray::Create(&source, 1);
  ASSERT_NE(sources, nullptr);
  ASSERT_TRUE(GetParam().put(*playlist, Api::PlaylistItem{10, 0, nullptr, sources}));
  ASSERT_TRUE(GetParam().put(*playlist, Api::PlaylistItem{11, 0, nullptr, sources}));
  sources->Release(); // the game's own; the playlist holds the rest
  // Only the playlist's references are left here. If an item had stored the pointer without taking
  // a reference, the release above would have freed the array and the amount would be back at its
  // start.
  ASSERT_GT(DefaultPoolUsed(), before) << "the playlist's items lost their external sources";
  ASSERT_EQ(playlist->Count(), 2u);
  // Both items share the one array, so this holds whichever of them the put placed first.
  EXPECT_EQ((*playlist)[0].pExternalSources->Count(), 1u);
  playlist->Clear();
  ASSERT_EQ(Api::UnlockPlaylist(m_sequence->GetPlayingID()), SND_Success);
  EXPECT_EQ(DefaultPoolUsed(), before) << "the dropped items kept their external sources";
}

INSTANTIATE_TEST_SUITE_P(Ways, PlaylistItemsPut, ::testing::ValuesIn(kPlaylistPuts),
                         [](const ::testing::TestParamInfo<PlaylistPut>& info) { return info.param.name; });

// A place past the end is no place in the playlist: the item is refused, the playlist
// is left as it was, and the item takes no hold on its sources.
TEST_F(DynamicSequences, InsertingPastThePlaylistsEndIsRefused) {
  Open();
  Api::Playlist* const playlist = Api::LockPlaylist(m_sequence->GetPlayingID());
  ASSERT_NE(playlist, nullptr);
  ASSERT_TRUE(playlist->Enqueue(10));
  ASSERT_TRUE(playlist->Enqueue(11));
  const uint32_t before = DefaultPoolUsed();
  const SndExternalSourceInfo source{7, 4, u"Voices/Line01.wem", nullptr, 0, 0};
  SndExternalSourceArray* const sources = SndExternalSourceArray::Create(&source, 1);
  ASSERT_NE(sources, nullptr);
  // With two items, index 2 would still append, and 3 is the first place past the end. The largest
  // index would wrap to 0 if a bounds check added 1 to it in 32 bits.
  for (const uint32_t index : {3u, 4096u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(playlist->Insert(index, Api::PlaylistItem{12, 0, nullptr, sources})) << index;
  }
  // If the refusals took no hold, this is the last reference and the array is freed here. A hold
  // kept by a refused item would show as memory still in use.
  sources->Release();
  EXPECT_EQ(DefaultPoolUsed(), before) << "a refused item kept its external sources";
  ASSERT_EQ(playlist->Count(), 2u);
  EXPECT_EQ((*playlist)[0].audioNodeID, 10u);
  EXPECT_EQ((*playlist)[1].audioNodeID, 11u);
  playlist->Clear();
  ASSERT_EQ(Api::UnlockPlaylist(m_sequence->GetPlayingID()), SND_Success);
}

// An index past the end names no item: the playlist is left as it was.
TEST_F(DynamicSequences, ErasingPastThePlaylistsEndLeavesItAsItWas) {
  Open();
  Api::Playlist* const playlist = Api::LockPlaylist(m_sequence->GetPlayingID());
  ASSERT_NE(playlist, nullptr);
  ASSERT_TRUE(playlist->Enqueue(10));
  ASSERT_TRUE(playlist->Enqueue(11));
  // Unlike an insert, an erase needs an item that exists, so with the indices 0 and 1 in use 2 is
  // already past the end.
  for (const uint32_t index : {2u, 3u, 0xFFFFFFFFu}) {
    playlist->Erase(index);
    playlist->EraseSwap(index);
  }
  ASSERT_EQ(playlist->Count(), 2u);
  EXPECT_EQ((*playlist)[0].audioNodeID, 10u);
  EXPECT_EQ((*playlist)[1].audioNodeID, 11u);
  playlist->Clear();
  // In an empty playlist even index 0 names no item, and neither kind of erase may take the count
  // below 0.
  playlist->Erase(0);
  playlist->EraseSwap(0);
  EXPECT_TRUE(playlist->Empty());
  ASSERT_EQ(Api::UnlockPlaylist(m_sequence->GetPlayingID()), SND_Success);
}

} // namespace
