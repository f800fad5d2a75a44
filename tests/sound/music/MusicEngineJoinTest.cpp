// The music engine joined to the music nodes: while it runs, the nodes reach the music
// renderer through their host and a bank's music items reach the nodes' reader through
// the bank manager; once it is down neither is left.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "MusicNodeSupport.h"
#include "sound/core/audio/SndPendingAction.h"
#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankMgr.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/core/engine/CSndAction.h"
#include "sound/music/MusicEngine.h"
#include "sound/music/engine/CSndMusicRenderer.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicTrack.h"
#include "sound/music/nodes/ISndMusicNodeHost.h"
#include "tools/sound/SndActionItems.h"
#include "tools/sound/SndBankWriter.h"

namespace quill::test {
namespace {

using tools::MusicSegmentItem;
using tools::MusicTrackItem;
using tools::SndBankHeaderDesc;
using tools::SndBankWriter;
using tools::SndMusicClipDesc;
using tools::SndMusicSegmentDesc;
using tools::SndMusicTrackDesc;
using tools::SndSourceDesc;

constexpr SndUniqueID kTrack = 4100;
constexpr SndUniqueID kSegment = 4101;
constexpr SndUniqueID kSwitch = 4102;

class MusicEngineJoinTest : public MusicNodeTest {
protected:
  void TearDown() override {
    SND::MusicEngine::Term();
    MusicNodeTest::TearDown();
  }

  static std::vector<uint8_t> MusicBank(bool withSwitch = false) {
    SndMusicTrackDesc track;
    SndSourceDesc source;
    source.sourceID = 11;
    source.fileID = 11;
    track.sources = {source};
    track.clips = {SndMusicClipDesc{0, 11, 0.0, 0.0, 0.0, 500.0}};
    track.lookAheadMs = 100;
    SndMusicSegmentDesc segment;
    segment.music.children = {kTrack};
    segment.durationMs = 500.0;
    segment.markers = {{1, 0.0}, {2, 400.0}};
    SndBankWriter writer;
    SndBankHeaderDesc header;
    header.bankID = 79;
    writer.Header(header);
    std::vector<tools::SndBankItemDesc> items = {MusicTrackItem(kTrack, track),
                                                 MusicSegmentItem(kSegment, segment)};
    if (withSwitch) {
      tools::SndMusicSwitchDesc container;
      container.music.children = {kSegment};
      container.groupID = 0x4200;
      container.defaultSwitch = 1;
      container.pairs = {{1, kSegment}};
      items.push_back(tools::MusicSwitchItem(kSwitch, container));
    }
    writer.Hierarchy(items);
    return writer.Bytes();
  }

  // The bank read as the bank thread reads it, with whatever handler the engine has.
  SNDRESULT Load(const std::vector<uint8_t>& bank) {
    CSndBankReader reader(256);
    EXPECT_EQ(reader.Init(), SND_Success);
    EXPECT_EQ(reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size())), SND_Success);
    CSndBankLoader loader;
    const SNDRESULT result =
        loader.ReadBank(reader, SndBankLoadKind::Load, slot->GetObjects(), nullptr, &*slot);
    reader.CloseFile();
    reader.Term();
    return result;
  }
};

TEST_F(MusicEngineJoinTest, WhileTheEngineRunsBankMusicItemsBecomeMusicNodes) {
  ASSERT_EQ(SND::MusicEngine::Init(nullptr), SND_Success);
  ASSERT_NE(CSndMusicRenderer::Get(), nullptr);
  EXPECT_EQ(g_pMusicNodeHost, static_cast<ISndMusicNodeHost*>(CSndMusicRenderer::Get()));
  ASSERT_EQ(Load(MusicBank()), SND_Success);
  CSndMusicTrack* const track = Find<CSndMusicTrack>(kTrack);
  CSndMusicSegment* const segment = Find<CSndMusicSegment>(kSegment);
  ASSERT_NE(track, nullptr);
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(track->GetParentNode(), segment);
  EXPECT_EQ(segment->ExitCuePos(), Ms(400));
  EXPECT_EQ(track->GetLookAhead(), Ms(100)); // the engine's ratio of 1
  EXPECT_FALSE(g_pMusicNodeHost->PlaysAtTopLevel(*segment, nullptr));

  SND::MusicEngine::Term();
  EXPECT_EQ(g_pMusicNodeHost, nullptr);
  ReleaseAll();
  // Without the engine nobody reads music items: the bank reader skips them.
  ASSERT_EQ(Load(MusicBank()), SND_Success);
  EXPECT_EQ(Find<CSndMusicSegment>(kSegment), nullptr);
}

