/*
 * Posts events to a playing manager, drives them the way the game and audio threads would, and
 * compares the callbacks that come out with those expected. An item starts with one action count,
 * belonging to the post itself, and ends when both its action and voice counts are back at zero.
 * The single-threaded tests go through the fixture's Post, whose default callback Record copies
 * what arrives into g_received. The later tests deliver from several threads and bring callbacks
 * of their own, because g_received has no lock. They check that a finished cancellation really
 * silences a post, and that cancelling does not starve.
 */
#include "sound/core/engine/CSndPlayingMgr.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "sound/core/engine/CSndPlayingIdCounter.h"
#include "sound/core/engine/CSndPositionRepository.h"
#include "sound/core/engine/SndExternalSourceArray.h"
#include "support/sound/SndDefaultPoolFixture.h"

namespace {

// Every callback the game received, by type, with the fields that tell them apart.
struct Received {
  SndCallbackType type;
  void* cookie;
  SndGameObjectID gameObj;
  SndPlayingID playingID;
  uint32_t detail; // event ID, node ID, marker identifier or music type
  float value;     // duration or first music duration
};
// Emptied in SetUp. A plain vector is enough because Record runs on the test's own thread wherever
// it is used.
std::vector<Received> g_received;

// The type decides which structure info really points to, so each cast must match the structure
// the manager passes for that type. Values are copied out, so the later checks do not depend on
// info after the call.
void Record(SndCallbackType type, SndCallbackInfo* info) {
  Received r{type, info->pCookie, info->gameObjID, 0, 0, 0.0f};
  switch (type) {
  // Music play started belongs here and not with the other music types below: its detail is the
  // event ID, which the notification table expects as 0xE0.
  case SndCallback_EndOfEvent:
  case SndCallback_MusicPlayStarted:
  case SndCallback_SpeakerVolumeMatrix: {
    const auto* e = static_cast<SndEventCallbackInfo*>(info);
    r.playingID = e->playingID;
    r.detail = e->eventID;
    break;
  }
  case SndCallback_EndOfDynamicSequenceItem: {
    const auto* d = static_cast<SndDynamicSequenceItemCallbackInfo*>(info);
    r.playingID = d->playingID;
    r.detail = d->audioNodeID;
    break;
  }
  case SndCallback_Marker: {
    const auto* m = static_cast<SndMarkerCallbackInfo*>(info);
    r.playingID = m->playingID;
    r.detail = m->identifier;
    // A marker has no duration, so its position goes into the shared value field. The 1234 used
    // below converts to float exactly.
    r.value = static_cast<float>(m->position);
    break;
  }
  case SndCallback_Duration: {
    const auto* d = static_cast<SndDurationCallbackInfo*>(info);
    r.playingID = d->playingID;
    r.detail = d->audioNodeID;
    // The second of the two durations given to NotifyDuration: 500 and 750 go in, and the table
    // expects 750.
    r.value = d->estimatedDuration;
    break;
  }
  default: {
    const auto* m = static_cast<SndMusicCallbackInfo*>(info);
    r.playingID = m->playingID;
    r.detail = m->musicType;
    // Sample counts arrive here as seconds. Entry 1 is 96000 samples at a rate of 48000, which
    // gives 2.0; the other three entries give different results, so a wrong index would show.
    r.value = m->durations[1];
    break;
  }
  }
  g_received.push_back(r);
}

// Gives each test a new manager and position repository on top of the default pool. Items a test
// leaves unfinished are left to the manager's Term in TearDown.
class SndPlayingMgr : public quill::test::SndDefaultPoolFixture {
protected:
  void SetUp() override {
    SndDefaultPoolFixture::SetUp();
    g_received.clear();
    ASSERT_EQ(m_mgr.Init(), SND_Success);
    ASSERT_EQ(m_repo.Init(), SND_Success);
    // Nothing hands m_repo to the manager, so this global is what lets the end of an item reach
    // the position entries.
    g_pPositionRepository = &m_repo;
  }
  void TearDown() override {
    // Cleared first so that the global does not point at a repository that has been terminated.
    // Both Term calls come before the base TearDown, while the pool fixture is still up.
    g_pPositionRepository = nullptr;
    m_mgr.Term();
    m_repo.Term();
    SndDefaultPoolFixture::TearDown();
  }

