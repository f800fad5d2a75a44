// The music engine's end against the callbacks of playing music. Music Term called from
// a callback on the engine's own threads would wait for the very thread that runs it and
// free the renderer under the frame that called; called again from a callback that a
// running music Term (or the sound engine's Term) fires, it would free the renderer
// under that Term. There it does nothing, and the game's Term ends the music as ever.
// The whole engine reads a bank from the bank writer: a short segment and a long one on
// the master bus, over a track of DC, and events that play them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "MusicOverFolderSupport.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/engine/SndCallback.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/engine/SndMusicTypes.h"
#include "support/sound/HangGuard.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndMusicItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 24;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kMedium = 600;
constexpr double kMediumMs = 2000.0;
constexpr SndUniqueID kShortTrack = 610;
constexpr SndUniqueID kShortSegment = 611;
constexpr SndUniqueID kLongTrack = 620;
constexpr SndUniqueID kLongSegment = 621;
constexpr SndUniqueID kPlayShortAction = 630;
constexpr SndUniqueID kPlayLongAction = 631;
constexpr SndUniqueID kPlayShort = 640; // ends on its own within a few frames
constexpr SndUniqueID kPlayLong = 641;  // plays for ten seconds
constexpr SndUniqueID kPauseLongAction = 632;
constexpr SndUniqueID kFadeOutLongAction = 633;
constexpr SndUniqueID kPauseLong = 642;
constexpr SndUniqueID kFadeOutLong = 643; // a stop of the long segment over five seconds
constexpr SndUniqueID kSwitchTrackA = 650;
constexpr SndUniqueID kSwitchSegmentA = 651;
constexpr SndUniqueID kSwitchTrackB = 652;
constexpr SndUniqueID kSwitchSegmentB = 653;
constexpr SndUniqueID kSwitch = 654;
constexpr SndUniqueID kPlaySwitchAction = 655;
constexpr SndUniqueID kPlaySwitch = 656;
constexpr SndUniqueID kSwitchGroup = 0x6570;
constexpr SndUniqueID kSwitchToA = 1;
constexpr SndUniqueID kSwitchToB = 2;
constexpr SndUniqueID kLoopTrack = 660;
constexpr SndUniqueID kLoopSegment = 661;
constexpr SndUniqueID kPlaylist = 662;
constexpr SndUniqueID kPlayPlaylistAction = 663;
constexpr SndUniqueID kPlayPlaylist = 664; // plays the short segment again and again
constexpr SndUniqueID kStingerTrack = 670;
constexpr SndUniqueID kStingerSegment = 671;
constexpr SndUniqueID kStingerTrigger = 0x6720;
constexpr SndUniqueID kLateTrack = 680;
constexpr SndUniqueID kLateSegment = 681;
constexpr SndUniqueID kPlayLateAction = 682;
constexpr SndUniqueID kPlayLate = 683; // a segment whose clip starts after five seconds
constexpr SndGameObjectID kEmitter = 3;
constexpr uint32_t kPauseOfElement = 0x2011;
constexpr uint32_t kStopOfElement = 0x1011;

// A segment of `ms` on the master bus whose one track plays the DC medium all along.
void AddSegment(std::vector<qt::SndBankItemDesc>& items, const BankMedia& media, SndUniqueID trackID,
                SndUniqueID segmentID, double ms, const std::vector<qt::SndMusicStingerDesc>& stingers = {},
                double clipAtMs = 0.0) {
  qt::SndMusicTrackDesc track;
  track.sources = {media.Source(0, kBank)};
  // The clip plays the medium once.
  track.clips = {qt::SndMusicClipDesc{0, kMedium, clipAtMs, 0.0, 0.0, std::min(ms, kMediumMs)}};
  qt::SndMusicSegmentDesc segment;
  segment.music.node.outputBusID = kMaster;
  segment.music.children = {trackID};
  segment.music.stingers = stingers;
  segment.durationMs = ms;
  segment.markers = {{1, 0.0}, {2, ms}};
  items.push_back(qt::MusicTrackItem(trackID, track));
  items.push_back(qt::MusicSegmentItem(segmentID, segment));
}

