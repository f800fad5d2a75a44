// Music banks whose hierarchy lists each container before its segments and each segment
// before its track, as a bank written by another tool may: every child names its parent
// and links itself when read, so the bank loads, a posted event is heard through the
// running engine, and the unload lets every node go.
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
#include "support/sound/PlayedBank.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndMusicItems.h"

namespace quill::test {
namespace {

namespace qt = quill::tools;

// Also names the bank file: SetUp writes the bank to "41.bnk", and the track's source and the play
// event are both built with this ID.
constexpr SndUniqueID kBank = 41;
constexpr SndUniqueID kMaster = 1;
constexpr SndUniqueID kMedium = 700;
constexpr double kSegmentMs = 600000.0; // longer than any test waits
constexpr SndUniqueID kContainer = 750;
constexpr SndUniqueID kSegment = 751;
constexpr SndUniqueID kTrack = 752;
constexpr SndUniqueID kMissingSegment = 759; // listed, in no bank
constexpr SndUniqueID kPlay = 760;
constexpr SndGameObjectID kEmitter = 5;

// The segment `kSegment` under `parent` (on the master bus when none), then its track:
// each names the node above it.
void AddSegmentThenTrack(std::vector<qt::SndBankItemDesc>& items, const BankMedia& media,
                         SndUniqueID parent) {
  // The push order is the point: the segment goes in while the track it lists as a child has not
  // been read yet. Only a segment without a parent names the bus; under a container, the container
  // names it.
  qt::SndMusicSegmentDesc segment;
  if (parent == 0) {
    segment.music.node.outputBusID = kMaster;
  }
  segment.music.node.parentID = parent;
  segment.music.children = {kTrack};
  segment.durationMs = kSegmentMs;
  // The markers span the whole duration. A segment read without any has an active duration of 0.
  segment.markers = {{1, 0.0}, {2, kSegmentMs}};
  items.push_back(qt::MusicSegmentItem(kSegment, segment));
  qt::SndMusicTrackDesc track;
  track.node.parentID = kSegment;
  track.sources = {media.Source(0, kBank)};
  // The clip refers to its source by ID, so kMedium must match the medium written in
  // ParentFirstBank. Its 2000 ms are that medium's 96000 samples at 48000 Hz; the rest of the
  // ten-minute segment has no clip.
  track.clips = {qt::SndMusicClipDesc{0, kMedium, 0.0, 0.0, 0.0, 2000.0}};
  items.push_back(qt::MusicTrackItem(kTrack, track));
}

std::vector<qt::SndBankItemDesc> SegmentBeforeItsTrack(const BankMedia& media) {
  std::vector<qt::SndBankItemDesc> items;
  AddSegmentThenTrack(items, media, 0);
  return items;
}

std::vector<qt::SndBankItemDesc> SwitchBeforeItsSegment(const BankMedia& media) {
  qt::SndMusicSwitchDesc container;
  container.music.node.outputBusID = kMaster;
  // The second child never turns up, and the bank must load and play all the same.
  container.music.children = {kSegment, kMissingSegment};
  container.rules = {qt::SndMusicRuleDesc{}};
  container.groupID = 0x7500;
  // The test sets no switch, so the default of 1 has to lead to the pair {1, kSegment}; a default
  // of 2 would pick the missing segment.
  container.defaultSwitch = 1;
  container.pairs = {{1, kSegment}, {2, kMissingSegment}};
  std::vector<qt::SndBankItemDesc> items = {qt::MusicSwitchItem(kContainer, container)};
  AddSegmentThenTrack(items, media, kContainer);
  return items;
}

std::vector<qt::SndBankItemDesc> PlaylistBeforeItsSegment(const BankMedia& media) {
  qt::SndMusicRandomSequenceDesc playlist;
  playlist.music.node.outputBusID = kMaster;
  playlist.music.children = {kSegment};
  qt::SndMusicPlaylistItemDesc root;
  root.playlistItemID = 1;
  // The playlist is flat, each group followed by its children, so this count must match the single
  // leaf after the root. A count larger than the items left makes the load fail.
  root.numChildren = 1;
  root.loopCount = 0;
  qt::SndMusicPlaylistItemDesc leaf;
  leaf.segmentID = kSegment;
  leaf.playlistItemID = 2;
  playlist.playlist = {root, leaf};
  std::vector<qt::SndBankItemDesc> items = {qt::MusicRandomSequenceItem(kContainer, playlist)};
  AddSegmentThenTrack(items, media, kContainer);
  return items;
}

struct ParentFirstCase {
  const char* name;
  std::vector<qt::SndBankItemDesc> (*nodes)(const BankMedia& media);
  SndUniqueID played;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is reported by its name
// and not as raw bytes.
void PrintTo(const ParentFirstCase& c, std::ostream* os) {
  *os << c.name;
}

qt::SndBankWriter ParentFirstBank(const ParentFirstCase& c) {
  qt::SndBankWriter writer = BankWithHeader(kBank);
  // The constant sample 8192 is a quarter of 16-bit full scale (8192 / 32768 = 0.25), which is the
  // peak the test expects.
  const BankMedia media =
      WriteBankMedia(writer, {{kMedium, ::tools::WritePcmMedia(DcSamples(2, 48000, 96000, 8192)), 0}});
  std::vector<qt::SndBankItemDesc> items = {qt::BusItem(kMaster, qt::SndBusDesc{})};
  // Moving out of the items is fine, as the returned vector is a temporary that lives until the
  // loop ends.
  for (qt::SndBankItemDesc& item : c.nodes(media)) {
    items.push_back(std::move(item));
  }
  // Takes kPlay + 1 (761) as well, so no other item may use that ID.
  AddPlayEvent(items, kPlay, kPlay + 1, c.played, kBank);
  writer.Hierarchy(items);
  return writer;
}

class MusicParentBeforeChild : public MusicOverFolderFixture,
                               public ::testing::WithParamInterface<ParentFirstCase> {
protected:
  void SetUp() override {
    MusicOverFolderFixture::SetUp();
    // The file must be in the folder before StartMusicWithBank, which loads it from there.
    ASSERT_TRUE(ParentFirstBank(GetParam()).WriteFile(dir / (std::to_string(kBank) + ".bnk")));
    ASSERT_NO_FATAL_FAILURE(StartMusicWithBank(kBank, kEmitter));
    FramesFromTheTest();
  }

  static void OnUnloaded(SndUniqueID, SNDRESULT, SndMemPoolId, void* cookie) {
    static_cast<std::atomic<bool>*>(cookie)->store(true);
  }

  // The bank thread releases the bank's objects and hands the rest to the frames.
  void UnloadWithTestFrames() {
    std::atomic<bool> unloaded{false};
    ASSERT_EQ(SND::SoundEngine::UnloadBank(kBank, &OnUnloaded, &unloaded), SND_Success);
    // Gives up after 20000 rounds of at least 1 ms each, so a stuck unload fails after 20 seconds
    // or more instead of hanging.
    for (int i = 0; i < 20000 && !unloaded.load(); ++i) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(unloaded.load()) << "the unload never finished";
  }

  static uint32_t NodesLoaded() { return g_pIndex->GetTable(SndIndexTable::AudioNodes).GetCount(); }
};

TEST_P(MusicParentBeforeChild, HeardThenUnloadLetsEveryNodeGo) {
  ASSERT_NE(SND::SoundEngine::PostEvent(kPlay, kEmitter), 0u);
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  // An exact comparison works because the signal is constant and 0.25 has an exact float form.
  ASSERT_EQ(LastPeak(), 0.25f) << "the music is not heard";
  // No stop is posted first: the segment lasts ten minutes, so the unload meets music that is
  // still playing and has to end it.
  ASSERT_NO_FATAL_FAILURE(UnloadWithTestFrames());
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  EXPECT_EQ(TopLevelContexts(), 0u);
  EXPECT_EQ(NodesLoaded(), 0u);
}

// The first bank has no container, so its event plays the segment itself.
const ParentFirstCase kParentFirstCases[] = {
    {"SegmentBeforeItsTrack", SegmentBeforeItsTrack, kSegment},
    {"SwitchBeforeItsSegment", SwitchBeforeItsSegment, kContainer},
    {"PlaylistBeforeItsSegment", PlaylistBeforeItsSegment, kContainer},
};

INSTANTIATE_TEST_SUITE_P(Layouts, MusicParentBeforeChild, ::testing::ValuesIn(kParentFirstCases),
                         [](const ::testing::TestParamInfo<ParentFirstCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique.
                           return info.param.name;
                         });

} // namespace
} // namespace quill::test