  // The new item holds one action count that the test must give back for the item to end. A failed
  // ASSERT_EQ in here leaves this helper but does not stop the calling test.
  void Post(SndPlayingID id, uint32_t flags, SndCallbackFunc callback = Record, SndUniqueID eventID = 0xE0,
            SndExternalSourceArray* sources = nullptr) {
    SndPlayingItemParams params;
    params.gameObjID = 33;
    params.playingID = id;
    params.pExternalSources = sources;
    ASSERT_EQ(m_mgr.AddItem(params, callback, &m_cookie, flags, eventID), SND_Success);
  }
  // More than a query: for an existing item each call also adds a voice, which has to be removed
  // before the item can end. An unknown ID adds nothing and yields zero.
  uint32_t VoiceFlags(SndPlayingID id) {
    // A value no test expects, so a call that left flags unwritten would be noticed, even for an
    // unknown ID where the answer must be 0.
    uint32_t flags = 0xDEAD;
    EXPECT_EQ(m_mgr.AddItemVoice(id, flags), SND_Success);
    return flags;
  }
  // Plays the part of a running voice. The fixture's own address serves as the reporter, so
  // repeated reports for one ID come from the same source.
  void ReportPosition(SndPlayingID id) {
    ASSERT_EQ(m_repo.UpdatePositionInfo(id, {480, 1.0f, 48000, 48000}, this), SND_Success);
  }

  int m_cookie = 0;
  CSndPlayingMgr m_mgr;
  CSndPositionRepository m_repo;
};

TEST_F(SndPlayingMgr, AnEventThatPlaysNothingEndsWhenThePostGivesBackItsCount) {
  Post(7, SndCallback_EndOfEvent);
  EXPECT_EQ(m_mgr.GetNumItems(), 1u);
  // The action count goes from 1 to 0 with no voice running, so the item ends inside this call and
  // its callback has arrived before the next line.
  m_mgr.RemoveItemActionCount(7);
  EXPECT_EQ(m_mgr.GetNumItems(), 0u);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].type, SndCallback_EndOfEvent);
  EXPECT_EQ(g_received[0].cookie, &m_cookie);
  EXPECT_EQ(g_received[0].gameObj, 33u);
  EXPECT_EQ(g_received[0].playingID, 7u);
  EXPECT_EQ(g_received[0].detail, 0xE0u);

  m_mgr.RemoveItemActionCount(7); // after the end: nothing, and no second callback
  m_mgr.NotifyDuration(7, 1.0f, 1.0f, 1);
  EXPECT_EQ(g_received.size(), 1u);
}

TEST_F(SndPlayingMgr, AnEventEndsOnlyAfterItsLastDelayedActionAndItsLastVoice) {
  // Action counts run 1, 2, 3 after the two adds, then 2 once the post gives back its own. With
  // the voice added and removed, they go to 1 and finally 0.
  Post(8, SndCallback_EndOfEvent);
  m_mgr.AddItemActionCount(8); // a delayed action queued
  m_mgr.AddItemActionCount(8);
  m_mgr.RemoveItemActionCount(8); // the post's own count
  // This check is also the step that starts the voice; without it the RemoveItemVoice below would
  // have nothing to remove.
  EXPECT_EQ(VoiceFlags(8), uint32_t{SndCallback_EndOfEvent});
  m_mgr.RemoveItemActionCount(8); // the first action ran and started the voice
  m_mgr.RemoveItemVoice(8);       // its voice ended while the second action waits
  EXPECT_TRUE(g_received.empty());
  m_mgr.RemoveItemActionCount(8);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(m_mgr.GetNumItems(), 0u);
}

