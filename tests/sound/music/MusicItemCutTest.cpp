// Every music item written whole with every part used, then cut at every byte: the cut
// item is refused and nothing of it stays (not in the index, not as a parent, not
// holding a reference, not in the pool). Counts larger than the item are refused too.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "MusicNodeSupport.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicTrack.h"

namespace quill::test {
namespace {

using namespace quill::tools;

// The ID every trial item is read under. It differs from kTrack and kSegment, so finding it in the
// index always means a node made by the trial bank.
constexpr SndUniqueID kItem = 1300;
constexpr SndUniqueID kTrack = 201;
constexpr SndUniqueID kSegment = 101;
// 268,435,455 elements: even at one byte each they would run far past the end of an item here.
constexpr uint32_t kHuge = 0x0FFFFFFF;

SndNodeBaseDesc FullNode() {
  SndNodeBaseDesc node;
  node.volume = {-3.0f, -1.0f, 1.0f};
  node.pitch = {100.0f, 0.0f, 0.0f};
  node.maxInstances = 4;
  return node;
}

// The child has to be a node that SetUp has read, because the whole item is expected to read and
// to become that node's parent. The second stinger names kSegment, the first names no segment.
SndMusicNodeDesc FullMusic(uint32_t child, uint32_t extraStingers = 0) {
  SndMusicNodeDesc music;
  music.node = FullNode();
  music.children = {child};
  music.meterOverride = 1;
  music.tempo = 90.0f;
  music.gridPeriodMs = 333.0;
  music.gridOffsetMs = 12.5;
  music.stingers = {{1, 0, 2, 500, 1}, {2, kSegment, 0, 0, 0}};
  music.extraStingers = extraStingers;
  return music;
}

// One rule without a transition segment and one with it, so that the cuts fall inside both shapes.
std::vector<SndMusicRuleDesc> FullRules() {
  SndMusicRuleDesc plain;
  plain.sourceID = kSegment;
  plain.sourceFade = {100, 4, 20};
  plain.exitSyncType = 2;
  plain.destinationFade = {50, 3, -10};
  plain.entryType = 1;
  SndMusicRuleDesc withSegment;
  withSegment.hasTransitionSegment = 1;
  withSegment.transitionSegmentID = kSegment;
  withSegment.transitionFadeIn = {10, 4, 0};
  withSegment.transitionFadeOut = {20, 4, 5};
  withSegment.transitionPreEntry = 1;
  return {plain, withSegment};
}

SndMusicSegmentDesc FullSegment() {
  SndMusicSegmentDesc desc;
  desc.music = FullMusic(kTrack);
  desc.durationMs = 4000.0;
  desc.markers = {{1, 100.0}, {2, 1500.0}, {3, 3500.0}};
  return desc;
}

// Clips name their sources by ID, so 501 and 502 must stay the same in both lists. One source is
// media and the other a plug-in with four parameter bytes, which puts cuts inside the parameters
// as well.
SndMusicTrackDesc FullTrack() {
  SndMusicTrackDesc desc;
  SndSourceDesc media;
  media.sourceID = 501;
  media.fileID = 77;
  media.size = 64;
  SndSourceDesc plugin;
  plugin.pluginKey = PluginKey(3, 0, kSndPluginTypeSource);
  plugin.sourceID = 502;
  plugin.params = {1, 2, 3, 4};
  desc.sources = {media, plugin};
  desc.clips = {{0, 501, 0.0, 10.0, 0.0, 1000.0}, {1, 502, 500.0, 0.0, 250.0, 800.0}};
  desc.subTracks = 2;
  desc.node = FullNode();
  desc.loopCount = 2;
  desc.loopMin = 1;
  desc.loopMax = 3;
  desc.trackType = 1;
  desc.lookAheadMs = 50;
  return desc;
}

SndMusicSwitchDesc FullSwitch() {
  SndMusicSwitchDesc desc;
  desc.music = FullMusic(kSegment);
  desc.rules = FullRules();
  desc.groupType = 1;
  desc.groupID = 70;
  desc.defaultSwitch = 2;
  // The second pair names the switch itself, which is not among its children, and the whole item
  // must still read: a pair does not have to point to a child.
  desc.pairs = {{1, kSegment}, {2, kItem}};
  return desc;
}

SndMusicRandomSequenceDesc FullPlaylist() {
  SndMusicRandomSequenceDesc desc;
  desc.music = FullMusic(kSegment);
  desc.rules = FullRules();
  // The tree is written flat, parents ahead of their children, and the third number of an entry is
  // its child count. Item 1 has two children, items 2 and 3, and item 3 has one, item 4: 1 + 2 + 1
  // = 4 entries. Adding an entry means raising its parent's count too.
  desc.playlist = {{0, 1, 2, 0, 0, 50, 0, 1},
                   {kSegment, 2, 0, 0, 2, 50, 0, 1},
                   {0, 3, 1, 3, 1, 20, 1, 0},
                   {kSegment, 4, 0, 0, 1, 70, 0, 1}};
  return desc;
}

struct ItemCase {
  const char* name;
  std::function<SndBankItemDesc()> item;
  SndUniqueID child; // 0: none
};

const ItemCase kWholeItems[] = {
    {"segment", [] { return MusicSegmentItem(kItem, FullSegment()); }, kTrack},
    {"track", [] { return MusicTrackItem(kItem, FullTrack()); }, 0},
    {"switch", [] { return MusicSwitchItem(kItem, FullSwitch()); }, kSegment},
    {"random_sequence", [] { return MusicRandomSequenceItem(kItem, FullPlaylist()); }, kSegment},
};

// Two banks share one index: the base fixture's bank keeps kTrack and kSegment for the whole test,
// while each item under test goes into the trial bank. After a refused read or a release, the two
// kept nodes must look as SetUp left them, which is how a stray parent link or reference shows.
class MusicItemCutTest : public MusicNodeTest {
protected:
  // What items refer to: a track and a segment, kept by the test's own bank.
  void SetUp() override {
    MusicNodeTest::SetUp();
    // The segment gets no children, so kTrack starts without a parent; ExpectNothingLeft relies on
    // that.
    SndMusicSegmentDesc segment;
    segment.durationMs = 1000.0;
    ASSERT_EQ(Read(MusicTrackItem(kTrack, {})), SND_Success);
    ASSERT_EQ(Read(MusicSegmentItem(kSegment, segment)), SND_Success);
    trial.emplace(engine->bankMgr, 78, g_DefaultPoolId);
  }
  void TearDown() override {
    // The trial's nodes may still be parents of the base bank's nodes, so they are detached and
    // released while those nodes and the engine still exist.
    ReleaseTrial();
    trial.reset();
    MusicNodeTest::TearDown();
  }
  SNDRESULT ReadTrial(const SndBankItemDesc& item) {
    const std::vector<uint8_t> bytes = Framed(item);
    // The size passed is that of the body alone, without the header in front of it. A cut item
    // therefore states its shortened size consistently, and the refusal has to come from reading
    // the content.
    return SndMusicItemReaders::ReadItem(bytes.data(), &*trial, static_cast<uint32_t>(item.body.size()));
  }
  void ReleaseTrial() {
    CSndBankObjectList& objects = trial->GetObjects();
    // All links are undone in a pass of their own before anything is released: the children belong
    // to the other bank and live on, so they must not keep a parent that is gone.
    for (uint32_t i = 0; i < objects.Count(); ++i) {
      static_cast<CSndParameterNodeBase*>(objects.Get(i))->RemoveAllChildren();
    }
    objects.ReleaseAll();
  }
  void ExpectNothingLeft(SndUniqueID child, const std::string& where) {
    EXPECT_EQ(Find<CSndParameterNodeBase>(kItem), nullptr) << where;
    EXPECT_EQ(trial->GetObjects().Count(), 0u) << where;
    for (SndUniqueID id : {kTrack, kSegment}) {
      EXPECT_EQ(Find<CSndParameterNodeBase>(id)->GetParentNode(), nullptr) << where;
      // The one reference is that of the bank that read the node in SetUp; a 2 would mean the
      // refused item still holds its child.
      EXPECT_EQ(RefCount(*Find<CSndParameterNodeBase>(id)), 1u) << where;
    }
    static_cast<void>(child);
  }

