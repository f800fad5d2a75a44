// The engine's shut-down against what is still under way. Every playing ID handed out
// ends once, in whatever state its post or dynamic sequence is when Term comes; the
// game's calls from the callbacks that Term runs neither hang it nor hand out playing IDs
// that never end; and Term called where it cannot run (on the engine's own threads,
// inside a running Term) does nothing. A bank from the bank writer holds one endless
// sound on the master, an event that plays it, one that plays it after two seconds, and
// one that pauses it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/api/SoundEngine.h"
#include "sound/core/api/SoundEngineDll.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "support/sound/EngineOverFolderFixture.h"
#include "support/sound/HangGuard.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndSoundItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

// The IDs tie the tests' calls to the bank that TermBank writes: an event lists an action, the
// action targets the sound, and the sound names its medium and its output bus. Both sides read
// them from here, so a change keeps the two in step.
constexpr SndUniqueID kBank = 14;
constexpr SndUniqueID kMissingBank = 15; // no file
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kMedium = 500;
constexpr SndUniqueID kSound = 70;
constexpr SndUniqueID kPlayAction = 80;
constexpr SndUniqueID kDelayedAction = 81;
constexpr SndUniqueID kPauseAction = 82;
constexpr SndUniqueID kPlayEvent = 90;
constexpr SndUniqueID kDelayedEvent = 91;
constexpr SndUniqueID kPauseEvent = 92;
constexpr uint32_t kPauseOfElement = 0x2011;
constexpr SndGameObjectID kEmitter = 2;
// No item of the bank refers to it. The burst only needs a call that goes through the command
// queue.
constexpr SndUniqueID kVolume = 0x7E57;
// Two chunks, which a burst of calls fills.
constexpr uint32_t kQueueSize = 2 * 2048;
// Against a queue size of 4096, 1000 calls leave about 4 for each record, too little for one, so
// the queue would fill long before the loop ends if the calls were being taken.
constexpr int kBurst = 1000;

qt::SndBankWriter TermBank() {
  const ::tools::SampleMedia dc = DcSamples(1, 48000, 4800, 8192);
  qt::SndBankWriter writer = BankWithHeader(kBank);
  const BankMedia written = WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(dc), 0}});
  qt::SndSoundDesc sound;
  sound.source = written.Source(0, kBank);
  sound.node.outputBusID = kMaster;
  // A sound that ended by itself could end its post before Term, and the tests could then not tell
  // whether Term ended it.
  sound.loopCount = 0; // endless
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{}),
                                            qt::SoundItem(kSound, sound)};
  AddPlayEvent(items, kPlayEvent, kPlayAction, kSound, kBank);
  qt::SndActionDesc delayed;
  delayed.targetID = kSound;
  // Far longer than the one or two frames PostIn closes after the post, so the play is still
  // pending, or paused while pending, when Term comes.
  delayed.delayMs = 2000;
  delayed.params = qt::PlayActionParams({}, kBank);
  items.push_back(qt::ActionRecordItem(kDelayedAction, kSndActionPlay, delayed));
  items.push_back(qt::EventItem(kDelayedEvent, {kDelayedAction}));
  qt::SndActionDesc pause;
  // The pause targets the same sound as the delayed play, which is how it finds that play while it
  // is pending. With nothing of the sound under way it has no work, and its own post simply ends.
  pause.targetID = kSound;
  pause.params = qt::ActiveActionParams({}, qt::PauseSpecific(false));
  items.push_back(qt::ActionRecordItem(kPauseAction, kPauseOfElement, pause));
  items.push_back(qt::EventItem(kPauseEvent, {kPauseAction}));
  writer.Hierarchy(items);
  return writer;
}