TEST_F(SndPlayingMgr, CountsOfUnknownIdsAndCountsGivenBackTwiceChangeNothing) {
  Post(9, SndCallback_EndOfEvent);
  m_mgr.AddItemActionCount(0);
  m_mgr.AddItemActionCount(10);
  m_mgr.RemoveItemActionCount(10);
  m_mgr.RemoveItemVoice(10);
  EXPECT_EQ(VoiceFlags(10), 0u);
  m_mgr.RemoveItemVoice(9); // no voice yet: the count must not wrap below zero
  EXPECT_EQ(m_mgr.GetNumItems(), 1u);
  // Had the voice count wrapped below zero, it would be a huge number here and this last action
  // count could not end the item.
  m_mgr.RemoveItemActionCount(9);
  EXPECT_EQ(m_mgr.GetNumItems(), 0u) << "the item still ends on its real last count";
  EXPECT_EQ(g_received.size(), 1u);
}

TEST_F(SndPlayingMgr, WithoutACallbackOnlyTheMarkerAndPositionFlagsStay) {
  struct Case {
    uint32_t asked;
    uint32_t kept;
  };
  // With no callback to call, the kept flags are those that still matter to a voice. In the last
  // row Marker survives while Duration and 0x80 are dropped.
  const Case cases[] = {
      {SndCallback_EndOfEvent, 0},
      {SndCallback_EndOfEvent | SndCallback_EnableGetSourcePlayPosition,
       SndCallback_EnableGetSourcePlayPosition},
      {SndCallback_Marker | SndCallback_Duration | 0x80, SndCallback_Marker},
  };
  SndPlayingID id = 20;
  for (const Case& c : cases) {
    Post(id, c.asked, nullptr);
    EXPECT_EQ(VoiceFlags(id), c.kept) << std::hex << c.asked;
    ++id;
  }
}

