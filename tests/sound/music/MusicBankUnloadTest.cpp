// Music whose bank is unloaded while it plays: the clips stop with the bank's media, and
// the music itself ends with them, so that its posting hears its end once and nothing of
// it keeps running silently. Music a bank still loaded also lists plays on. The whole
// engine reads its banks from the bank writer's files: a long segment, a segment whose
// clip starts late, a looping playlist and a music switch, over a track of DC; a second
// bank lists the long segment again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "MusicOverFolderSupport.h"
#include "sound/core/api/SoundEngine.h"
#include "sound/core/audio/CSndAudioMgr.h"
#include "sound/core/engine/SndCallback.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "support/sound/HangGuard.h"
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndMusicItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

constexpr SndUniqueID kBank = 31;
constexpr SndUniqueID kOtherBank = 32; // lists the long segment and its event again
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kMedium = 700;
constexpr double kMediumMs = 2000.0;
// Music that would go on for ten minutes, long past anything a test waits for.
constexpr double kLongMs = 600000.0;
constexpr SndUniqueID kLongTrack = 710;
constexpr SndUniqueID kLongSegment = 711;
constexpr SndUniqueID kPlayLong = 712;
constexpr SndUniqueID kLateTrack = 720;
constexpr SndUniqueID kLateSegment = 721;
constexpr SndUniqueID kPlayLate = 722; // its clip starts after five seconds
constexpr SndUniqueID kLoopTrack = 730;
constexpr SndUniqueID kLoopSegment = 731;
constexpr SndUniqueID kPlaylist = 732;
constexpr SndUniqueID kPlayPlaylist = 733; // loops a short segment for ever
constexpr SndUniqueID kSwitchTrackA = 740;
constexpr SndUniqueID kSwitchSegmentA = 741;
constexpr SndUniqueID kSwitchTrackB = 742;
constexpr SndUniqueID kSwitchSegmentB = 743;
constexpr SndUniqueID kSwitch = 744;
constexpr SndUniqueID kPlaySwitch = 745;
constexpr SndUniqueID kSwitchGroup = 0x7450;
constexpr SndUniqueID kActionBase = 760;
// A playlist in a bank of its own, looping for ever over a short segment that another
// bank brings.
constexpr SndUniqueID kPlaylistBank = 33;
constexpr SndUniqueID kSegmentsBank = 34;
constexpr SndUniqueID kLentMedium = 769; // no other bank holds it
constexpr SndUniqueID kLentTrack = 770;
constexpr SndUniqueID kLentSegment = 771;
constexpr SndUniqueID kLendingPlaylist = 772;
constexpr SndUniqueID kPlayLendingPlaylist = 773;
constexpr SndGameObjectID kEmitter = 5;

// A segment of `ms` on the master bus whose one track plays the DC medium once, from
// `clipAtMs` on.
void AddSegment(std::vector<qt::SndBankItemDesc>& items, const BankMedia& media, SndUniqueID bankID,
                SndUniqueID trackID, SndUniqueID segmentID, double ms, double clipAtMs = 0.0,
                SndUniqueID medium = kMedium) {
  qt::SndMusicTrackDesc track;
  track.sources = {media.Source(0, bankID)};
  track.clips = {qt::SndMusicClipDesc{0, medium, clipAtMs, 0.0, 0.0, std::min(ms, kMediumMs)}};
  qt::SndMusicSegmentDesc segment;
  segment.music.node.outputBusID = kMaster;
  segment.music.children = {trackID};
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
  AddSegment(items, media, kBank, kLongTrack, kLongSegment, kLongMs);
  AddPlayEvent(items, kPlayLong, kActionBase + 0, kLongSegment, kBank);
  AddSegment(items, media, kBank, kLateTrack, kLateSegment, kLongMs, 5000.0);
  AddPlayEvent(items, kPlayLate, kActionBase + 1, kLateSegment, kBank);

  AddSegment(items, media, kBank, kLoopTrack, kLoopSegment, 60.0);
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
  AddPlayEvent(items, kPlayPlaylist, kActionBase + 2, kPlaylist, kBank);

  AddSegment(items, media, kBank, kSwitchTrackA, kSwitchSegmentA, kLongMs);
  AddSegment(items, media, kBank, kSwitchTrackB, kSwitchSegmentB, kLongMs);
  qt::SndMusicSwitchDesc container;
  container.music.node.outputBusID = kMaster;
  container.music.children = {kSwitchSegmentA, kSwitchSegmentB};
  container.rules = {qt::SndMusicRuleDesc{}};
  container.groupID = kSwitchGroup;
  container.defaultSwitch = 1;
  container.pairs = {{1, kSwitchSegmentA}, {2, kSwitchSegmentB}};
  items.push_back(qt::MusicSwitchItem(kSwitch, container));
  AddPlayEvent(items, kPlaySwitch, kActionBase + 3, kSwitch, kBank);
  writer.Hierarchy(items);
  return writer;
}

