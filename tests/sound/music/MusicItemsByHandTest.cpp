// Music items laid out byte by byte in the test, each field with a value of its own, in
// a bank read by the real bank reader with the music engine's item reader: each value
// must land where the nodes keep it, so that a field swapped or shifted in both the
// reader and our bank writer shows. Counts of 0, counts past the item, unknown flag
// bits and items longer than their fields are fed the same way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MusicNodeSupport.h"
#include "sound/core/banks/CSndBankLoader.h"
#include "sound/core/banks/CSndBankReader.h"
#include "sound/core/banks/SndSourceRecord.h"
#include "sound/hierarchy/sources/CSndSource.h"
#include "sound/music/nodes/CSndMusicRandomSequenceContainer.h"
#include "sound/music/nodes/CSndMusicSegment.h"
#include "sound/music/nodes/CSndMusicSwitchContainer.h"
#include "sound/music/nodes/CSndMusicTrack.h"
#include "support/sound/HandBank.h"

namespace quill::test {
namespace {

constexpr SndUniqueID kSegment = 1000;
constexpr SndUniqueID kTrack = 2000;
constexpr SndUniqueID kSwitch = 4000;
constexpr SndUniqueID kPlaylist = 5000;

// ---- item bodies, written field by field ---------------------------------------------

// The music-node block's fields after the node-base record: the children, a meter of
// 3/8 at 120 beats a minute on a grid of 250 ms from 12.5 ms, and two stingers.
void MusicBlock(HandBytes& b, const std::vector<uint32_t>& children, uint8_t meterOverride = 1,
                uint32_t stingers = 2) {
  b.U32(static_cast<uint32_t>(children.size())); // child count
  for (const uint32_t child : children) {
    b.U32(child); // child ID
  }
  b.F64(250.0);        // grid period, ms
  b.F64(12.5);         // grid offset, ms
  b.F32(120.0f);       // tempo, beats a minute
  b.U8(3);             // beats per bar
  b.U8(8);             // beat value
  b.U8(meterOverride); // the meter overrides the parent's
  b.U32(stingers);     // stinger count
  if (stingers >= 1) {
    b.U32(11).U32(0).U32(3).U32(700).U32(
        1); // trigger, segment (none), sync: next beat, don't repeat ms, look-ahead
  }
  if (stingers >= 2) {
    b.U32(21).U32(kSegment).U32(5).U32(250).U32(0);
  }
}

// A segment with the music-node block, a duration of 4000 ms and these markers {ID, ms}.
std::vector<uint8_t> SegmentBody(const std::vector<uint32_t>& children,
                                 const std::vector<std::pair<uint32_t, double>>& markers,
                                 uint32_t extraMarkers = 0) {
  HandBytes b;
  b.U32(kSegment); // item ID
  HandPlainNodeBase(b);
  MusicBlock(b, children);
  b.F64(4000.0);                                               // duration, ms
  b.U32(static_cast<uint32_t>(markers.size()) + extraMarkers); // marker count
  for (const auto& [id, ms] : markers) {
    b.U32(id).F64(ms); // marker ID, position ms
  }
  return b.Data();
}

// A track with nothing of its own but its ID.
std::vector<uint8_t> EmptyTrackBody(SndUniqueID id) {
  HandBytes b;
  b.U32(id); // item ID
  b.U32(0);  // sources
  b.U32(0);  // clips, so no sub-track count
  HandPlainNodeBase(b);
  b.U16(0).U16(0).U16(0); // loop count, loop modifier min and max
  b.U32(0).U32(0);        // track type, look-ahead ms
  return b.Data();
}

// A track of a media source and a plug-in source and a clip of each.
std::vector<uint8_t> TrackBody(uint32_t extraClips = 0, uint8_t mediaFlags = 0x01) {
  HandBytes b;
  b.U32(kTrack); // item ID
  b.U32(2);      // source count
  // A codec source whose media lie in bank 77.
  b.U32(0x00040001); // plug-in ID: a codec
  b.U32(0);          // stream type: in a bank
  b.U32(501);        // source ID
  b.U32(77);         // file ID: the bank
  b.U32(1234);       // offset in that bank
  b.U32(4321);       // size
  b.U8(mediaFlags);  // flags
  // A source plug-in, streamed, so without offset and size.
  b.U32(0x00C80002);     // plug-in ID: a source plug-in
  b.U32(1);              // stream type: a file
  b.U32(502);            // source ID
  b.U32(0x5555);         // file ID
  b.U8(0);               // flags
  b.U32(4);              // parameter block size
  b.F32(-6.0f);          // parameter block
  b.U32(2 + extraClips); // clip count
  b.U32(1).U32(501);     // sub-track, source ID
  b.F64(1000.0);         // play at, ms
  b.F64(250.0);          // begin trim, ms
  b.F64(-500.0);         // end trim, ms
  b.F64(3000.0);         // source duration, ms
  b.U32(0).U32(502);
  b.F64(0.0).F64(-100.0).F64(0.0).F64(800.0);
  b.U32(2); // sub-track count
  HandPlainNodeBase(b);
  b.U16(3);        // loop count
  b.U16(1).U16(5); // loop modifier min, max
  b.U32(2);        // track type: sequence
  b.U32(40);       // look-ahead, ms
  return b.Data();
}

// Two rules: the first from the segment to anything without a transition segment (whose
// fields are there all the same), the second from anything to the segment through it.
void Rules(HandBytes& b, uint32_t extraRules = 0, SndUniqueID transitionSegment = kSegment) {
  b.U32(2 + extraRules);      // rule count
  b.U32(kSegment);            // source ID
  b.U32(0xFFFFFFFF);          // destination ID: any
  b.I32(300).U32(5).I32(20);  // source fade: time ms, curve, offset ms
  b.U32(0x23);                // exit sync type: next beat, and bits past the five kept
  b.U8(0x03);                 // play post-exit, and a bit past the one kept
  b.I32(400).U32(6).I32(-10); // destination fade: time ms, curve, offset ms
  b.U32(0xDEADBEEF);          // destination word, kept as it is
  b.U32(0x1234);              // jump target: a playlist item
  b.U16(0x000A);              // entry type: random marker, and a bit past the three kept
  b.U8(0x02);                 // play pre-entry: bit 0 clear
  b.U8(0);                    // no transition segment
  b.U32(0x7777);              // transition segment ID, unused
  b.I32(1).U32(2).I32(3).I32(4).U32(5).I32(6).U8(1).U8(1); // its fades and flags, unused

  b.U32(0xFFFFFFFF); // source ID: any
  b.U32(kSegment);   // destination ID
  b.I32(0).U32(4).I32(0);
  b.U32(7); // exit sync type: exit cue
  b.U8(0);  // play post-exit: no
  b.I32(0).U32(4).I32(0);
  b.U32(0).U32(0);          // destination word, jump target
  b.U16(0);                 // entry type: entry cue
  b.U8(1);                  // play pre-entry
  b.U8(1);                  // with a transition segment
  b.U32(transitionSegment); // transition segment ID
  b.I32(110).U32(7).I32(5); // fade in: time ms, curve, offset ms
  b.I32(120).U32(8).I32(6); // fade out: time ms, curve, offset ms
  b.U8(0x01);               // transition segment plays its pre-entry
  b.U8(0x01);               // and its post-exit
}

std::vector<uint8_t> SwitchBody(uint32_t extraRules = 0, uint32_t extraPairs = 0) {
  HandBytes b;
  b.U32(kSwitch); // item ID
  HandPlainNodeBase(b);
  MusicBlock(b, {kSegment}, 0, 0);
  Rules(b, extraRules);
  b.U32(1);                  // group type: a state group
  b.U32(0x5150);             // group ID
  b.U32(0x6160);             // default switch
  b.U8(0);                   // continue playing: no
  b.U32(2 + extraPairs);     // pair count
  b.U32(0x71).U32(kSegment); // switch ID, node ID
  b.U32(0x72).U32(0);        // a switch to silence
  return b.Data();
}

// One playlist item: segment (0 for a group), item ID, child count, group type, loop
// count, weight, avoid-repeat count, a byte that means nothing, shuffle.
void PlaylistItem(HandBytes& b, uint32_t segment, uint32_t itemID, uint32_t children, uint32_t groupType,
                  uint16_t loops, uint16_t weight, uint16_t avoid, uint8_t shuffle) {
  b.U32(segment).U32(itemID).U32(children).U32(groupType);
  b.U16(loops).U16(weight).U16(avoid).U8(0xEE).U8(shuffle);
}

std::vector<uint8_t> PlaylistBody(uint32_t extraItems = 0, uint32_t rootChildren = 2) {
  HandBytes b;
  b.U32(kPlaylist); // item ID
  HandPlainNodeBase(b);
  MusicBlock(b, {}, 0, 0);
  Rules(b);
  b.U32(4 + extraItems);                               // playlist item count
  PlaylistItem(b, 0, 1, rootChildren, 3, 4, 60, 2, 0); // the root: random step
  PlaylistItem(b, kSegment, 2, 0, 0, 5, 70, 0, 1);
  PlaylistItem(b, 0, 3, 1, 1, 0, 50, 1, 1); // a sequence-step group
  PlaylistItem(b, kSegment, 4, 0, 0, 1, 50, 0, 1);
  return b.Data();
}

// ---- the bank ------------------------------------------------------------------------

std::vector<uint8_t> BankOf(const std::vector<std::pair<SndBankItemType, std::vector<uint8_t>>>& items) {
  HandBytes bank;
  HandBankHeader(bank, 78);
  HandBytes hierarchy;
  hierarchy.U32(static_cast<uint32_t>(items.size())); // item count
  for (const auto& [type, body] : items) {
    HandItem(hierarchy, type, body);
  }
  HandChunk(bank, kSndTagHierarchy, hierarchy.Data());
  return bank.Data();
}

class MusicItemsByHandTest : public MusicNodeTest {
protected:
  SNDRESULT Load(const std::vector<uint8_t>& bank) {
    CSndBankReader reader(256);
    EXPECT_EQ(reader.Init(), SND_Success);
    EXPECT_EQ(reader.SetMemory(bank.data(), static_cast<uint32_t>(bank.size())), SND_Success);
    engine->bankMgr.SetExternalBankHandler(&SndMusicItemReaders::ReadItem);
    CSndBankLoader loader;
    const SNDRESULT result =
        loader.ReadBank(reader, SndBankLoadKind::Load, slot->GetObjects(), nullptr, &*slot);
    engine->bankMgr.SetExternalBankHandler(nullptr);
    reader.CloseFile();
    reader.Term();
    return result;
  }
};

struct ByHandCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bank;
  std::function<void()> check;
};

void ExpectStinger(const SndMusicStinger& s, uint32_t trigger, SndUniqueID segment, uint32_t sync,
                   uint32_t dontRepeat, uint32_t lookAhead) {
  EXPECT_EQ(s.triggerID, trigger);
  EXPECT_EQ(s.segmentID, segment);
  EXPECT_EQ(s.syncType, sync);
  EXPECT_EQ(s.dontRepeatMs, dontRepeat);
  EXPECT_EQ(s.segmentsLookAhead, lookAhead);
}

template <class T> T& Node(SndUniqueID id) {
  CSndIndexable* const found = g_pIndex->GetTable(SndIndexTable::AudioNodes).GetPtrAndAddRef(id);
  EXPECT_NE(found, nullptr) << id;
  found->Release();
  return dynamic_cast<T&>(*static_cast<CSndParameterNodeBase*>(found));
}

// The rules of Rules() as a container keeps them at 48 kHz.
void ExpectRules(const CSndMusicTransAware& node) {
  ASSERT_EQ(node.GetNumRules(), 2u);
  const SndMusicTransitionRule& a = node.GetRule(0);
  EXPECT_EQ(a.sourceID, kSegment);
  EXPECT_EQ(a.destinationID, kSndMusicAnyID);
  EXPECT_EQ(a.sourceFade.timeMs, 300);
  EXPECT_EQ(a.sourceFade.curve, 5u);
  EXPECT_EQ(a.sourceFade.offset, 20 * 48);
  EXPECT_EQ(a.ExitSyncType(), 3u);
  EXPECT_TRUE(a.PlayPostExit());
  EXPECT_EQ(a.destinationFade.timeMs, 400);
  EXPECT_EQ(a.destinationFade.curve, 6u);
  EXPECT_EQ(a.destinationFade.offset, -10 * 48);
  EXPECT_EQ(a.destinationKept, 0xDEADBEEFu);
  EXPECT_EQ(a.jumpTarget, 0x1234u);
  EXPECT_EQ(a.EntryType(), 2u);
  EXPECT_FALSE(a.PlayPreEntry());
  EXPECT_EQ(a.pTransitionSegment, nullptr);

  const SndMusicTransitionRule& b = node.GetRule(1);
  EXPECT_EQ(b.sourceID, kSndMusicAnyID);
  EXPECT_EQ(b.destinationID, kSegment);
  EXPECT_EQ(b.ExitSyncType(), 7u);
  EXPECT_FALSE(b.PlayPostExit());
  EXPECT_EQ(b.EntryType(), 0u);
  EXPECT_TRUE(b.PlayPreEntry());
  ASSERT_NE(b.pTransitionSegment, nullptr);
  const SndMusicTransitionSegment& t = *b.pTransitionSegment;
  EXPECT_EQ(t.segmentID, kSegment);
  EXPECT_EQ(t.fadeIn.timeMs, 110);
  EXPECT_EQ(t.fadeIn.curve, 7u);
  EXPECT_EQ(t.fadeIn.offset, 5 * 48);
  EXPECT_EQ(t.fadeOut.timeMs, 120);
  EXPECT_EQ(t.fadeOut.curve, 8u);
  EXPECT_EQ(t.fadeOut.offset, 6 * 48);
  EXPECT_EQ(t.flags, SndMusicTransitionSegment::kPlayPreEntry | SndMusicTransitionSegment::kPlayPostExit);
}

std::vector<uint8_t> PlainSegmentBody() {
  HandBytes b;
  b.U32(kSegment);
  HandPlainNodeBase(b);
  MusicBlock(b, {}, 0, 0);
  b.F64(1000.0).U32(0); // duration ms, no markers
  return b.Data();
}

const ByHandCase kCases[] = {
    {"segment",
     [] {
       return BankOf({{SndBankItemType::MusicTrack, EmptyTrackBody(kTrack)},
                      {SndBankItemType::MusicSegment,
                       SegmentBody({kTrack}, {{41, 100.0}, {42, 1500.25}, {43, 3500.0}})}});
     },
     [] {
       const auto& segment = Node<CSndMusicSegment>(kSegment);
       ASSERT_EQ(segment.GetNumChildren(), 1u);
       EXPECT_EQ(segment.GetChildID(0), kTrack);
       EXPECT_EQ(Node<CSndMusicTrack>(kTrack).GetParentNode(), &segment);
       EXPECT_EQ(segment.GetDuration(), 192000);
       ASSERT_EQ(segment.GetNumMarkers(), 3u);
       EXPECT_EQ(segment.GetMarker(0).markerID, 41u);
       EXPECT_EQ(segment.GetMarker(0).position, 4800);
       EXPECT_EQ(segment.GetMarker(1).markerID, 42u);
       EXPECT_EQ(segment.GetMarker(1).position, 72012);
       EXPECT_EQ(segment.GetMarker(2).markerID, 43u);
       EXPECT_EQ(segment.GetMarker(2).position, 168000);
       EXPECT_TRUE(segment.MeterOverridesParent());
       const SndMeterInfo meter = segment.GetMeterInfo();
       EXPECT_EQ(meter.beatDuration, 12000); // an eighth at 120 a minute
       EXPECT_EQ(meter.barDuration, 36000);
       EXPECT_EQ(meter.gridPeriod, 12000);
       EXPECT_EQ(meter.gridOffset, 600);
       ASSERT_EQ(segment.GetNumStingers(), 2u);
       ExpectStinger(segment.GetOwnStingers()[0], 11, 0, 3, 700, 1);
       ExpectStinger(segment.GetOwnStingers()[1], 21, kSegment, 5, 250, 0);
     }},
    {"segment_without_markers",
     [] {
       return BankOf({{SndBankItemType::MusicSegment, SegmentBody({}, {})}});
     },
     [] {
       const auto& segment = Node<CSndMusicSegment>(kSegment);
       EXPECT_EQ(segment.GetNumChildren(), 0u);
       EXPECT_EQ(segment.GetDuration(), 192000);
       ASSERT_EQ(segment.GetNumMarkers(), 2u);
       EXPECT_EQ(segment.GetMarker(0).position, 0);
       EXPECT_EQ(segment.GetMarker(1).position, 0);
       EXPECT_EQ(segment.ActiveDuration(), 0);
     }},
    {"track",
     [] {
       return BankOf({{SndBankItemType::MusicTrack, TrackBody()}});
     },
     [] {
       const auto& track = Node<CSndMusicTrack>(kTrack);
       ASSERT_EQ(track.GetNumSources(), 2u);
       const CSndSource* const media = track.GetSource(501);
       ASSERT_NE(media, nullptr);
       EXPECT_EQ(media->GetCodecID(), 0x00040001u);
       EXPECT_EQ(media->GetFileID(), 77u);
       EXPECT_EQ(media->GetOffset(), 1234u);
       EXPECT_EQ(media->GetSize(), 4321u);
       EXPECT_EQ(media->GetFlags() & (kSndSourceLanguageSpecific | kSndSourceCodec | kSndSourceInMemory),
                 kSndSourceLanguageSpecific | kSndSourceCodec | kSndSourceInMemory);
       const CSndSource* const plugin = track.GetSource(502);
       ASSERT_NE(plugin, nullptr);
       EXPECT_EQ(plugin->GetLocation(), kSndSourceLocationPlugin);
       ASSERT_EQ(track.GetNumClips(), 2u);
       const SndTrackSrcInfo& first = track.GetClip(0);
       EXPECT_EQ(first.subTrack, 1u);
       EXPECT_EQ(first.sourceID, 501u);
       EXPECT_EQ(first.start, 60000);           // play at + begin trim
       EXPECT_EQ(first.playableLength, 108000); // end trim + duration - begin trim
       EXPECT_EQ(first.sourceDuration, 144000);
       EXPECT_EQ(first.sourceOffset, 12000);
       const SndTrackSrcInfo& second = track.GetClip(1);
       EXPECT_EQ(second.subTrack, 0u);
       EXPECT_EQ(second.sourceID, 502u);
       EXPECT_EQ(second.start, -4800);
       EXPECT_EQ(second.playableLength, 43200);
       EXPECT_EQ(second.sourceDuration, 38400);
       EXPECT_EQ(second.sourceOffset, 33600); // a trim before the source wraps into it
       EXPECT_EQ(track.GetNumSubTracks(), 2u);
       EXPECT_EQ(track.GetBaseLoopCount(), 3);
       ASSERT_NE(track.GetRanges(), nullptr);
       EXPECT_EQ(track.GetRanges()->loopMin, 1u);
       EXPECT_EQ(track.GetRanges()->loopMax, 5u);
       EXPECT_EQ(track.GetTrackType(), CSndMusicTrack::Type::Sequence);
       EXPECT_EQ(track.GetLookAhead(), 1920);
     }},
    {"track_without_clips",
     [] {
       HandBytes b;
       b.U32(kTrack).U32(0).U32(0); // ID, no sources, no clips, so no sub-track count
       HandPlainNodeBase(b);
       b.U16(6).U16(2).U16(9).U32(1).U32(10); // loops, loop range, random, look-ahead ms
       return BankOf({{SndBankItemType::MusicTrack, b.Data()}});
     },
     [] {
       const auto& track = Node<CSndMusicTrack>(kTrack);
       EXPECT_EQ(track.GetNumClips(), 0u);
       EXPECT_EQ(track.GetNumSubTracks(), 0u);
       EXPECT_EQ(track.GetBaseLoopCount(), 6);
       ASSERT_NE(track.GetRanges(), nullptr);
       EXPECT_EQ(track.GetRanges()->loopMin, 2u);
       EXPECT_EQ(track.GetRanges()->loopMax, 9u);
       EXPECT_EQ(track.GetTrackType(), CSndMusicTrack::Type::Random);
       EXPECT_EQ(track.GetLookAhead(), 480);
     }},
    {"track_source_flags_with_unknown_bits",
     [] {
       return BankOf({{SndBankItemType::MusicTrack, TrackBody(0, 0xFE)}});
     },
     [] {
       const CSndSource* const media = Node<CSndMusicTrack>(kTrack).GetSource(501);
       ASSERT_NE(media, nullptr);
       EXPECT_EQ(media->GetFlags() & kSndSourceLanguageSpecific, 0u);
       EXPECT_EQ(media->GetFlags() & kSndSourceCarriedBit, kSndSourceCarriedBit);
       EXPECT_EQ(media->GetSize(), 4321u);
       EXPECT_EQ(Node<CSndMusicTrack>(kTrack).GetNumClips(), 2u);
     }},
    {"switch_container",
     [] {
       return BankOf({{SndBankItemType::MusicSegment, PlainSegmentBody()},
                      {SndBankItemType::MusicSwitchContainer, SwitchBody()}});
     },
     [] {
       const auto& node = Node<CSndMusicSwitchContainer>(kSwitch);
       EXPECT_EQ(Node<CSndMusicSegment>(kSegment).GetParentNode(), &node);
       EXPECT_FALSE(node.MeterOverridesParent());
       EXPECT_EQ(node.GetNumStingers(), 0u);
       ExpectRules(node);
       EXPECT_EQ(node.GetGroupType(), CSndMusicSwitchContainer::kStateGroup);
       EXPECT_EQ(node.GetGroupID(), 0x5150u);
       EXPECT_EQ(node.GetDefaultSwitch(), 0x6160u);
       EXPECT_FALSE(node.GetContinuePlaying());
       ASSERT_EQ(node.GetNumPairs(), 2u);
       CSndParameterNodeBase* const played = node.GetSwitchNode(0x71);
       EXPECT_EQ(played, &Node<CSndMusicSegment>(kSegment));
       if (played != nullptr) {
         played->Release();
       }
       EXPECT_EQ(node.GetSwitchNode(0x72), nullptr); // silence
     }},
    {"random_sequence_container",
     [] {
       return BankOf({{SndBankItemType::MusicSegment, PlainSegmentBody()},
                      {SndBankItemType::MusicRandomSequenceContainer, PlaylistBody()}});
     },
     [] {
       const auto& node = Node<CSndMusicRandomSequenceContainer>(kPlaylist);
       ExpectRules(node);
       const CSndRSSub& root = node.GetPlaylistRoot();
       EXPECT_EQ(root.playlistItemID, 1u);
       EXPECT_EQ(root.groupType, CSndRSSub::GroupType::RandomStep);
       EXPECT_EQ(root.loopCount, 4u);
       EXPECT_EQ(root.weight, 60u);
       EXPECT_EQ(root.avoidRepeat, 2u);
       EXPECT_FALSE(root.shuffle);
       EXPECT_TRUE(root.weighted);
       EXPECT_TRUE(root.hasSegment);
       ASSERT_EQ(root.GetNumChildren(), 2u);
       ASSERT_TRUE(root.GetChild(0)->IsSegment());
       const auto& leaf = static_cast<const CSndRSSegment&>(*root.GetChild(0));
       EXPECT_EQ(leaf.segmentID, kSegment);
       EXPECT_EQ(leaf.playlistItemID, 2u);
       EXPECT_EQ(leaf.loopCount, 5u);
       EXPECT_EQ(leaf.weight, 70u);
       ASSERT_FALSE(root.GetChild(1)->IsSegment());
       const auto& group = static_cast<const CSndRSSub&>(*root.GetChild(1));
       EXPECT_EQ(group.playlistItemID, 3u);
       EXPECT_EQ(group.groupType, CSndRSSub::GroupType::SequenceStep);
       EXPECT_EQ(group.loopCount, 0u);
       EXPECT_EQ(group.avoidRepeat, 1u);
       EXPECT_TRUE(group.shuffle);
       EXPECT_FALSE(group.weighted);
       ASSERT_EQ(group.GetNumChildren(), 1u);
       EXPECT_EQ(static_cast<const CSndRSSegment&>(*group.GetChild(0)).playlistItemID, 4u);
     }},
    {"rule_naming_a_segment_not_there",
     [] {
       HandBytes b;
       b.U32(kSwitch);
       HandPlainNodeBase(b);
       MusicBlock(b, {}, 0, 0);
       Rules(b, 0, 0x0BADu);
       b.U32(0).U32(0x5150).U32(0).U8(1).U32(0); // a switch group, no pairs
       return BankOf({{SndBankItemType::MusicSwitchContainer, b.Data()}});
     },
     [] {
       auto& node = Node<CSndMusicSwitchContainer>(kSwitch);
       ASSERT_EQ(node.GetNumRules(), 2u);
       ASSERT_NE(node.GetRule(1).pTransitionSegment, nullptr);
       EXPECT_EQ(node.GetRule(1).pTransitionSegment->segmentID, 0x0BADu);
       EXPECT_TRUE(node.GetContinuePlaying());
       // Its preparation cannot take the segment, and says so; nothing stays prepared.
       EXPECT_NE(node.PrepareData(), SND_Success);
     }},
};

class MusicItemByHandTest : public MusicItemsByHandTest, public ::testing::WithParamInterface<ByHandCase> {};

TEST_P(MusicItemByHandTest, EachFieldLandsWhereTheNodeKeepsIt) {
  ASSERT_EQ(Load(GetParam().bank()), SND_Success);
  GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Items, MusicItemByHandTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Items the bank reader must refuse, counts running past what the item holds among
// them, with nothing of the item kept.
struct RefusedCase {
  const char* name;
  std::function<std::vector<uint8_t>()> bank;
};

const RefusedCase kRefused[] = {
    {"segment_markers_past_the_item",
     [] {
       return BankOf({{SndBankItemType::MusicSegment, SegmentBody({}, {{1, 0.0}}, 1)}});
     }},
    {"track_clips_past_the_item",
     [] {
       return BankOf({{SndBankItemType::MusicTrack, TrackBody(1)}});
     }},
    {"switch_rules_past_the_item",
     [] {
       return BankOf({{SndBankItemType::MusicSwitchContainer, SwitchBody(1)}});
     }},
    {"switch_pairs_past_the_item",
     [] {
       return BankOf({{SndBankItemType::MusicSwitchContainer, SwitchBody(0, 1)}});
     }},
    {"playlist_items_past_the_item",
     [] {
       return BankOf({{SndBankItemType::MusicRandomSequenceContainer, PlaylistBody(1)}});
     }},
    {"playlist_group_with_more_children_than_items",
     [] {
       return BankOf({{SndBankItemType::MusicRandomSequenceContainer, PlaylistBody(0, 3)}});
     }},
    {"item_past_the_chunk",
     [] {
       std::vector<uint8_t> bank = BankOf({{SndBankItemType::MusicTrack, EmptyTrackBody(kTrack)}});
       bank.resize(bank.size() - 1);
       return bank;
     }},
};

class MusicItemRefusedByHandTest : public MusicItemsByHandTest,
                                   public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(MusicItemRefusedByHandTest, TheLoadFailsAndKeepsNothingOfTheItem) {
  EXPECT_NE(Load(GetParam().bank()), SND_Success);
  EXPECT_EQ(slot->GetObjects().Count(), 0u);
  EXPECT_EQ(engine->IndexCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Items, MusicItemRefusedByHandTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// An item whose body holds more than its fields is read by its fields, and the item
// after it is read from where its own header lies.
TEST_F(MusicItemsByHandTest, BytesPastAnItemsFieldsAreLeftOut) {
  std::vector<uint8_t> track = EmptyTrackBody(kTrack);
  for (uint8_t i = 0; i < 9; ++i) {
    track.push_back(0xA0 + i);
  }
  ASSERT_EQ(
      Load(BankOf({{SndBankItemType::MusicTrack, track},
                   {SndBankItemType::MusicSegment, SegmentBody({kTrack}, {{41, 100.0}, {43, 3500.0}})}})),
      SND_Success);
  EXPECT_EQ(Node<CSndMusicTrack>(kTrack).GetParentNode(), &Node<CSndMusicSegment>(kSegment));
  EXPECT_EQ(Node<CSndMusicSegment>(kSegment).GetMarker(1).position, 168000);
  EXPECT_EQ(slot->GetObjects().Count(), 2u);
}

} // namespace
} // namespace quill::test