TEST_F(SndPlayingMgr, EachNotificationReachesOnlyAPostThatAskedForIt) {
  const uint32_t counts[4] = {24000, 96000, 12000, 0};
  const SndMarker marker{5, 1234, "cue"};
  SndSpeakerVolumeMatrixCallbackInfo matrix;
  struct Case {
    uint32_t flag;
    SndCallbackType type;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Whatever they
    // need comes through the untyped argument, and each casts it back to the type chosen for its
    // row.
    void (*notify)(CSndPlayingMgr&, SndPlayingID, const void*);
    uint32_t detail;
    float value;
  };
  const Case cases[] = {
      {SndCallback_EndOfDynamicSequenceItem, SndCallback_EndOfDynamicSequenceItem,
       [](CSndPlayingMgr& m, SndPlayingID id, const void*) {
         m.NotifyEndOfDynamicSequenceItem(id, 0x44, nullptr);
       },
       0x44, 0.0f},
      {SndCallback_Duration, SndCallback_Duration,
       [](CSndPlayingMgr& m, SndPlayingID id, const void*) { m.NotifyDuration(id, 500.0f, 750.0f, 0x55); },
       0x55, 750.0f},
      {SndCallback_Marker, SndCallback_Marker,
       [](CSndPlayingMgr& m, SndPlayingID id, const void* arg) {
         m.NotifyMarker(id, *static_cast<const SndMarker*>(arg));
       },
       5, 1234.0f},
      {SndCallback_SpeakerVolumeMatrix, SndCallback_SpeakerVolumeMatrix,
       [](CSndPlayingMgr& m, SndPlayingID id, const void* arg) {
         // Casting away const is allowed because the matrix declared above is not a const object;
         // it became const only on its way through the shared pointer type.
         m.NotifySpeakerVolumeMatrix(id, *const_cast<SndSpeakerVolumeMatrixCallbackInfo*>(
                                             static_cast<const SndSpeakerVolumeMatrixCallbackInfo*>(arg)));
       },
       0xE0, 0.0f},
      {0x100, SndCallback_MusicPlayStarted,
       [](CSndPlayingMgr& m, SndPlayingID id, const void*) { m.NotifyMusicPlayStarted(id); }, 0xE0, 0.0f},
      {0x200, static_cast<SndCallbackType>(0x200),
       [](CSndPlayingMgr& m, SndPlayingID id, const void* arg) {
         m.NotifyMusic(id, static_cast<SndCallbackType>(0x200), *static_cast<const uint32_t(*)[4]>(arg),
                       48000);
       },
       0x200, 2.0f},
  };
  SndPlayingID id = 100;
  for (const Case& c : cases) {
    // Rows that use no argument get the counts as well and ignore them. The address is that of the
    // whole array, which matches the cast to an array of four in the NotifyMusic row.
    const void* arg = c.type == SndCallback_Marker                ? static_cast<const void*>(&marker)
                      : c.type == SndCallback_SpeakerVolumeMatrix ? static_cast<const void*>(&matrix)
                                                                  : static_cast<const void*>(&counts);
    Post(id, c.flag);
    // Asks for the low 16 bits without the row's flag. For 0x200 that is 0xFDFF. For 0x100 the
    // bits in 0xFF80 go too, leaving 0x7F, so that post asks for nothing from 0x80 upwards.
    Post(id + 1, ~c.flag & 0xFFFF & ~(c.flag == 0x100 ? 0xFF80u : 0u)); // everything else
    // Drops the previous row's delivery, so the empty check and the count of one below concern
    // this row alone.
    g_received.clear();
    c.notify(m_mgr, id + 1, arg);
    // The rows use IDs 100 to 111, so adding 999 lands well past every item posted here.
    c.notify(m_mgr, id + 999, arg); // no item
    EXPECT_TRUE(g_received.empty()) << std::hex << c.flag;
    c.notify(m_mgr, id, arg);
    ASSERT_EQ(g_received.size(), 1u) << std::hex << c.flag;
    EXPECT_EQ(g_received[0].type, c.type);
    EXPECT_EQ(g_received[0].playingID, id);
    EXPECT_EQ(g_received[0].cookie, &m_cookie);
    EXPECT_EQ(g_received[0].detail, c.detail);
    EXPECT_EQ(g_received[0].value, c.value);
    // Two IDs are used up per row. The earlier items stay in the manager, which also shows that a
    // notification does not reach another ID's item.
    id += 2;
  }
}

TEST_F(SndPlayingMgr, ThePlayPositionFlagAloneDoesNotStartMusicCallbacks) {
  Post(40, SndCallback_EnableGetSourcePlayPosition | SndCallback_EndOfEvent);
  m_mgr.NotifyMusicPlayStarted(40);
  EXPECT_TRUE(g_received.empty());
}

TEST_F(SndPlayingMgr, MarkersOfABufferAreDeliveredInOrderAndTheListFreed) {
  // NotifyMarkers frees the marker array, so the pool it frees into has to be the one the array is
  // taken from below.
  g_LEngineDefaultPoolId = g_DefaultPoolId;
  Post(50, SndCallback_Marker);
  SndBufferMarkerList list;
  list.count = 3;
  list.pMarkers =
      static_cast<SndBufferMarker*>(SND::MemoryMgr::Malloc(g_DefaultPoolId, 3 * sizeof(SndBufferMarker)));
  list.pMarkers[0] = {50, {1, 10, nullptr}};
  list.pMarkers[1] = {51, {2, 20, nullptr}}; // another playing ID's, that has no item
  list.pMarkers[2] = {50, {3, 30, nullptr}};
  m_mgr.NotifyMarkers(list);
  // Put back before the checks, since a failed ASSERT would leave the test at once and the setting
  // would leak into later ones.
  g_LEngineDefaultPoolId = kSndInvalidPoolId;
  EXPECT_EQ(list.pMarkers, nullptr);
  // Three markers go in and two come out: the one for ID 51 is skipped without stopping the
  // markers behind it.
  ASSERT_EQ(g_received.size(), 2u);
  EXPECT_EQ(g_received[0].detail, 1u);
  EXPECT_EQ(g_received[1].detail, 3u);
}