qt::SndBankWriter MusicBank() {
  qt::SndBankWriter writer = BankWithHeader(kBank);
  const BankMedia media =
      WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(DcSamples(2, 48000, 96000, 8192)), 0}});
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{})};
  AddSegment(items, media, kShortTrack, kShortSegment, 60.0);
  // Its stinger plays at its next bar (2 s at 120 beats a minute in 4/4).
  qt::SndMusicStingerDesc stinger;
  stinger.triggerID = kStingerTrigger;
  stinger.segmentID = kStingerSegment;
  stinger.syncType = 2;
  AddSegment(items, media, kLongTrack, kLongSegment, 10000.0, {stinger});
  AddSegment(items, media, kStingerTrack, kStingerSegment, 500.0);
  AddPlayEvent(items, kPlayShort, kPlayShortAction, kShortSegment, kBank);
  AddPlayEvent(items, kPlayLong, kPlayLongAction, kLongSegment, kBank);
  qt::SndActionDesc pause;
  pause.targetID = kLongSegment;
  pause.params = qt::ActiveActionParams({}, qt::PauseSpecific(false));
  items.push_back(qt::ActionRecordItem(kPauseLongAction, kPauseOfElement, pause));
  items.push_back(qt::EventItem(kPauseLong, {kPauseLongAction}));
  qt::SndActionDesc fadeOut;
  fadeOut.targetID = kLongSegment;
  fadeOut.params = qt::ActiveActionParams(qt::SndActionFadeDesc{5000});
  items.push_back(qt::ActionRecordItem(kFadeOutLongAction, kStopOfElement, fadeOut));
  items.push_back(qt::EventItem(kFadeOutLong, {kFadeOutLongAction}));

  // A switch of two long segments on a switch group: the new one fades in over five
  // seconds from the moment the switch changes.
  AddSegment(items, media, kSwitchTrackA, kSwitchSegmentA, 10000.0);
  AddSegment(items, media, kSwitchTrackB, kSwitchSegmentB, 10000.0);
  qt::SndMusicSwitchDesc container;
  container.music.node.outputBusID = kMaster;
  container.music.children = {kSwitchSegmentA, kSwitchSegmentB};
  qt::SndMusicRuleDesc rule;
  rule.exitSyncType = 0;
  rule.playPostExit = 0;
  rule.sourceFade.timeMs = 5000;
  rule.destinationFade.timeMs = 5000;
  container.rules = {rule};
  container.groupID = kSwitchGroup;
  container.defaultSwitch = kSwitchToA;
  container.pairs = {{kSwitchToA, kSwitchSegmentA}, {kSwitchToB, kSwitchSegmentB}};
  items.push_back(qt::MusicSwitchItem(kSwitch, container));
  AddPlayEvent(items, kPlaySwitch, kPlaySwitchAction, kSwitch, kBank);

  // A playlist that loops a short segment for ever.
  AddSegment(items, media, kLoopTrack, kLoopSegment, 60.0);
  qt::SndMusicRandomSequenceDesc playlist;
  playlist.music.node.outputBusID = kMaster;
  playlist.music.children = {kLoopSegment};
  qt::SndMusicPlaylistItemDesc root;
  root.playlistItemID = 1;
  root.numChildren = 1;
  root.loopCount = 0;
  qt::SndMusicPlaylistItemDesc leaf;
  leaf.segmentID = kLoopSegment;
  leaf.playlistItemID = 2;
  playlist.playlist = {root, leaf};
  items.push_back(qt::MusicRandomSequenceItem(kPlaylist, playlist));
  AddPlayEvent(items, kPlayPlaylist, kPlayPlaylistAction, kPlaylist, kBank);

  AddSegment(items, media, kLateTrack, kLateSegment, 10000.0, {}, 5000.0);
  AddPlayEvent(items, kPlayLate, kPlayLateAction, kLateSegment, kBank);
  writer.Hierarchy(items);
  return writer;
}

