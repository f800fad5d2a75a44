// A music track that two banks list, heard end to end: both banks from the bank writer
// loaded by the running bank manager, the segment played by the music engine through
// the upper renderer over the lower engine, the frame run from the test thread. The
// second bank reads the track again; a source the first listed without the place of its
// media takes the second bank's, and a complete one stays as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "../pipeline/lower/BankPlaySupport.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/nodes/CSndMusicTrack.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndMusicItems.h"

namespace {

namespace qt = quill::tools;
using quill::test::BankDone;
using quill::test::BankPlayTest;
using quill::test::DcFile;

constexpr SndUniqueID kFirstBank = 81;
constexpr SndUniqueID kSecondBank = 82;
constexpr SndUniqueID kTrack = 810;
constexpr SndUniqueID kSegment = 811;
constexpr SndUniqueID kSource = 812;
constexpr uint32_t kFrames = 96000; // 2 s

// How a bank lists the track's one source.
enum class Listing { Placeless, Media };

// A bank whose track plays its source over the whole 2 s of the segment: with the place
// of its media, a stereo DC medium of `level` in the bank; without it, a source of no
// type and no medium. The first bank also holds the segment.
std::vector<uint8_t> BankImage(SndUniqueID bankID, Listing listing, int16_t level, bool withSegment) {
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = bankID;
  writer.Header(header);
  qt::SndSourceDesc source;
  source.sourceID = kSource;
  source.fileID = bankID;
  if (listing == Listing::Media) {
    const qt::SndMediaLayout layout = qt::LayOutMedia({{kSource, DcFile(kFrames, level), 0}}, 16);
    writer.MediaIndex(layout);
    const size_t data = writer.MediaData(layout);
    source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
    source.offset = static_cast<uint32_t>(writer.ChunkOffset(data) + kSndChunkHeaderSize);
    source.size = layout.index[0].size;
  } else {
    source.pluginKey = qt::PluginKey(0, 0, kSndPluginTypeNone);
  }
  qt::SndMusicTrackDesc track;
  track.sources = {source};
  track.clips = {qt::SndMusicClipDesc{0, kSource, 0.0, 0.0, 0.0, 2000.0}};
  std::vector<qt::SndBankItemDesc> items = {qt::MusicTrackItem(kTrack, track)};
  if (withSegment) {
    qt::SndMusicSegmentDesc segment;
    segment.music.children = {kTrack};
    segment.durationMs = 2000.0;
    segment.markers = {{1, 0.0}, {2, 2000.0}};
    items.push_back(qt::MusicSegmentItem(kSegment, segment));
  }
  writer.Hierarchy(items);
  return writer.Bytes();
}

struct ListingCase {
  const char* name;
  Listing first;
  Listing second;
  float heard;
};

void PrintTo(const ListingCase& c, std::ostream* os) {
  *os << c.name;
}

class MusicTrackBanks : public BankPlayTest, public ::testing::WithParamInterface<ListingCase> {
protected:
  void SetUp() override {
    BankPlayTest::SetUp();
    ASSERT_EQ(SND::MusicEngine::Init(nullptr), SND_Success);
  }

  void TearDown() override {
    SND::MusicEngine::Term();
    UnloadListed({kSecondBank, kFirstBank});
    BankPlayTest::TearDown();
  }

  void PlaySegment(SndPlayingID playingID) {
    SndPlayingItemParams item;
    item.playingID = playingID;
    ASSERT_EQ(playing.AddItem(item, nullptr, nullptr, 0, kFirstBank), SND_Success);
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kSegment);
    auto* const segment = dynamic_cast<CSndParameterNodeBase*>(found);
    ASSERT_NE(segment, nullptr);
    SndPlaybackParams params;
    params.playingID = playingID;
    params.firstPlay = true;
    EXPECT_EQ(segment->Play(params), SND_Success);
    found->Release();
  }

  float LastHeard() const {
    const auto blocks = capture.Blocks();
    return blocks.empty() || blocks.back().silence ? 0.0f : blocks.back().samples.back();
  }
};

TEST_P(MusicTrackBanks, TheTrackPlaysTheMediaOfTheFirstBankThatPlacesThem) {
  LoadImage(BankImage(kFirstBank, GetParam().first, 8192, true), kFirstBank);
  LoadImage(BankImage(kSecondBank, GetParam().second, 16384, false), kSecondBank);
  CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kTrack);
  auto* const track = dynamic_cast<CSndMusicTrack*>(static_cast<CSndParameterNodeBase*>(found));
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->GetNumSources(), 1u) << "one source, listed by both banks";
  EXPECT_TRUE(track->GetSource(kSource)->IsComplete());
  found->Release();

  PlaySegment(31);
  for (int i = 0; i < 3; ++i) {
    Wake();
  }
  EXPECT_EQ(LastHeard(), GetParam().heard);
}

INSTANTIATE_TEST_SUITE_P(Music, MusicTrackBanks,
                         ::testing::Values(ListingCase{"ListedWithoutItsMediaThenPlaced", Listing::Placeless,
                                                       Listing::Media, 0.5f},
                                           ListingCase{"PlacedThenPlacedAgain", Listing::Media,
                                                       Listing::Media, 0.25f},
                                           ListingCase{"PlacedThenListedWithoutItsMedia", Listing::Media,
                                                       Listing::Placeless, 0.25f}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