TEST_F(SndPlayingMgr, APostsPositionEntryGoesWithItWhateverWasCancelled) {
  // Without cancellation, after cancelling by cookie (the position flag stays) and after
  // cancelling by playing ID (every flag goes, yet the entry must not outlive the post).
  for (const int cancel : {0, 1, 2}) {
    const SndPlayingID id = 60 + cancel;
    Post(id, SndCallback_EnableGetSourcePlayPosition | SndCallback_EndOfEvent);
    // Adds the voice that keeps the item alive after the post's action count is returned. The
    // cancelled runs add a second one when they read the flags again.
    EXPECT_NE(VoiceFlags(id) & SndCallback_EnableGetSourcePlayPosition, 0u);
    ReportPosition(id);
    if (cancel == 1) {
      // Every round posts with this same cookie, but the items of earlier rounds have already
      // ended, so only the current one is affected.
      m_mgr.CancelEventCallbackCookie(&m_cookie);
      EXPECT_EQ(VoiceFlags(id), uint32_t{SndCallback_EnableGetSourcePlayPosition});
    } else if (cancel == 2) {
      m_mgr.CancelEventCallback(id);
      EXPECT_EQ(VoiceFlags(id), 0u);
    }
    ReportPosition(id); // the running voice keeps reporting
    int32_t ms = 0;
    // The entry must be readable now, otherwise the failure expected after the end would prove
    // nothing.
    EXPECT_EQ(m_repo.GetSourcePlayPosition(id, &ms, false), SND_Success);
    g_received.clear();
    m_mgr.RemoveItemActionCount(id);
    // One voice is outstanding without cancellation and two after either kind, so voices are
    // removed until the item is gone instead of a fixed number of times.
    while (m_mgr.GetNumItems() != 0) {
      m_mgr.RemoveItemVoice(id);
    }
    EXPECT_EQ(m_repo.GetSourcePlayPosition(id, &ms, false), SND_Fail) << "cancel " << cancel;
    EXPECT_EQ(g_received.size(), cancel == 0 ? 1u : 0u) << "a cancelled post ends in silence";
  }
}

TEST_F(SndPlayingMgr, CancellingByCookieTouchesOnlyThatCookiesItems) {
  int otherCookie = 0;
  Post(70, SndCallback_EndOfEvent);
  SndPlayingItemParams params;
  params.playingID = 71;
  ASSERT_EQ(m_mgr.AddItem(params, Record, &otherCookie, SndCallback_EndOfEvent, 0), SND_Success);
  m_mgr.CancelEventCallbackCookie(&m_cookie);
  m_mgr.RemoveItemActionCount(70);
  m_mgr.RemoveItemActionCount(71);
  // Item 70 ended too, but silently, so the single callback must be the one for item 71 and carry
  // the other cookie.
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].cookie, &otherCookie);
}

TEST_F(SndPlayingMgr, TheItemHoldsAReferenceOnItsExternalSourcesUntilItEnds) {
  const SndExternalSourceInfo infos[2] = {{1, 4, u"voice.ogg", nullptr, 0, 0},
                                          {2, 4, nullptr, nullptr, 0, 9}};
  // The creator holds the first reference and the item takes a second through AddItem. The array
  // is freed when both have been released, in whichever order that happens.
  SndExternalSourceArray* const sources = SndExternalSourceArray::Create(infos, 2);
  ASSERT_NE(sources, nullptr);
  ASSERT_EQ(sources->Count(), 2u);
  EXPECT_NE((*sources)[0].fileName, infos[0].fileName) << "the name is the engine's own copy";
  EXPECT_EQ(std::u16string_view((*sources)[0].fileName), u"voice.ogg");
  Post(80, 0, Record, 0xE0, sources);
  sources->Release(); // the post's reference: the item's keeps it alive
  // Reads the array after the creator's release, which is valid only because the item still holds
  // its reference.
  EXPECT_EQ((*sources)[1].fileID, 9u);
  m_mgr.RemoveItemActionCount(80); // frees it; the sanitizer build sees any use after
  EXPECT_EQ(m_mgr.GetNumItems(), 0u);
}