class MusicTermFixture : public MusicOverFolderFixture {
protected:
  void SetUp() override {
    MusicOverFolderFixture::SetUp();
    ASSERT_TRUE(MusicBank().WriteFile(dir / (std::to_string(kBank) + ".bnk")));
    ASSERT_NO_FATAL_FAILURE(StartMusicWithBank(kBank, kEmitter));
  }
};

// ---- music Term where it cannot run ----------------------------------------------------

// Which callback calls music Term: a music sync or the end of a music post on the audio
// thread; a bank's callback on the bank thread; the end of a music post that the game's
// music Term, or the sound engine's Term, brings about on the game's thread.
enum class MusicTermFrom {
  MusicSyncOnAudioThread,
  MusicEndOnAudioThread,
  BankThread,
  MusicEndInMusicTerm,
  MusicEndInEngineTerm
};

struct MusicNestedCase {
  const char* name;
  MusicTermFrom from;
};

void PrintTo(const MusicNestedCase& c, std::ostream* os) {
  *os << c.name;
}

class MusicTermWhereItCannotRun : public MusicTermFixture,
                                  public ::testing::WithParamInterface<MusicNestedCase> {
protected:
  // What the music Term inside the callback met.
  struct Nested {
    std::atomic<bool> onAudioThread{false};
    std::atomic<bool> onBankThread{false};
    std::atomic<bool> rendererAfter{false};
    Returned returned;
  };

  static void CallTerm(Nested& nested) {
    if (nested.returned.Signalled()) {
      return;
    }
    nested.onAudioThread = g_pAudioMgr != nullptr && g_pAudioMgr->IsAudioThread();
    nested.onBankThread = g_pBankMgr != nullptr && g_pBankMgr->IsBankThread();
    SND::MusicEngine::Term();
    nested.rendererAfter = CSndMusicRenderer::Get() != nullptr;
    nested.returned.Signal();
  }

  static void OnMusic(SndCallbackType type, SndCallbackInfo* info) {
    if ((type & (kSndMusicSyncBits | SndCallback_EndOfEvent)) != 0) {
      CallTerm(*static_cast<Nested*>(info->pCookie));
    }
  }

  static void OnBank(SndUniqueID, SNDRESULT, SndMemPoolId, void* cookie) {
    CallTerm(*static_cast<Nested*>(cookie));
  }
};