  std::optional<CSndUsageSlot> trial;
};

class MusicItemCutEveryByteTest : public MusicItemCutTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(MusicItemCutEveryByteTest, EveryCutIsRefusedWithoutALeak) {
  const ItemCase& c = GetParam();
  const SndBankItemDesc whole = c.item();
  ASSERT_EQ(ReadTrial(whole), SND_Success) << "the whole item reads";
  auto* const node = Find<CSndParameterNodeBase>(kItem);
  ASSERT_NE(node, nullptr);
  if (c.child != 0) {
    EXPECT_EQ(Find<CSndParameterNodeBase>(c.child)->GetParentNode(), node);
  }
  ReleaseTrial();
  ExpectNothingLeft(c.child, "whole");
  // Measured after one whole read and release, so that memory a first read takes for good does not
  // count as a leak of the cuts.
  const uint32_t pool = engine->PoolUsed();
  // Sizes run from an empty body to one byte short of the whole. The refusal and pool checks are
  // assertions that stop at the first bad cut, since one leak would make each later pool
  // comparison fail too.
  for (size_t size = 0; size < whole.body.size(); ++size) {
    SndBankItemDesc cut = whole;
    cut.body.resize(size);
    const std::string where = "cut " + std::to_string(size);
    ASSERT_NE(ReadTrial(cut), SND_Success) << where;
    ExpectNothingLeft(c.child, where);
    ASSERT_EQ(engine->PoolUsed(), pool) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Items, MusicItemCutEveryByteTest, ::testing::ValuesIn(kWholeItems),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case starts from an item that reads when whole and falsifies a single count, so the refusal
// can be put down to that count.
const ItemCase kCountCases[] = {
    {"segment_children",
     [] {
       SndMusicSegmentDesc desc = FullSegment();
       desc.music.extraChildren = kHuge;
       return MusicSegmentItem(kItem, desc);
     },
     0},
    {"segment_stingers",
     [] {
       SndMusicSegmentDesc desc = FullSegment();
       desc.music.extraStingers = kHuge;
       return MusicSegmentItem(kItem, desc);
     },
     0},
    {"segment_markers",
     [] {
       SndMusicSegmentDesc desc = FullSegment();
       desc.extraMarkers = kHuge;
       return MusicSegmentItem(kItem, desc);
     },
     0},
    {"track_sources",
     [] {
       SndMusicTrackDesc desc = FullTrack();
       desc.extraSources = kHuge;
       return MusicTrackItem(kItem, desc);
     },
     0},
    {"track_clips",
     [] {
       SndMusicTrackDesc desc = FullTrack();
       desc.extraClips = kHuge;
       return MusicTrackItem(kItem, desc);
     },
     0},
    {"switch_rules",
     [] {
       SndMusicSwitchDesc desc = FullSwitch();
       desc.extraRules = kHuge;
       return MusicSwitchItem(kItem, desc);
     },
     0},
    {"switch_pairs",
     [] {
       SndMusicSwitchDesc desc = FullSwitch();
       desc.extraPairs = kHuge;
       return MusicSwitchItem(kItem, desc);
     },
     0},
    {"playlist_items",
     [] {
       SndMusicRandomSequenceDesc desc = FullPlaylist();
       desc.extraItems = kHuge;
       return MusicRandomSequenceItem(kItem, desc);
     },
     0},
    {"playlist_rules",
     [] {
       SndMusicRandomSequenceDesc desc = FullPlaylist();
       desc.extraRules = 1; // one rule short: the playlist count lands inside it
       // Without this the playlist entries would follow the rules, and their bytes could be taken
       // for the missing rule.
       desc.playlist.clear();
       return MusicRandomSequenceItem(kItem, desc);
     },
     0},
};

class MusicItemCountTest : public MusicItemCutTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(MusicItemCountTest, CountsLargerThanTheItemAreRefused) {
  // No whole item is read first here, so the refused read must itself return everything it took.
  const uint32_t pool = engine->PoolUsed();
  EXPECT_NE(ReadTrial(GetParam().item()), SND_Success);
  ExpectNothingLeft(0, GetParam().name);
  EXPECT_EQ(engine->PoolUsed(), pool);
}

INSTANTIATE_TEST_SUITE_P(Counts, MusicItemCountTest, ::testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicItemCutTest, OtherItemTypesAreNotHandled) {
  SndBankItemDesc item = MusicSegmentItem(kItem, FullSegment());
  // The body is still a valid segment, so the type alone decides the result.
  item.type = SndBankItemType::LayerContainer;
  EXPECT_EQ(ReadTrial(item), SND_NotHandled);
  // Missing data counts as not handled, whereas a missing usage slot, below, is an invalid
  // parameter.
  EXPECT_EQ(SndMusicItemReaders::ReadItem(nullptr, &*trial, 0), SND_NotHandled);
  const std::vector<uint8_t> bytes = Framed(MusicSegmentItem(kItem, FullSegment()));
  // The 5 bytes taken off are the item header: one of type and four of size.
  EXPECT_EQ(SndMusicItemReaders::ReadItem(bytes.data(), nullptr, static_cast<uint32_t>(bytes.size() - 5)),
            SND_InvalidParameter);
  ExpectNothingLeft(0, "");
}

TEST_F(MusicItemCutTest, ASegmentBroughtAgainIsNotReadAgain) {
  SndMusicSegmentDesc other;
  other.durationMs = 9000.0;
  // The read succeeds but keeps the existing node: its duration stays 1000 ms rather than 9000,
  // and the trial bank only adds a reference, which TearDown releases.
  ASSERT_EQ(ReadTrial(MusicSegmentItem(kSegment, other)), SND_Success);
  EXPECT_EQ(Find<CSndMusicSegment>(kSegment)->GetDuration(), Ms(1000));
  EXPECT_EQ(RefCount(*Find<CSndMusicSegment>(kSegment)), 2u); // both banks list it
}

} // namespace
} // namespace quill::test

#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankReader.h"
#include "tools/sound/SndBankWriter.h"

namespace quill::test {
namespace {

// A bank's music items reach the music engine's reader through the bank reader, once
// the reader is the engine's external handler; their nodes are listed in the bank.
TEST_F(MusicItemCutTest, ABanksMusicItemsGoThroughTheExternalHandler) {
  SndBankWriter writer;
  SndBankHeaderDesc header;
  header.bankID = 78;
  writer.Header(header);
  // The segment's child is kTrack from SetUp, not track 202 of this bank, so the link checked at
  // the end crosses from one bank to the other.
  writer.Hierarchy({MusicTrackItem(202, FullTrack()), MusicSegmentItem(kItem, FullSegment())});
  const std::vector<uint8_t> bank = writer.Bytes();
  CSndBankReader reader(256);
  ASSERT_EQ(reader.Init(), SND_Success);
  ASSERT_EQ(reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size())), SND_Success);
  engine->bankMgr.SetExternalBankHandler(&SndMusicItemReaders::ReadItem);
  CSndBankLoader loader;
  const SNDRESULT result =
      loader.ReadBank(reader, SndBankLoadKind::Load, trial->GetObjects(), nullptr, &*trial);
  // The handler is removed and the reader closed before the result is asserted, because a failing
  // assertion leaves the test at once and would skip both.
  engine->bankMgr.SetExternalBankHandler(nullptr);
  reader.CloseFile();
  reader.Term();
  ASSERT_EQ(result, SND_Success);
  EXPECT_EQ(trial->GetObjects().Count(), 2u);
  ASSERT_NE(Find<CSndMusicTrack>(202), nullptr);
  EXPECT_EQ(Find<CSndMusicTrack>(202)->GetNumClips(), 2u);
  ASSERT_NE(Find<CSndMusicSegment>(kItem), nullptr);
  EXPECT_EQ(Find<CSndMusicSegment>(kItem)->GetNumMarkers(), 3u);
  EXPECT_EQ(Find<CSndMusicTrack>(kTrack)->GetParentNode(), Find<CSndMusicSegment>(kItem));
}

} // namespace
} // namespace quill::test