// --- Callbacks and cancellation across threads ---

CSndPlayingMgr* g_selfCancelMgr = nullptr;
std::atomic<int> g_selfCancelled{0};

// Cancels by ID and by cookie from inside the very call being cancelled. A cancellation that
// waited for every running callback would wait here for its own thread and hang.
void CancelSelf(SndCallbackType, SndCallbackInfo* info) {
  g_selfCancelMgr->CancelEventCallback(static_cast<SndEventCallbackInfo*>(info)->playingID);
  g_selfCancelMgr->CancelEventCallbackCookie(info->pCookie);
  ++g_selfCancelled;
}

TEST_F(SndPlayingMgr, ACallbackThatCancelsItselfReturnsAtOnce) {
  g_selfCancelMgr = &m_mgr;
  g_selfCancelled = 0;
  Post(90, SndCallback_Marker | SndCallback_EndOfEvent, CancelSelf);
  // Delivered from another thread than the test's, as the audio thread delivers.
  std::thread audio([&] {
    m_mgr.NotifyMarker(90, SndMarker{});
    m_mgr.NotifyMarker(90, SndMarker{}); // cancelled: not delivered
    m_mgr.RemoveItemActionCount(90);
  });
  audio.join();
  // Two markers and the end of the event could each have called back. The first cancels the rest,
  // while the item itself still ends normally.
  EXPECT_EQ(g_selfCancelled, 1);
  EXPECT_EQ(m_mgr.GetNumItems(), 0u);
}

// What a game's callback writes into: freed by the game as soon as the cancellation returns.
struct GameListener {
  std::atomic<int> calls{0};
  std::atomic<uint32_t> lastMarker{0}; // two audio threads may call at once
};

// The counter is raised last, so it marks the end of a call. A callback still running when a
// cancellation returned would change the count afterwards, which is what the tests look for.
void ListenerCallback(SndCallbackType, SndCallbackInfo* info) {
  auto* const listener = static_cast<GameListener*>(info->pCookie);
  listener->lastMarker = static_cast<SndMarkerCallbackInfo*>(info)->identifier;
  std::this_thread::yield(); // widen the window in which a cancellation may arrive
  ++listener->calls;
}