TEST_P(MusicTermWhereItCannotRun, DoesNothing) {
  const MusicNestedCase& c = GetParam();
  Nested nested;
  const std::string what = std::string("music Term from ") + c.name;
  switch (c.from) {
  case MusicTermFrom::MusicSyncOnAudioThread:
    ASSERT_NE(SND::SoundEngine::PostEvent(kPlayLong, kEmitter, kSndMusicSyncEntry, &OnMusic, &nested), 0u);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    nested.returned.ExpectWithin(what);
    EXPECT_TRUE(nested.onAudioThread);
    EXPECT_TRUE(nested.rendererAfter) << "the music engine went from under its audio thread";
    break;
  case MusicTermFrom::MusicEndOnAudioThread:
    ASSERT_NE(SND::SoundEngine::PostEvent(kPlayShort, kEmitter, SndCallback_EndOfEvent, &OnMusic, &nested),
              0u);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    nested.returned.ExpectWithin(what);
    EXPECT_TRUE(nested.onAudioThread);
    EXPECT_TRUE(nested.rendererAfter) << "the music engine went from under its audio thread";
    break;
  case MusicTermFrom::BankThread:
    ASSERT_NE(SND::SoundEngine::PostEvent(kPlayLong, kEmitter), 0u);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
    ASSERT_EQ(SND::SoundEngine::LoadBank(kBank + 1, &OnBank, &nested, kSndInvalidPoolId), SND_Success);
    nested.returned.ExpectWithin(what);
    EXPECT_TRUE(nested.onBankThread);
    EXPECT_TRUE(nested.rendererAfter) << "the music engine went from under its bank thread";
    break;
  case MusicTermFrom::MusicEndInMusicTerm:
  case MusicTermFrom::MusicEndInEngineTerm:
    FramesFromTheTest();
    ASSERT_NE(SND::SoundEngine::PostEvent(kPlayLong, kEmitter, SndCallback_EndOfEvent, &OnMusic, &nested),
              0u);
    Frame();
    Frame();
    ASSERT_EQ(TopLevelContexts(), 1u);
    if (c.from == MusicTermFrom::MusicEndInMusicTerm) {
      ExpectReturns("the game's music Term", [] { SND::MusicEngine::Term(); });
    } else {
      ExpectReturns("the game's Term", [] { SND::SoundEngine::Term(); });
    }
    ASSERT_TRUE(nested.returned.Signalled()) << "the music post never ended";
    EXPECT_TRUE(nested.rendererAfter) << "the music engine went from under its own Term";
    EXPECT_EQ(CSndMusicRenderer::Get(), nullptr) << "the game's Term left the music engine";
    break;
  }
  // The game's Terms, from the game, take everything down as ever.
  ExpectReturns("the game's music Term", [] { SND::MusicEngine::Term(); });
  EXPECT_EQ(CSndMusicRenderer::Get(), nullptr);
  ExpectReturns("the game's Term", [] { SND::SoundEngine::Term(); });
  EXPECT_FALSE(SND::SoundEngine::IsInitialized());
  EXPECT_FALSE(AnyManager());
}

const MusicNestedCase kMusicNestedCases[] = {
    {"MusicSyncOnAudioThread", MusicTermFrom::MusicSyncOnAudioThread},
    {"MusicEndOnAudioThread", MusicTermFrom::MusicEndOnAudioThread},
    {"BankThread", MusicTermFrom::BankThread},
    {"MusicEndInMusicTerm", MusicTermFrom::MusicEndInMusicTerm},
    {"MusicEndInEngineTerm", MusicTermFrom::MusicEndInEngineTerm},
};