// The end callbacks of a test's posts, by playing ID, and the threads they came on. A
// hook may act from inside an end callback.
class EndLog {
public:
  // The log travels as the post's cookie, so it has to outlive the post. The tests declare it
  // before they post and call Term while it is still in scope.
  static void OnCallback(SndCallbackType type, SndCallbackInfo* info) {
    if (type != SndCallback_EndOfEvent) {
      return;
    }
    auto* const log = static_cast<EndLog*>(info->pCookie);
    const SndPlayingID playingID = static_cast<SndEventCallbackInfo*>(info)->playingID;
    std::function<void()> hook;
    {
      const std::lock_guard<std::mutex> lock(log->m_mutex);
      // A count, not a flag, so that a second end of the same playing ID shows as 2 and fails the
      // tests.
      ++log->m_ends[playingID];
      log->m_threads.insert(std::this_thread::get_id());
      if (playingID == log->m_hookedID) {
        // Taken out under the lock but run after it is released: the hook may make a post that
        // uses this same log, and an end callback arriving from inside it would lock the
        // non-recursive mutex a second time. Taking it also makes it run once, while a repeated
        // end is still counted.
        hook = std::move(log->m_hook);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
        log->m_hook = nullptr;
      }
    }
    if (hook) {
      hook();
    }
  }

  // `hook` runs from inside the first end callback of `playingID`.
  void OnEndOf(SndPlayingID playingID, std::function<void()> hook) {
    // There is room for one hook; a second call replaces the first. It has to be set before the
    // playing ID ends, since an end already logged does not run it. PostIn checks that its post
    // has not ended, so setting the hook right after it is in time.
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_hookedID = playingID;
    m_hook = std::move(hook);
  }

  int EndsOf(SndPlayingID playingID) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Looks up with find, as operator[] would add an entry for an ID that never ended.
    const auto found = m_ends.find(playingID);
    return found != m_ends.end() ? found->second : 0;
  }

  std::set<std::thread::id> Threads() {
    // Returns a copy made under the lock, so the caller can compare it while callbacks may still
    // add threads.
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads;
  }

private:
  std::mutex m_mutex;
  std::map<SndPlayingID, int> m_ends;
  std::set<std::thread::id> m_threads;
  // 0 is what a refused post returns, so no accepted post matches it before OnEndOf is called.
  SndPlayingID m_hookedID = 0;
  std::function<void()> m_hook;
};

// Where a post stands when Term comes.
enum class PostState { Queued, Playing, Delayed, Paused };

const char* NameOf(PostState state) {
  switch (state) {
  case PostState::Queued:
    return "Queued";
  case PostState::Playing:
    return "Playing";
  case PostState::Delayed:
    return "Delayed";
  case PostState::Paused:
    return "Paused";
  }
  return "?";
}

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PostState. Without it a failure would print the raw value of the parameter.
void PrintTo(PostState state, std::ostream* os) {
  *os << NameOf(state);
}

class TermFixture : public EngineOverFolderFixture {
protected:
  void SetUp() override {
    EngineOverFolderFixture::SetUp();
    // Set between the base SetUp and StartWithBank, so that the engine starts with the small
    // queue.
    settings.commandQueueSize = kQueueSize;
    // A fatal assertion inside a helper leaves only the helper; the wrapper stops SetUp as well,
    // so no test body runs on an engine that did not start.
    ASSERT_NO_FATAL_FAILURE(StartWithBank(TermBank(), kBank, kEmitter));
  }