TEST_F(SndPlayingMgr, NoCallbackRunsOrStartsOnceACancellationHasReturned) {
  // Audio threads keep delivering markers of many posts while the game cancels them one
  // by one and frees each post's listener right after its cancellation returns. A
  // callback still running or started later would touch freed memory, which the
  // sanitizer builds report; the count below catches a late start in any build.
  constexpr int kPosts = 200;
  constexpr int kDeliverers = 2; // more than one thread delivering at once
  // Held by pointer so that each listener can be freed on its own while the deliverers are still
  // working on the others.
  std::vector<GameListener*> listeners(kPosts);
  for (int i = 0; i < kPosts; ++i) {
    listeners[i] = new GameListener;
    SndPlayingItemParams params;
    params.playingID = static_cast<SndPlayingID>(1000 + i);
    ASSERT_EQ(m_mgr.AddItem(params, ListenerCallback, listeners[i], SndCallback_Marker, 0), SND_Success);
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> deliverers;
  for (int d = 0; d < kDeliverers; ++d) {
    deliverers.emplace_back([&, d] {
      uint32_t n = static_cast<uint32_t>(d);
      while (!stop.load()) {
        m_mgr.NotifyMarker(static_cast<SndPlayingID>(1000 + n % kPosts), SndMarker{n, 0, nullptr});
        // Steps of 7 share no factor with 200, so each deliverer visits every post, and the
        // different starting values keep the two threads on different posts at first.
        n += 7;
      }
    });
  }
  for (int i = 0; i < kPosts; ++i) {
    const int callsBefore = listeners[i]->calls.load();
    // Even posts are cancelled by ID and odd ones by cookie, so both ways face the same race.
    if (i % 2 == 0) {
      m_mgr.CancelEventCallback(static_cast<SndPlayingID>(1000 + i));
    } else {
      m_mgr.CancelEventCallbackCookie(listeners[i]);
    }
    // Read after the cancellation has returned, so calls that finished during it are included.
    // From here the number must stand still.
    const int callsAtCancel = listeners[i]->calls.load();
    EXPECT_GE(callsAtCancel, callsBefore);
    std::this_thread::yield();
    EXPECT_EQ(listeners[i]->calls.load(), callsAtCancel) << "a callback ran after its cancellation";
    delete listeners[i];
    listeners[i] = nullptr;
  }
  // Set only after the last listener is freed, so the deliverers keep sending markers for
  // cancelled posts the whole time.
  stop = true;
  for (std::thread& t : deliverers) {
    t.join();
  }
}

// Pins `thread` to the one processor `cpu`; false where the system refuses.
bool PinTo(pthread_t thread, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  // This call returns an error number directly, with zero for success, and does not use errno.
  return pthread_setaffinity_np(thread, sizeof(set), &set) == 0;
}

TEST_F(SndPlayingMgr, CancellationsReturnWhileOtherPostsKeepCallingBackOnOneProcessor) {
  // Audio threads deliver markers of another post without a pause, each yielding inside
  // its callback, all on one processor: there is hardly ever a moment when no callback
  // runs. A cancellation needs only the calls that had started when it came to end.
  cpu_set_t before;
  // The full mask is saved because the test narrows its own thread to one processor and has to
  // undo that at the end.
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(before), &before), 0);
  int cpu = 0;
  // Finds the first processor this thread may use, as processor 0 may be excluded. The loop ends
  // because a running thread has at least one in its mask.
  while (!CPU_ISSET(cpu, &before)) {
    ++cpu;
  }
  constexpr int kCancelled = 20;
  GameListener busy;
  std::vector<GameListener> cancelled(kCancelled);
  SndPlayingItemParams params;
  params.playingID = 500;
  ASSERT_EQ(m_mgr.AddItem(params, ListenerCallback, &busy, SndCallback_Marker, 0), SND_Success);
  for (int i = 0; i < kCancelled; ++i) {
    params.playingID = static_cast<SndPlayingID>(600 + i);
    ASSERT_EQ(m_mgr.AddItem(params, ListenerCallback, &cancelled[i], SndCallback_Marker, 0), SND_Success);
  }
  // Done before any thread starts, so skipping here leaves nothing to join and no mask to restore.
  if (!PinTo(pthread_self(), cpu)) {
    GTEST_SKIP() << "this system does not let a thread be pinned to a processor";
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> deliverers;
  for (int d = 0; d < 3; ++d) {
    deliverers.emplace_back([&] {
      while (!stop.load()) {
        m_mgr.NotifyMarker(500, SndMarker{1, 0, nullptr});
      }
    });
    EXPECT_TRUE(PinTo(deliverers.back().native_handle(), cpu));
  }
  // A hundred finished calls show that the deliverers are really running before the first
  // cancellation is tried.
  while (busy.calls.load() < 100) {
    std::this_thread::yield();
  }
  // Without an answer in time the deliverers are stopped, which lets a starved
  // cancellation return and the test report it.
  std::atomic<bool> returned{false};
  std::atomic<bool> starved{false};
  // Allows 10000 waits of 1 ms, so at least ten seconds for all twenty cancellations together.
  // Setting starved before stop records the failure before the deliverers are released.
  std::thread watchdog([&] {
    for (int waited = 0; waited < 10000 && !returned.load(); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!returned.load()) {
      starved = true;
      stop = true;
    }
  });
  for (int i = 0; i < kCancelled; ++i) {
    m_mgr.CancelEventCallback(static_cast<SndPlayingID>(600 + i));
  }
  // Lets the watchdog leave at its next check, so a passing run does not sit out the full ten
  // seconds.
  returned = true;
  watchdog.join();
  // Needed on the normal path, where the watchdog finishes without stopping the deliverers.
  stop = true;
  for (std::thread& t : deliverers) {
    t.join();
  }
  // Later tests run in the same process and would otherwise stay on one processor. It comes before
  // the remaining checks and after all threads are joined.
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(before), &before), 0);
  EXPECT_FALSE(starved.load()) << "a cancellation waited for callbacks that started after it";
  for (const GameListener& listener : cancelled) {
    EXPECT_EQ(listener.calls.load(), 0);
  }
}