INSTANTIATE_TEST_SUITE_P(EachPlace, MusicTermWhereItCannotRun, ::testing::ValuesIn(kMusicNestedCases),
                         [](const ::testing::TestParamInfo<MusicNestedCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- every music post ends once at Term -------------------------------------------------

// What plays when the music ends: a segment; a segment paused; a segment fading out; a
// switch whose new segment fades in; a playlist; a segment with its stinger waiting for
// the next bar.
enum class MusicState { Segment, PausedSegment, FadingOutSegment, SwitchCrossFade, Playlist, Stinger };
// Who ends it: the music engine's Term then the sound engine's, or the sound engine's Term
// alone; with the audio thread running or with the frames run by the test.
enum class MusicEnder { MusicTermFirst, EngineTermAlone };

struct MusicEndCase {
  const char* name;
  MusicState state;
  MusicEnder ender;
  bool audioThread;
};

void PrintTo(const MusicEndCase& c, std::ostream* os) {
  *os << c.name;
}

class MusicTermEndsEveryMusicPost : public MusicTermFixture,
                                    public ::testing::WithParamInterface<MusicEndCase> {
protected:
  struct Ends {
    std::atomic<int> count{0};
  };
  static void OnEnd(SndCallbackType type, SndCallbackInfo* info) {
    if (type == SndCallback_EndOfEvent) {
      static_cast<Ends*>(info->pCookie)->count.fetch_add(1);
    }
  }

  // The music of `state` brought about by frames the test runs.
  SndPlayingID PlayIn(MusicState state, Ends& ends) {
    SndUniqueID event = kPlayLong;
    if (state == MusicState::SwitchCrossFade) {
      event = kPlaySwitch;
    } else if (state == MusicState::Playlist) {
      event = kPlayPlaylist;
    }
    const SndPlayingID playingID =
        SND::SoundEngine::PostEvent(event, kEmitter, SndCallback_EndOfEvent, &OnEnd, &ends);
    EXPECT_NE(playingID, 0u);
    for (int i = 0; i < 3; ++i) {
      Frame();
    }
    switch (state) {
    case MusicState::Segment:
    case MusicState::Playlist:
      break;
    case MusicState::PausedSegment:
      EXPECT_NE(SND::SoundEngine::PostEvent(kPauseLong, kEmitter), 0u);
      break;
    case MusicState::FadingOutSegment:
      EXPECT_NE(SND::SoundEngine::PostEvent(kFadeOutLong, kEmitter), 0u);
      break;
    case MusicState::SwitchCrossFade:
      EXPECT_EQ(SND::SoundEngine::SetSwitch(kSwitchGroup, kSwitchToB, kEmitter), SND_Success);
      break;
    case MusicState::Stinger:
      EXPECT_EQ(SND::SoundEngine::PostTrigger(kStingerTrigger, kEmitter), SND_Success);
      break;
    }
    for (int i = 0; i < 10; ++i) {
      Frame();
    }
    EXPECT_EQ(PlayingVoices(), 1u);
    switch (state) {
    case MusicState::PausedSegment:
      EXPECT_EQ(LastPeak(), 0.0f) << "not paused";
      break;
    case MusicState::FadingOutSegment:
    case MusicState::SwitchCrossFade:
      EXPECT_GT(LastPeak(), 0.0f);
      EXPECT_LT(LastPeak(), 0.25f) << "not fading";
      break;
    default:
      EXPECT_EQ(LastPeak(), 0.25f);
      break;
    }
    return playingID;
  }
};

TEST_P(MusicTermEndsEveryMusicPost, OnceAndTermReturns) {
  const MusicEndCase& c = GetParam();
  FramesFromTheTest();
  Ends ends;
  const SndPlayingID playingID = PlayIn(c.state, ends);
  ASSERT_NE(playingID, 0u);
  ASSERT_GE(TopLevelContexts(), 1u) << "nothing plays";
  ASSERT_EQ(ends.count.load(), 0) << "ended before Term";
  if (c.audioThread) {
    ASSERT_EQ(g_pAudioMgr->Start(SndAudioThreadSettings{}), SND_Success);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  }
  if (c.ender == MusicEnder::MusicTermFirst) {
    ExpectReturns("the game's music Term", [] { SND::MusicEngine::Term(); });
    EXPECT_EQ(ends.count.load(), 1) << "the music post at music Term";
    EXPECT_EQ(CSndMusicRenderer::Get(), nullptr);
  }
  ExpectReturns("the game's Term", [] { SND::SoundEngine::Term(); });
  EXPECT_EQ(ends.count.load(), 1) << "the music post at Term";
  EXPECT_EQ(CSndMusicRenderer::Get(), nullptr);
  EXPECT_FALSE(SND::SoundEngine::IsInitialized());
  EXPECT_FALSE(AnyManager());
}

const MusicEndCase kMusicEndCases[] = {
    {"Segment_MusicTermFirst_TestFrames", MusicState::Segment, MusicEnder::MusicTermFirst, false},
    {"Segment_EngineTermAlone_TestFrames", MusicState::Segment, MusicEnder::EngineTermAlone, false},
    {"Segment_MusicTermFirst_AudioThread", MusicState::Segment, MusicEnder::MusicTermFirst, true},
    {"Segment_EngineTermAlone_AudioThread", MusicState::Segment, MusicEnder::EngineTermAlone, true},
    {"PausedSegment_MusicTermFirst_TestFrames", MusicState::PausedSegment, MusicEnder::MusicTermFirst, false},
    {"PausedSegment_EngineTermAlone_TestFrames", MusicState::PausedSegment, MusicEnder::EngineTermAlone,
     false},
    {"PausedSegment_MusicTermFirst_AudioThread", MusicState::PausedSegment, MusicEnder::MusicTermFirst, true},
    {"PausedSegment_EngineTermAlone_AudioThread", MusicState::PausedSegment, MusicEnder::EngineTermAlone,
     true},
    {"FadingOutSegment_MusicTermFirst_TestFrames", MusicState::FadingOutSegment, MusicEnder::MusicTermFirst,
     false},
    {"FadingOutSegment_EngineTermAlone_TestFrames", MusicState::FadingOutSegment, MusicEnder::EngineTermAlone,
     false},
    {"FadingOutSegment_MusicTermFirst_AudioThread", MusicState::FadingOutSegment, MusicEnder::MusicTermFirst,
     true},
    {"FadingOutSegment_EngineTermAlone_AudioThread", MusicState::FadingOutSegment,
     MusicEnder::EngineTermAlone, true},
    {"SwitchCrossFade_MusicTermFirst_TestFrames", MusicState::SwitchCrossFade, MusicEnder::MusicTermFirst,
     false},
    {"SwitchCrossFade_EngineTermAlone_TestFrames", MusicState::SwitchCrossFade, MusicEnder::EngineTermAlone,
     false},
    {"SwitchCrossFade_MusicTermFirst_AudioThread", MusicState::SwitchCrossFade, MusicEnder::MusicTermFirst,
     true},
    {"SwitchCrossFade_EngineTermAlone_AudioThread", MusicState::SwitchCrossFade, MusicEnder::EngineTermAlone,
     true},
    {"Playlist_MusicTermFirst_TestFrames", MusicState::Playlist, MusicEnder::MusicTermFirst, false},
    {"Playlist_EngineTermAlone_TestFrames", MusicState::Playlist, MusicEnder::EngineTermAlone, false},
    {"Playlist_MusicTermFirst_AudioThread", MusicState::Playlist, MusicEnder::MusicTermFirst, true},
    {"Playlist_EngineTermAlone_AudioThread", MusicState::Playlist, MusicEnder::EngineTermAlone, true},
    {"Stinger_MusicTermFirst_TestFrames", MusicState::Stinger, MusicEnder::MusicTermFirst, false},
    {"Stinger_EngineTermAlone_TestFrames", MusicState::Stinger, MusicEnder::EngineTermAlone, false},
    {"Stinger_MusicTermFirst_AudioThread", MusicState::Stinger, MusicEnder::MusicTermFirst, true},
    {"Stinger_EngineTermAlone_AudioThread", MusicState::Stinger, MusicEnder::EngineTermAlone, true},
};

INSTANTIATE_TEST_SUITE_P(EachState, MusicTermEndsEveryMusicPost, ::testing::ValuesIn(kMusicEndCases),
                         [](const ::testing::TestParamInfo<MusicEndCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- the game's calls from the end of a music post during Term ----------------------------

// What the end callback of the music post does: post the music again; stop everything;
// unload the music's bank and wait, or without waiting; end the sound engine; start the
// music engine again.
enum class CallAtMusicEnd { PostMusic, StopAll, UnloadBankAndWait, UnloadBankAsync, EngineTerm, MusicInit };
// Which Term ends the music: the music engine's (the sound engine's after it) or the
// sound engine's alone.
enum class TermOfMusic { MusicTerm, EngineTerm };

struct MusicEndCallCase {
  const char* name;
  CallAtMusicEnd call;
  TermOfMusic term;
  bool audioThread;
  // Heard at Term, or still silent before its clip: then nothing holds its context and
  // the stop of Term ends it at once, outside any frame.
  SndUniqueID event = kPlayLong;
};

void PrintTo(const MusicEndCallCase& c, std::ostream* os) {
  *os << c.name;
}

class CallsFromMusicEndsInTerm : public MusicTermFixture,
                                 public ::testing::WithParamInterface<MusicEndCallCase> {
protected:
  // The ends of every music post, by playing ID; the first end makes the call once.
  struct Log {
    std::mutex mutex;
    std::map<SndPlayingID, int> ends;
    std::vector<SndPlayingID> handedOut;
    CallAtMusicEnd call = CallAtMusicEnd::PostMusic;
    std::atomic<bool> made{false};

    int EndsOf(SndPlayingID playingID) {
      const std::lock_guard<std::mutex> lock(mutex);
      const auto found = ends.find(playingID);
      return found != ends.end() ? found->second : 0;
    }
  };

  static void OnEnd(SndCallbackType type, SndCallbackInfo* info) {
    if (type != SndCallback_EndOfEvent) {
      return;
    }
    auto* const log = static_cast<Log*>(info->pCookie);
    {
      const std::lock_guard<std::mutex> lock(log->mutex);
      ++log->ends[static_cast<SndEventCallbackInfo*>(info)->playingID];
    }
    if (log->made.exchange(true)) {
      return;
    }
    switch (log->call) {
    case CallAtMusicEnd::PostMusic: {
      const SndPlayingID again =
          SND::SoundEngine::PostEvent(kPlayLong, kEmitter, SndCallback_EndOfEvent, &OnEnd, log);
      const std::lock_guard<std::mutex> lock(log->mutex);
      log->handedOut.push_back(again);
      break;
    }
    case CallAtMusicEnd::StopAll:
      SND::SoundEngine::StopAll(kSndAllGameObjects);
      break;
    case CallAtMusicEnd::UnloadBankAndWait:
      static_cast<void>(SND::SoundEngine::UnloadBank(kBank));
      break;
    case CallAtMusicEnd::UnloadBankAsync:
      static_cast<void>(SND::SoundEngine::UnloadBank(kBank, nullptr, nullptr));
      break;
    case CallAtMusicEnd::EngineTerm:
      SND::SoundEngine::Term();
      break;
    case CallAtMusicEnd::MusicInit:
      static_cast<void>(SND::MusicEngine::Init(nullptr));
      break;
    }
  }
};

TEST_P(CallsFromMusicEndsInTerm, NeitherHangTermNorLeaveAPostUnended) {
  const MusicEndCallCase& c = GetParam();
  FramesFromTheTest();
  Log log;
  log.call = c.call;
  const SndPlayingID first =
      SND::SoundEngine::PostEvent(c.event, kEmitter, SndCallback_EndOfEvent, &OnEnd, &log);
  ASSERT_NE(first, 0u);
  log.handedOut.push_back(first);
  for (int i = 0; i < 3; ++i) {
    Frame();
  }
  ASSERT_EQ(TopLevelContexts(), 1u);
  if (c.audioThread) {
    ASSERT_EQ(g_pAudioMgr->Start(SndAudioThreadSettings{}), SND_Success);
    ASSERT_EQ(SND::SoundEngine::RenderAudio(), SND_Success);
  }
  if (c.term == TermOfMusic::MusicTerm) {
    ExpectReturns("the game's music Term", [] { SND::MusicEngine::Term(); });
    EXPECT_TRUE(log.made.load()) << "the music post did not end at music Term";
  }
  ExpectReturns("the game's Term", [] { SND::SoundEngine::Term(); });
  EXPECT_TRUE(log.made.load()) << "the music post never ended";
  for (const SndPlayingID playingID : log.handedOut) {
    if (playingID != 0) {
      EXPECT_EQ(log.EndsOf(playingID), 1) << "playing ID " << playingID;
    }
  }
  // The engine is down whatever the callback did: a music engine started there is gone
  // with it.
  EXPECT_FALSE(SND::SoundEngine::IsInitialized());
  EXPECT_FALSE(AnyManager());
  EXPECT_EQ(CSndMusicRenderer::Get(), nullptr) << "a music engine outlived the sound engine";
  SndSegmentInfo info;
  EXPECT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(first, info), SND_Fail);
}

#define QUILL_MUSIC_END_CASES(call)                                                                          \
  MusicEndCallCase{#call "_MusicTerm_TestFrames", CallAtMusicEnd::call, TermOfMusic::MusicTerm, false},      \
      MusicEndCallCase{#call "_MusicTerm_AudioThread", CallAtMusicEnd::call, TermOfMusic::MusicTerm, true},  \
      MusicEndCallCase{#call "_EngineTerm_TestFrames", CallAtMusicEnd::call, TermOfMusic::EngineTerm,        \
                       false},                                                                               \
      MusicEndCallCase {                                                                                     \
#call "_EngineTerm_AudioThread", CallAtMusicEnd::call, TermOfMusic::EngineTerm, true                     \
  }

const MusicEndCallCase kMusicEndCallCases[] = {
    QUILL_MUSIC_END_CASES(PostMusic),
    QUILL_MUSIC_END_CASES(StopAll),
    QUILL_MUSIC_END_CASES(UnloadBankAndWait),
    QUILL_MUSIC_END_CASES(UnloadBankAsync),
    QUILL_MUSIC_END_CASES(EngineTerm),
    QUILL_MUSIC_END_CASES(MusicInit),
    {"EngineTerm_BeforeItsClip_MusicTerm_TestFrames", CallAtMusicEnd::EngineTerm, TermOfMusic::MusicTerm,
     false, kPlayLate},
    {"EngineTerm_BeforeItsClip_MusicTerm_AudioThread", CallAtMusicEnd::EngineTerm, TermOfMusic::MusicTerm,
     true, kPlayLate},
    {"UnloadBankAndWait_BeforeItsClip_MusicTerm_AudioThread", CallAtMusicEnd::UnloadBankAndWait,
     TermOfMusic::MusicTerm, true, kPlayLate},
};

#undef QUILL_MUSIC_END_CASES

INSTANTIATE_TEST_SUITE_P(EachCall, CallsFromMusicEndsInTerm, ::testing::ValuesIn(kMusicEndCallCases),
                         [](const ::testing::TestParamInfo<MusicEndCallCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- the music engine started where it cannot live -------------------------------------

// A dynamic sequence the game never closed ends at the sound engine's Term, after the
// music engine has gone and before the memory it would live in goes: a music Init from
// its end callback is refused, and no renderer outlives the sound engine.
TEST_F(MusicTermFixture, AnInitFromACallbackOfTheEnginesTermIsRefused) {
  struct Seen {
    std::atomic<bool> ended{false};
    SNDRESULT init = SND_Success;
  } seen;
  FramesFromTheTest();
  const SndPlayingID sequence = SND::SoundEngine::DynamicSequence::Open(
      kEmitter, SndCallback_EndOfEvent,
      [](SndCallbackType type, SndCallbackInfo* info) {
        if (type == SndCallback_EndOfEvent) {
          auto* const seen = static_cast<Seen*>(info->pCookie);
          seen->init = SND::MusicEngine::Init(nullptr);
          seen->ended = true;
        }
      },
      &seen);
  ASSERT_NE(sequence, 0u);
  Frame();

  ExpectReturns("the game's Term", [] { SND::SoundEngine::Term(); });

  ASSERT_TRUE(seen.ended.load()) << "the sequence never ended";
  EXPECT_NE(seen.init, SND_Success);
  EXPECT_EQ(CSndMusicRenderer::Get(), nullptr) << "a music engine outlived the sound engine";
  SndSegmentInfo info;
  EXPECT_EQ(SND::MusicEngine::GetPlayingSegmentInfo(sequence, info), SND_Fail);
  EXPECT_FALSE(AnyManager());
}

} // namespace
} // namespace quill::test