// A bank of its own media that lists the long segment, its track and its event again.
qt::SndBankWriter OtherBank() {
  qt::SndBankWriter writer = BankWithHeader(kOtherBank);
  const BankMedia media =
      WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(DcSamples(2, 48000, 96000, 8192)), 0}});
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{})};
  AddSegment(items, media, kOtherBank, kLongTrack, kLongSegment, kLongMs);
  AddPlayEvent(items, kPlayLong, kActionBase + 0, kLongSegment, kOtherBank);
  writer.Hierarchy(items);
  return writer;
}

// The segment (with its track and medium) that the playlist bank's playlist loops over.
qt::SndBankWriter SegmentsBank() {
  qt::SndBankWriter writer = BankWithHeader(kSegmentsBank);
  const BankMedia media =
      WriteBankMedia(writer, {{kLentMedium, ::tools::WritePcmMedia(DcSamples(2, 48000, 96000, 8192)), 0}});
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{})};
  AddSegment(items, media, kSegmentsBank, kLentTrack, kLentSegment, 60.0, 0.0, kLentMedium);
  writer.Hierarchy(items);
  return writer;
}

// A playlist that names the segments bank's segment as its child and only leaf, and its
// event; no medium of its own.
qt::SndBankWriter PlaylistBank() {
  qt::SndBankWriter writer = BankWithHeader(kPlaylistBank);
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{})};
  qt::SndMusicRandomSequenceDesc playlist;
  playlist.music.node.outputBusID = kMaster;
  playlist.music.children = {kLentSegment};
  qt::SndMusicPlaylistItemDesc root;
  root.playlistItemID = 1;
  root.numChildren = 1;
  root.loopCount = 0;
  qt::SndMusicPlaylistItemDesc leaf;
  leaf.segmentID = kLentSegment;
  leaf.playlistItemID = 2;
  playlist.playlist = {root, leaf};
  items.push_back(qt::MusicRandomSequenceItem(kLendingPlaylist, playlist));
  AddPlayEvent(items, kPlayLendingPlaylist, kActionBase + 10, kLendingPlaylist, kPlaylistBank);
  writer.Hierarchy(items);
  return writer;
}

class MusicBankUnloadFixture : public MusicOverFolderFixture {
protected:
  void SetUp() override {
    MusicOverFolderFixture::SetUp();
    ASSERT_TRUE(MusicBank().WriteFile(dir / (std::to_string(kBank) + ".bnk")));
    ASSERT_TRUE(OtherBank().WriteFile(dir / (std::to_string(kOtherBank) + ".bnk")));
    ASSERT_TRUE(SegmentsBank().WriteFile(dir / (std::to_string(kSegmentsBank) + ".bnk")));
    ASSERT_TRUE(PlaylistBank().WriteFile(dir / (std::to_string(kPlaylistBank) + ".bnk")));
    ASSERT_NO_FATAL_FAILURE(StartMusicWithBank(kBank, kEmitter));
  }

  struct Ends {
    std::atomic<int> count{0};
  };
  static void OnEnd(SndCallbackType type, SndCallbackInfo* info) {
    if (type == SndCallback_EndOfEvent) {
      static_cast<Ends*>(info->pCookie)->count.fetch_add(1);
    }
  }
  // The last thing the callback touches, so that the waiter may let it go at once.
  static void OnUnloaded(SndUniqueID, SNDRESULT, SndMemPoolId, void* cookie) {
    static_cast<std::atomic<bool>*>(cookie)->store(true);
  }