TEST_F(SndPlayingMgr, PostsFromGameThreadsAndCountsFromTheAudioThreadMeetSafely) {
  // Game threads post and take playing IDs while the audio thread runs each post to its end.
  constexpr int kGameThreads = 3;
  constexpr int kPostsEach = 400;
  std::atomic<int> ended{0};
  // The callback is a plain function pointer, so its lambda cannot capture the local counter and
  // reaches it through this static pointer.
  static std::atomic<int>* s_ended;
  s_ended = &ended;
  CSndPlayingIdCounter counter;
  // One list per game thread, so the threads can append without a lock; they are merged after the
  // join.
  std::vector<SndPlayingID> posted[kGameThreads];
  std::atomic<int> postsDone{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kGameThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPostsEach; ++i) {
        SndPlayingItemParams params;
        params.playingID = counter.GetNewPlayingID();
        ASSERT_EQ(m_mgr.AddItem(
                      params, [](SndCallbackType, SndCallbackInfo*) { ++*s_ended; }, nullptr,
                      SndCallback_EndOfEvent, 0),
                  SND_Success);
        posted[t].push_back(params.playingID);
        ++postsDone;
      }
    });
  }
  std::thread audio([&] {
    SndPlayingID next = 1;
    // Walks IDs 1 to 1200 in order, 3 threads times 400 posts. The threads share one counter, so a
    // higher ID may be posted before a lower one, and the loop waits for the lower.
    while (next <= kGameThreads * kPostsEach) {
      uint32_t flags = 0;
      m_mgr.AddItemVoice(next, flags);
      // Each post asks for the end of event, so zero flags mean there is no item yet and no voice
      // was added. Trying again therefore does not add up extra voices.
      if (flags == 0) {
        std::this_thread::yield(); // not posted yet
        continue;
      }
      // The voice added above keeps the item alive through this call; removing that voice next is
      // what ends it and calls back.
      m_mgr.RemoveItemActionCount(next);
      m_mgr.RemoveItemVoice(next);
      ++next;
    }
  });
  for (std::thread& t : threads) {
    t.join();
  }
  audio.join();
  EXPECT_EQ(ended.load(), kGameThreads * kPostsEach);
  EXPECT_EQ(m_mgr.GetNumItems(), 0u);
  std::set<SndPlayingID> unique;
  for (const auto& ids : posted) {
    unique.insert(ids.begin(), ids.end());
  }
  // The set drops duplicates, so a size of 1200 proves that no two threads were given the same ID.
  EXPECT_EQ(unique.size(), size_t{kGameThreads * kPostsEach});
  EXPECT_EQ(*unique.begin(), 1u) << "the first playing ID is 1";
}

TEST(SndPlayingIdCounter, NeverHandsOutZeroWhenItWraps) {
  // Starts two steps before the 32-bit limit. After 0xFFFFFFFF the next sum is 0, which is passed
  // over, so the third ID is 1 and counting goes on with 2.
  CSndPlayingIdCounter counter(0xFFFFFFFE);
  EXPECT_EQ(counter.GetNewPlayingID(), 0xFFFFFFFEu);
  EXPECT_EQ(counter.GetNewPlayingID(), 0xFFFFFFFFu);
  EXPECT_EQ(counter.GetNewPlayingID(), 1u);
  EXPECT_EQ(counter.GetNewPlayingID(), 2u);
}

} // namespace
