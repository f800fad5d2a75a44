// Music of a bank whose bus comes from another bank, heard end to end: both banks from
// the bank writer loaded by the running bank manager, the segment played by the music
// engine through the upper renderer over the lower engine, the frame run from the test
// thread. The music bank is unloaded while its segment plays, so that the music alone
// still holds its nodes, and everything is stopped: the segment leaves its bus, which
// the other bank keeps, and the stop reaches nothing that is gone.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "BankPlaySupport.h"
#include "platform/system/CriticalSection.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/core/engine/CSndIndex.h"
#include "sound/core/engine/SndFrameGlobals.h"
#include "sound/core/engine/SndPlaybackParams.h"
#include "sound/hierarchy/buses/CSndBus.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "tools/media/WaveMediaWriter.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndBusItems.h"
#include "tools/sound/SndMusicItems.h"

namespace {

namespace qt = quill::tools;
using quill::test::BankDone;
using quill::test::BankPlayTest;

constexpr SndUniqueID kBusBank = 70;
constexpr SndUniqueID kMusicBank = 71;
constexpr SndUniqueID kMasterBus = 700;
constexpr SndUniqueID kMusicBus = 701;
constexpr SndUniqueID kTrack = 710;
constexpr SndUniqueID kSegment = 711;
constexpr SndUniqueID kMedia = 712;
constexpr int16_t kLevel = 8192; // 0.25

// The master bus and a bus for music below it.
std::vector<uint8_t> BusBankImage() {
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kBusBank;
  writer.Header(header);
  qt::SndBusDesc master;
  qt::SndBusDesc music;
  music.parentBusID = kMasterBus;
  writer.Hierarchy({qt::BusItem(kMasterBus, master), qt::BusItem(kMusicBus, music)});
  return writer.Bytes();
}

// A segment on the music bus, 2 s long, over a track whose one clip plays the bank's
// stereo DC medium from `clipAtMs` on.
std::vector<uint8_t> MusicBankImage(double clipAtMs) {
  ::tools::SampleMedia media;
  media.channels = 2;
  media.rate = 48000;
  media.samples.assign(2 * 96000, kLevel);
  qt::SndBankWriter writer;
  qt::SndBankHeaderDesc header;
  header.bankID = kMusicBank;
  writer.Header(header);
  const qt::SndMediaLayout layout = qt::LayOutMedia({{kMedia, ::tools::WritePcmMedia(media), 0}}, 16);
  writer.MediaIndex(layout);
  const size_t data = writer.MediaData(layout);
  qt::SndSourceDesc source;
  source.pluginKey = qt::PluginKey(1, 0, kSndPluginTypeCodec);
  source.sourceID = kMedia;
  source.fileID = kMusicBank;
  source.offset = static_cast<uint32_t>(writer.ChunkOffset(data) + kSndChunkHeaderSize);
  source.size = layout.index[0].size;
  qt::SndMusicTrackDesc track;
  track.sources = {source};
  track.clips = {qt::SndMusicClipDesc{0, kMedia, clipAtMs, 0.0, 0.0, 2000.0 - clipAtMs}};
  qt::SndMusicSegmentDesc segment;
  segment.music.node.outputBusID = kMusicBus;
  segment.music.children = {kTrack};
  segment.durationMs = 2000.0;
  segment.markers = {{1, 0.0}, {2, 2000.0}};
  writer.Hierarchy({qt::MusicTrackItem(kTrack, track), qt::MusicSegmentItem(kSegment, segment)});
  return writer.Bytes();
}

// When everything stops: while the clip is heard, or while the segment runs before it,
// when no voice holds anything and the stop ends the music at once.
struct UnloadCase {
  const char* name;
  double clipAtMs;
  float heardBefore;
};

void PrintTo(const UnloadCase& c, std::ostream* os) {
  *os << c.name;
}

class BankMusicUnload : public BankPlayTest, public ::testing::WithParamInterface<UnloadCase> {
protected:
  void SetUp() override {
    ownMasterBus = false;
    BankPlayTest::SetUp();
    ASSERT_EQ(SND::MusicEngine::Init(nullptr), SND_Success);
  }

  void TearDown() override {
    SND::MusicEngine::Term();
    UnloadListed({kMusicBank, kBusBank});
    BankPlayTest::TearDown();
  }

  static CSndBus* MusicBus() {
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kMusicBus);
    if (found != nullptr) {
      found->Release();
    }
    return dynamic_cast<CSndBus*>(static_cast<CSndParameterNodeBase*>(found));
  }

  void PlaySegment(SndPlayingID playingID) {
    SndPlayingItemParams item;
    item.playingID = playingID;
    ASSERT_EQ(playing.AddItem(item, nullptr, nullptr, 0, kMusicBank), SND_Success);
    CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kSegment);
    auto* const segment = dynamic_cast<CSndParameterNodeBase*>(found);
    ASSERT_NE(segment, nullptr);
    SndPlaybackParams params;
    params.playingID = playingID;
    params.firstPlay = true;
    EXPECT_EQ(segment->Play(params), SND_Success);
    found->Release();
  }

  // As the audio thread runs a stop of everything, under the engine's lock.
  static void StopAll() {
    CSndAction* const action = CSndAction::Create(kSndActionStopAll, 0);
    ASSERT_NE(action, nullptr);
    SndPendingAction record;
    record.pAction = action;
    {
      const plat::CriticalSectionLock lock(g_SndMainLock);
      action->Execute(record);
    }
    action->Release();
  }

  float LastHeard() const {
    const auto blocks = capture.Blocks();
    return blocks.empty() || blocks.back().silence ? 0.0f : blocks.back().samples.back();
  }
};

TEST_P(BankMusicUnload, StoppingEverythingAfterTheMusicBankWentReachesNoSegmentThatIsGone) {
  LoadImage(BusBankImage(), kBusBank);
  LoadImage(MusicBankImage(GetParam().clipAtMs), kMusicBank);
  ASSERT_NE(MusicBus(), nullptr);
  ASSERT_EQ(MusicBus()->GetNumChildren(), 1u) << "the segment joined the other bank's bus";
  PlaySegment(31);
  for (int i = 0; i < 3; ++i) {
    Wake();
  }
  ASSERT_EQ(LastHeard(), GetParam().heardBefore);

  // The bank's objects are let go at once; only the music still holds the segment.
  BankDone done;
  UnloadWithoutAFrame(kMusicBank, done);
  StopAll();
  for (int i = 0; i < 3; ++i) {
    Wake();
  }
  EXPECT_EQ(done.calls.load(), 1);
  EXPECT_EQ(LastHeard(), 0.0f);
  EXPECT_EQ(CSndMusicRenderer::Get()->GetNumTopLevelContexts(), 0u);
  EXPECT_EQ(g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(kSegment), nullptr);
  ASSERT_NE(MusicBus(), nullptr);
  EXPECT_EQ(MusicBus()->GetNumChildren(), 0u) << "the segment that went left its bus";
  StopAll(); // over the bus that stays, once more
}

INSTANTIATE_TEST_SUITE_P(Music, BankMusicUnload,
                         ::testing::Values(UnloadCase{"WhileItsClipIsHeard", 0.0, 0.25f},
                                           UnloadCase{"BeforeItsClipStarts", 1000.0, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