  // Unloads `bankID` without waiting, and runs the frames that finish the unload.
  void UnloadWithTestFrames(SndUniqueID bankID) {
    std::atomic<bool> unloaded{false};
    ASSERT_EQ(SND::SoundEngine::UnloadBank(bankID, &OnUnloaded, &unloaded), SND_Success);
    // The bank thread releases the bank's objects and hands the rest to the frames.
    for (int i = 0; i < 20000 && !unloaded.load(); ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(unloaded.load()) << "the unload never finished";
  }

  // Waits for the audio thread to end every top-level context, as a guard against a
  // hang only.
  static void WaitForNoContexts() {
    for (int i = 0; i < 5000 && TopLevelContexts() != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

// ---- the music of an unloaded bank ends ------------------------------------------------

enum class Music { LongSegment, SegmentBeforeItsClip, LoopingPlaylist, Switch };

struct UnloadCase {
  const char* name;
  Music music;
  bool audioThread;
};

void PrintTo(const UnloadCase& c, std::ostream* os) {
  *os << c.name;
}

class MusicOfAnUnloadedBank : public MusicBankUnloadFixture,
                              public ::testing::WithParamInterface<UnloadCase> {};

TEST_P(MusicOfAnUnloadedBank, EndsAndItsPostingHearsItsEndOnce) {
  const UnloadCase& c = GetParam();
  FramesFromTheTest();
  SndUniqueID event = kPlayLong;
  switch (c.music) {
  case Music::LongSegment:
    break;
  case Music::SegmentBeforeItsClip:
    event = kPlayLate;
    break;
  case Music::LoopingPlaylist:
    event = kPlayPlaylist;
    break;
  case Music::Switch:
    event = kPlaySwitch;
    break;
  }
  Ends ends;
  ASSERT_NE(SND::SoundEngine::PostEvent(event, kEmitter, SndCallback_EndOfEvent, &OnEnd, &ends), 0u);
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  ASSERT_EQ(TopLevelContexts(), 1u);
  if (c.music == Music::SegmentBeforeItsClip) {
    ASSERT_EQ(LastPeak(), 0.0f) << "its clip started early";
  } else {
    ASSERT_EQ(LastPeak(), 0.25f) << "the music is not heard";
  }

  if (c.audioThread) {
    ASSERT_EQ(g_pAudioMgr->Start(SndAudioThreadSettings{}), SND_Success);
    ExpectReturns("the unload", [] { EXPECT_EQ(SND::SoundEngine::UnloadBank(kBank), SND_Success); });
    WaitForNoContexts();
  } else {
    ASSERT_NO_FATAL_FAILURE(UnloadWithTestFrames(kBank));
    for (int i = 0; i < 10; ++i) {
      Frame();
    }
    EXPECT_EQ(LastPeak(), 0.0f) << "the music of the unloaded bank is still heard";
  }
  EXPECT_EQ(TopLevelContexts(), 0u) << "the music of the unloaded bank still runs";
  EXPECT_EQ(ends.count.load(), 1) << "the posting's end";
  if (!c.audioThread) {
    // Nothing of it comes back, and its end is not heard twice.
    for (int i = 0; i < 20; ++i) {
      Frame();
    }
    EXPECT_EQ(TopLevelContexts(), 0u);
    EXPECT_EQ(PlayingVoices(), 0u);
  }
  ExpectReturns("the game's music Term", [] { SND::MusicEngine::Term(); });
  EXPECT_EQ(ends.count.load(), 1) << "the posting's end after Term";
}

const UnloadCase kUnloadCases[] = {
    {"LongSegment_TestFrames", Music::LongSegment, false},
    {"LongSegment_AudioThread", Music::LongSegment, true},
    {"SegmentBeforeItsClip_TestFrames", Music::SegmentBeforeItsClip, false},
    {"SegmentBeforeItsClip_AudioThread", Music::SegmentBeforeItsClip, true},
    {"LoopingPlaylist_TestFrames", Music::LoopingPlaylist, false},
    {"LoopingPlaylist_AudioThread", Music::LoopingPlaylist, true},
    {"Switch_TestFrames", Music::Switch, false},
    {"Switch_AudioThread", Music::Switch, true},
};

INSTANTIATE_TEST_SUITE_P(EachMusic, MusicOfAnUnloadedBank, ::testing::ValuesIn(kUnloadCases),
                         [](const ::testing::TestParamInfo<UnloadCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- music another loaded bank lists plays on --------------------------------------------

TEST_F(MusicBankUnloadFixture, MusicAnotherLoadedBankListsPlaysOn) {
  ASSERT_EQ(SND::SoundEngine::LoadBank(kOtherBank, kSndInvalidPoolId), SND_Success);
  FramesFromTheTest();
  Ends ends;
  ASSERT_NE(SND::SoundEngine::PostEvent(kPlayLong, kEmitter, SndCallback_EndOfEvent, &OnEnd, &ends), 0u);
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  ASSERT_EQ(TopLevelContexts(), 1u);
  ASSERT_NO_FATAL_FAILURE(UnloadWithTestFrames(kOtherBank));
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  EXPECT_EQ(TopLevelContexts(), 1u) << "music of a bank still loaded ended";
  EXPECT_EQ(ends.count.load(), 0);
  EXPECT_EQ(LastPeak(), 0.25f) << "the music of the loaded bank went silent";
  // Once the last bank that lists it goes, it ends.
  ASSERT_NO_FATAL_FAILURE(UnloadWithTestFrames(kBank));
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  EXPECT_EQ(TopLevelContexts(), 0u);
  EXPECT_EQ(ends.count.load(), 1);
}

// ---- a playlist whose segments another bank brought ------------------------------------

TEST_F(MusicBankUnloadFixture, APlaylistWhoseSegmentsBankGoesEndsThoughItsOwnBankStays) {
  ASSERT_EQ(SND::SoundEngine::LoadBank(kSegmentsBank, kSndInvalidPoolId), SND_Success);
  ASSERT_EQ(SND::SoundEngine::LoadBank(kPlaylistBank, kSndInvalidPoolId), SND_Success);
  FramesFromTheTest();
  Ends ends;
  ASSERT_NE(
      SND::SoundEngine::PostEvent(kPlayLendingPlaylist, kEmitter, SndCallback_EndOfEvent, &OnEnd, &ends), 0u);
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  ASSERT_EQ(TopLevelContexts(), 1u);
  ASSERT_EQ(LastPeak(), 0.25f) << "the playlist is not heard";
  ASSERT_NO_FATAL_FAILURE(UnloadWithTestFrames(kSegmentsBank));
  // Well past a few passes of the 60 ms segment.
  for (int i = 0; i < 40; ++i) {
    Frame();
  }
  EXPECT_EQ(LastPeak(), 0.0f);
  EXPECT_EQ(TopLevelContexts(), 0u) << "the playlist runs on without its segments";
  EXPECT_EQ(ends.count.load(), 1) << "the posting's end";
  // With the segments bank loaded again, the playlist's own bank plays it again.
  ASSERT_EQ(SND::SoundEngine::LoadBank(kSegmentsBank, kSndInvalidPoolId), SND_Success);
  Ends again;
  ASSERT_NE(
      SND::SoundEngine::PostEvent(kPlayLendingPlaylist, kEmitter, SndCallback_EndOfEvent, &OnEnd, &again),
      0u);
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  EXPECT_EQ(TopLevelContexts(), 1u);
  EXPECT_EQ(LastPeak(), 0.25f) << "the playlist is not heard again";
  EXPECT_EQ(ends.count.load(), 1) << "the first posting's end, heard again";
  // The second posting ends here, while its counter lives.
  ExpectReturns("the game's music Term", [] { SND::MusicEngine::Term(); });
  EXPECT_EQ(again.count.load(), 1);
}

} // namespace
} // namespace quill::test