  // A post of the game's, with its end callback logged, brought into `state` by the
  // frames the test runs (FramesFromTheTest first).
  SndPlayingID PostIn(PostState state, EndLog& log) {
    // Paused starts from the delayed event too: what is paused is a play still waiting out its
    // delay, not a sounding voice.
    const bool delayed = state == PostState::Delayed || state == PostState::Paused;
    const SndPlayingID playingID = SND::SoundEngine::PostEvent(
        delayed ? kDelayedEvent : kPlayEvent, kEmitter, SndCallback_EndOfEvent, &EndLog::OnCallback, &log);
    if (playingID == 0) {
      // The ASSERT macros need a function that returns void, so the failure is added by hand and 0
      // goes back to the caller, which must not treat it as a playing ID.
      ADD_FAILURE() << "the post was refused";
      return 0;
    }
    switch (state) {
    case PostState::Queued:
      break; // no frame closed: the record waits in the queue
    case PostState::Playing:
      Frame();
      EXPECT_EQ(PlayingVoices(), 1u);
      break;
    case PostState::Delayed:
      Frame();
      EXPECT_EQ(g_pAudioMgr->GetNumPending(), 1u);
      break;
    case PostState::Paused:
      // The first frame makes the delayed play pending before the pause is queued; the second
      // carries the pause out. The play moves from the pending count to the paused count, so they
      // read 0 and 1 afterwards.
      Frame();
      EXPECT_NE(SND::SoundEngine::PostEvent(kPauseEvent, kEmitter), 0u);
      Frame();
      EXPECT_EQ(g_pAudioMgr->GetNumPending(), 0u);
      EXPECT_EQ(g_pAudioMgr->GetNumPaused(), 1u);
      break;
    }
    EXPECT_EQ(log.EndsOf(playingID), 0) << "ended before Term";
    return playingID;
  }
};

// ---- every playing ID ends once ------------------------------------------------------

class TermEndsEveryPost : public TermFixture, public ::testing::WithParamInterface<PostState> {};