TEST_F(MusicEngineJoinTest, TheHostTakesTheNodesFadesToTheRenderer) {
  ASSERT_EQ(SND::MusicEngine::Init(nullptr), SND_Success);
  ASSERT_EQ(Load(MusicBank()), SND_Success);
  CSndMusicSegment* const segment = Find<CSndMusicSegment>(kSegment);
  ASSERT_NE(segment, nullptr);
  // Nothing plays it: every operation succeeds over no context.
  ISndMusicNodeHost& host = *g_pMusicNodeHost;
  EXPECT_EQ(host.Stop(*segment, nullptr, 0xFFFFFFFFu, 4, 0), SND_Success);
  EXPECT_EQ(host.Pause(*segment, nullptr, 100, 4), SND_Success);
  EXPECT_EQ(host.Resume(*segment, nullptr, 100, 4, true), SND_Success);
  EXPECT_FLOAT_EQ(host.GetLookAheadRatio(), 1.0f);
}

// An action on one music node answers what the node answered: only a segment seeks, so
// a seek aimed at a music container is refused, while its stop, like any action on a
// segment that nothing plays, succeeds over no context.
struct MusicActionCase {
  const char* name;
  uint32_t type;
  SndUniqueID target;
  std::vector<uint8_t> params;
  SNDRESULT expected;
};

void PrintTo(const MusicActionCase& c, std::ostream* os) {
  *os << c.name;
}

class MusicActionResultTest : public MusicEngineJoinTest,
                              public ::testing::WithParamInterface<MusicActionCase> {};

TEST_P(MusicActionResultTest, TheActionAnswersWhatTheNodeAnswered) {
  const MusicActionCase& c = GetParam();
  ASSERT_EQ(SND::MusicEngine::Init(nullptr), SND_Success);
  ASSERT_EQ(Load(MusicBank(true)), SND_Success);
  ASSERT_NE(Find<CSndMusicNode>(c.target), nullptr);
  const tools::SndBankItemDesc item =
      tools::ActionRecordItem(4300, c.type, tools::SndActionDesc{c.target, 0, 0, 0, c.params});
  CSndAction* const action = CSndAction::Create(c.type, 4300);
  ASSERT_NE(action, nullptr);
  ASSERT_EQ(action->ReadFromBank(item.body.data(), static_cast<uint32_t>(item.body.size())), SND_Success);
  SndPendingAction record;
  record.pAction = action;
  EXPECT_EQ(action->Execute(record), c.expected);
  action->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Actions, MusicActionResultTest,
    ::testing::Values(MusicActionCase{"SeekByTimeOnASegment", 0xB0010, kSegment,
                                      tools::SeekActionParams(false, 100.0f, 0.0f, 0.0f, false), SND_Success},
                      MusicActionCase{"SeekByTimeOnASwitchContainer", 0xB0010, kSwitch,
                                      tools::SeekActionParams(false, 100.0f, 0.0f, 0.0f, false), SND_Fail},
                      MusicActionCase{"SeekByPercentageOnASwitchContainer", 0xB0010, kSwitch,
                                      tools::SeekActionParams(true, 50.0f, 0.0f, 0.0f, true), SND_Fail},
                      MusicActionCase{"StopOfASwitchContainer", 0x1010, kSwitch,
                                      tools::ActiveActionParams({}), SND_Success}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quill::test