TEST_P(TermEndsEveryPost, OnceOnTheThreadThatTerms) {
  // The frames have to be the test's own. The engine's audio thread could otherwise carry out the
  // queued post before Term, and the Queued state would be lost.
  FramesFromTheTest();
  EndLog log;
  const SndPlayingID playingID = PostIn(GetParam(), log);
  ASSERT_NE(playingID, 0u);

  SND::SoundEngine::Term();

  EXPECT_EQ(log.EndsOf(playingID), 1) << "a post " << NameOf(GetParam()) << " at Term";
  // Comparing the whole set rejects both an end on one of the engine's threads and a log with no
  // end at all.
  EXPECT_EQ(log.Threads(), std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_FALSE(SND::SoundEngine::IsInitialized());
  EXPECT_FALSE(AnyManager());
}

INSTANTIATE_TEST_SUITE_P(EachState, TermEndsEveryPost,
                         ::testing::Values(PostState::Queued, PostState::Playing, PostState::Delayed,
                                           PostState::Paused),
                         [](const ::testing::TestParamInfo<PostState>& info) {
                           // Googletest accepts only letters, digits and underscores in these
                           // names, and they have to be unique within the suite.
                           return std::string(NameOf(info.param));
                         });

// ---- every dynamic sequence's playing ID ends once ------------------------------------

// Where a dynamic sequence stands when Term comes: its open still queued; open with an
// empty playlist; playing its endless item; waiting on a playlist that ran empty; paused
// while it plays; or its close queued but not carried out.
enum class SequenceState { OpenQueued, Open, Playing, Waiting, Paused, CloseQueued };

struct SequenceCase {
  const char* name;
  SequenceState state;
};

void PrintTo(const SequenceCase& c, std::ostream* os) {
  *os << c.name;
}

class TermEndsEverySequence : public TermFixture, public ::testing::WithParamInterface<SequenceCase> {};

// The steps build on each other, each state taking those it needs. Paused takes the longest path:
// open, frame, enqueue, play, frame, pause, frame. OpenQueued stops right after the open.
TEST_P(TermEndsEverySequence, OnceOnTheThreadThatTerms) {
  namespace Sequence = SND::SoundEngine::DynamicSequence;
  const SequenceState state = GetParam().state;
  FramesFromTheTest();
  EndLog log;
  const SndPlayingID playingID = Sequence::Open(kEmitter, SndCallback_EndOfEvent, &EndLog::OnCallback, &log);
  ASSERT_NE(playingID, 0u);
  // The open is itself a queued command, so leaving out this frame is all that sets OpenQueued
  // apart from Open.
  if (state != SequenceState::OpenQueued) {
    Frame();
  }
  // Waiting is left out on purpose: it is played below with nothing enqueued, which is what makes
  // it wait.
  if (state == SequenceState::Playing || state == SequenceState::Paused) {
    Sequence::Playlist* const playlist = Sequence::LockPlaylist(playingID);
    ASSERT_NE(playlist, nullptr);
    ASSERT_TRUE(playlist->Enqueue(kSound));
    ASSERT_EQ(Sequence::UnlockPlaylist(playingID), SND_Success);
  }
  if (state == SequenceState::Playing || state == SequenceState::Waiting || state == SequenceState::Paused) {
    ASSERT_EQ(Sequence::Play(playingID), SND_Success);
    Frame();
  }
  if (state == SequenceState::Paused) {
    ASSERT_EQ(Sequence::Pause(playingID), SND_Success);
    Frame();
  }
  // No frame follows, so the close is still in the queue when Term comes, and the sequence has not
  // ended yet.
  if (state == SequenceState::CloseQueued) {
    ASSERT_EQ(Sequence::Close(playingID), SND_Success);
  }
  // A paused item keeps its voice, so Paused expects 1 just as Playing does; the other four states
  // have no voice.
  EXPECT_EQ(PlayingVoices(), state == SequenceState::Playing || state == SequenceState::Paused ? 1u : 0u);
  EXPECT_EQ(log.EndsOf(playingID), 0) << "ended before Term";

  SND::SoundEngine::Term();

  EXPECT_EQ(log.EndsOf(playingID), 1) << "a sequence " << GetParam().name << " at Term";
  EXPECT_EQ(log.Threads(), std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_FALSE(SND::SoundEngine::IsInitialized());
  EXPECT_FALSE(AnyManager());
}

const SequenceCase kSequenceCases[] = {
    {"OpenQueued", SequenceState::OpenQueued}, {"Open", SequenceState::Open},
    {"Playing", SequenceState::Playing},       {"Waiting", SequenceState::Waiting},
    {"Paused", SequenceState::Paused},         {"CloseQueued", SequenceState::CloseQueued},
};

INSTANTIATE_TEST_SUITE_P(EachState, TermEndsEverySequence, ::testing::ValuesIn(kSequenceCases),
                         [](const ::testing::TestParamInfo<SequenceCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- the game's calls from the callbacks Term runs -----------------------------------

// Which callback of Term's makes the call: the end of a post in one of the states, or a
// behavioural extension's last call.
enum class TermCallback { QueuedPostEnds, PlayingPostEnds, DelayedPostEnds, ExtensionLastCall };
// The call: a post, a burst of queued calls that outgrows the queue, a synchronous load.
enum class CallInTerm { PostEvent, QueuedBurst, LoadBankAndWait };

struct CallCase {
  const char* name;
  TermCallback callback;
  CallInTerm call;
};

void PrintTo(const CallCase& c, std::ostream* os) {
  *os << c.name;
}

class CallsFromTermCallbacks : public TermFixture, public ::testing::WithParamInterface<CallCase> {
protected:
  // What the call met.
  struct Outcome {
    // Tells a refused call from one never made: with no callback, the empty list and the zero
    // count would pass the checks on their own.
    bool made = false;
    std::vector<SndPlayingID> playingIDs; // handed out, 0 for a refused post
    int accepted = 0;                     // queued calls that returned success
    // Starts at the value the load case rejects, so a load that never stored its result fails the
    // test.
    SNDRESULT loaded = SND_Success;
  };

  // Runs inside Term, so it only records what it met; the test judges the outcome once Term has
  // returned.
  static void MakeCall(CallInTerm call, EndLog& log, Outcome& outcome) {
    outcome.made = true;
    switch (call) {
    case CallInTerm::PostEvent:
      // Logged in the same log as the first post, so that an ID wrongly handed out can still be
      // checked for its one end.
      outcome.playingIDs.push_back(SND::SoundEngine::PostEvent(kPlayEvent, kEmitter, SndCallback_EndOfEvent,
                                                               &EndLog::OnCallback, &log));
      break;
    case CallInTerm::QueuedBurst:
      for (int i = 0; i < kBurst; ++i) {
        if (SND::SoundEngine::SetRTPCValue(kVolume, static_cast<float>(i), kEmitter) == SND_Success) {
          ++outcome.accepted;
        }
      }
      break;
    case CallInTerm::LoadBankAndWait:
      // The form without a callback waits for the result. Waiting on a bank thread that has
      // stopped would never finish, and the guard around Term would report it.
      outcome.loaded = SND::SoundEngine::LoadBank(kMissingBank, kSndInvalidPoolId);
      break;
    }
  }

  // An extension is registered as a bare function with no cookie, so the call reaches it through a
  // static member. It is moved to a local and cleared before it runs, so a re-entry finds nothing
  // to do.
  static void Extension(bool lastCall) {
    if (lastCall && s_extensionCall) {
      auto call = std::move(s_extensionCall);
      s_extensionCall = nullptr;
      call();
    }
  }

  void TearDown() override {
    // The stored call refers to locals of the test body, which are gone by now. It is dropped
    // before the base TearDown so that nothing there can run it.
    s_extensionCall = nullptr;
    TermFixture::TearDown();
  }

  static std::function<void()> s_extensionCall;
};

std::function<void()> CallsFromTermCallbacks::s_extensionCall;

TEST_P(CallsFromTermCallbacks, AreRefusedWithoutHangingTerm) {
  const CallCase& c = GetParam();
  FramesFromTheTest();
  EndLog log;
  Outcome outcome;
  const auto call = [&] { MakeCall(c.call, log, outcome); };
  SndPlayingID postID = 0;
  switch (c.callback) {
  case TermCallback::QueuedPostEnds:
    postID = PostIn(PostState::Queued, log);
    break;
  case TermCallback::PlayingPostEnds:
    postID = PostIn(PostState::Playing, log);
    break;
  case TermCallback::DelayedPostEnds:
    postID = PostIn(PostState::Delayed, log);
    break;
  case TermCallback::ExtensionLastCall:
    // Stored before the extension is registered, so that the extension cannot run without finding
    // it.
    s_extensionCall = call;
    SND::SoundEngine::AddBehavioralExtension(&Extension);
    break;
  }
  // Stays 0 in the extension cases, which have no post to hook.
  if (postID != 0) {
    log.OnEndOf(postID, call);
  }

  ExpectReturns("Term", [] { SND::SoundEngine::Term(); });

  ASSERT_TRUE(outcome.made) << "the callback never ran";
  for (const SndPlayingID playingID : outcome.playingIDs) {
    EXPECT_EQ(playingID, 0u) << "a post after the audio thread stopped was taken";
    if (playingID != 0) {
      EXPECT_EQ(log.EndsOf(playingID), 1) << "a playing ID handed out in Term ends once";
    }
  }
  EXPECT_EQ(outcome.accepted, 0) << "queued calls after the audio thread stopped were taken";
  // Only the load cases write this result; in the others it still holds its initial success, so
  // the check has to be conditional. The checks on posts and queued calls need no condition, as
  // their untouched values pass.
  if (c.call == CallInTerm::LoadBankAndWait) {
    EXPECT_NE(outcome.loaded, SND_Success) << "a bank loaded with the bank thread stopped";
  }
  if (postID != 0) {
    EXPECT_EQ(log.EndsOf(postID), 1);
  }
  EXPECT_FALSE(SND::SoundEngine::IsInitialized());
  EXPECT_FALSE(AnyManager());
}

const CallCase kCallCases[] = {
    {"QueuedPostEnds_PostEvent", TermCallback::QueuedPostEnds, CallInTerm::PostEvent},
    {"QueuedPostEnds_QueuedBurst", TermCallback::QueuedPostEnds, CallInTerm::QueuedBurst},
    {"QueuedPostEnds_LoadBankAndWait", TermCallback::QueuedPostEnds, CallInTerm::LoadBankAndWait},
    {"PlayingPostEnds_PostEvent", TermCallback::PlayingPostEnds, CallInTerm::PostEvent},
    {"PlayingPostEnds_QueuedBurst", TermCallback::PlayingPostEnds, CallInTerm::QueuedBurst},
    {"PlayingPostEnds_LoadBankAndWait", TermCallback::PlayingPostEnds, CallInTerm::LoadBankAndWait},
    {"DelayedPostEnds_PostEvent", TermCallback::DelayedPostEnds, CallInTerm::PostEvent},
    {"DelayedPostEnds_QueuedBurst", TermCallback::DelayedPostEnds, CallInTerm::QueuedBurst},
    {"DelayedPostEnds_LoadBankAndWait", TermCallback::DelayedPostEnds, CallInTerm::LoadBankAndWait},
    {"ExtensionLastCall_PostEvent", TermCallback::ExtensionLastCall, CallInTerm::PostEvent},
    {"ExtensionLastCall_QueuedBurst", TermCallback::ExtensionLastCall, CallInTerm::QueuedBurst},
    {"ExtensionLastCall_LoadBankAndWait", TermCallback::ExtensionLastCall, CallInTerm::LoadBankAndWait},
};

INSTANTIATE_TEST_SUITE_P(CallByCallback, CallsFromTermCallbacks, ::testing::ValuesIn(kCallCases),
                         [](const ::testing::TestParamInfo<CallCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Term where it cannot run ----------------------------------------------------------

// Where the callback that calls Term runs.
enum class TermFrom { AudioThread, BankThread, CallbackOfTerm, ExtensionLastCall };
// The engine's own Term, or the one-call wrapper's.
enum class WhichTerm { Engine, Wrapper };

struct NestedCase {
  const char* name;
  TermFrom from;
  WhichTerm which;
};

void PrintTo(const NestedCase& c, std::ostream* os) {
  *os << c.name;
}

class TermWhereItCannotRun : public TermFixture, public ::testing::WithParamInterface<NestedCase> {
protected:
  // What the Term inside the callback met.
  struct Nested {
    void (*term)() = nullptr;
    // The flags are atomic because the callback may write them on an engine thread while the test
    // reads them on its own.
    std::atomic<bool> onAudioThread{false};
    std::atomic<bool> onBankThread{false};
    std::atomic<bool> initializedAfter{false};
    Returned returned;
  };

  static void CallTerm(Nested& nested) {
    // Once one callback has been recorded, later ones are ignored, so they cannot change flags the
    // test may already be reading.
    if (nested.returned.Signalled()) {
      return;
    }
    // Read before the nested call, and with null checks, because inside a running Term the
    // managers may already be gone.
    nested.onAudioThread = g_pAudioMgr != nullptr && g_pAudioMgr->IsAudioThread();
    nested.onBankThread = g_pBankMgr != nullptr && g_pBankMgr->IsBankThread();
    nested.term();
    // The test checks this only for the audio and bank threads, where no outer Term is taking the
    // engine down.
    nested.initializedAfter = SND::SoundEngine::IsInitialized();
    // Signalled last, so that a test that has waited for it finds the flags written.
    nested.returned.Signal();
  }

  static void OnEnd(SndCallbackType type, SndCallbackInfo* info) {
    if (type == SndCallback_EndOfEvent) {
      CallTerm(*static_cast<Nested*>(info->pCookie));
    }
  }

  static void OnBank(SndUniqueID, SNDRESULT, SndMemPoolId, void* cookie) {
    CallTerm(*static_cast<Nested*>(cookie));
  }

  static void Extension(bool lastCall) {
    if (lastCall && s_nested != nullptr) {
      CallTerm(*s_nested);
    }
  }

  void TearDown() override {
    // Points at a local of the test body, so it is cleared before the base TearDown.
    s_nested = nullptr;
    TermFixture::TearDown();
  }

  static Nested* s_nested;
};

TermWhereItCannotRun::Nested* TermWhereItCannotRun::s_nested = nullptr;

TEST_P(TermWhereItCannotRun, DoesNothing) {
  const NestedCase& c = GetParam();
  Nested nested;
  // Both functions have the same signature, so one pointer serves and CallTerm need not know which
  // it calls.
  nested.term = c.which == WhichTerm::Engine ? &SND::SoundEngine::Term : &SND::SOUNDENGINE_DLL::Term;
  const std::string what = std::string("Term from ") + c.name;
  switch (c.from) {
  case TermFrom::AudioThread:
    // The pause has nothing to pause: its post ends in the frame that carries it out.
    ASSERT_NE(SND::SoundEngine::PostEvent(kPauseEvent, kEmitter, SndCallback_EndOfEvent, &OnEnd, &nested),
              0u);
    // FramesFromTheTest is not called in this case: the engine's own audio thread has to carry out
    // the frame and run the callback.
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    nested.returned.ExpectWithin(what);
    EXPECT_TRUE(nested.onAudioThread);
    EXPECT_TRUE(nested.initializedAfter) << "the engine went from under its audio thread";
    break;
  case TermFrom::BankThread:
    // The form with a callback returns at once, and its success only means the request was queued.
    // The missing file does not matter, since OnBank ignores the result and only needs to run on
    // the bank thread.
    ASSERT_EQ(SND::SoundEngine::LoadBank(kMissingBank, &OnBank, &nested, kSndInvalidPoolId), SND_Success);
    nested.returned.ExpectWithin(what);
    EXPECT_TRUE(nested.onBankThread);
    EXPECT_TRUE(nested.initializedAfter) << "the engine went from under its bank thread";
    break;
  case TermFrom::CallbackOfTerm:
    FramesFromTheTest();
    // No frame is closed, so the post is still queued and its end can come only from the Term
    // below.
    ASSERT_NE(SND::SoundEngine::PostEvent(kPlayEvent, kEmitter, SndCallback_EndOfEvent, &OnEnd, &nested), 0u);
    ExpectReturns("the game's Term", [] { SND::SoundEngine::Term(); });
    EXPECT_TRUE(nested.returned.Signalled()) << "the post never ended";
    break;
  case TermFrom::ExtensionLastCall:
    s_nested = &nested;
    SND::SoundEngine::AddBehavioralExtension(&Extension);
    ExpectReturns("the game's Term", [] { SND::SoundEngine::Term(); });
    EXPECT_TRUE(nested.returned.Signalled()) << "the extension never had its last call";
    break;
  }
  // The engine's Term, from the game, takes everything down as ever.
  ExpectReturns("the game's Term", [] { SND::SoundEngine::Term(); });
  EXPECT_FALSE(SND::SoundEngine::IsInitialized());
  EXPECT_FALSE(AnyManager());
  // The engine's Term leaves the stream and memory managers standing, so finding either gone
  // points to the wrapper's nested call having gone on past the engine's refusal.
  EXPECT_NE(SND::ISndStreamMgr::m_pStreamMgr, nullptr) << "the wrapper took the stream manager";
  EXPECT_TRUE(SND::MemoryMgr::IsInitialized()) << "the wrapper took the memory manager";
}

const NestedCase kNestedCases[] = {
    {"AudioThread_Engine", TermFrom::AudioThread, WhichTerm::Engine},
    {"AudioThread_Wrapper", TermFrom::AudioThread, WhichTerm::Wrapper},
    {"BankThread_Engine", TermFrom::BankThread, WhichTerm::Engine},
    {"BankThread_Wrapper", TermFrom::BankThread, WhichTerm::Wrapper},
    {"CallbackOfTerm_Engine", TermFrom::CallbackOfTerm, WhichTerm::Engine},
    {"CallbackOfTerm_Wrapper", TermFrom::CallbackOfTerm, WhichTerm::Wrapper},
    {"ExtensionLastCall_Engine", TermFrom::ExtensionLastCall, WhichTerm::Engine},
    {"ExtensionLastCall_Wrapper", TermFrom::ExtensionLastCall, WhichTerm::Wrapper},
};

INSTANTIATE_TEST_SUITE_P(EachPlace, TermWhereItCannotRun, ::testing::ValuesIn(kNestedCases),
                         [](const ::testing::TestParamInfo<NestedCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
} // namespace quill::test
