// Seeds of fuzz_music_items: segments with and without markers, meters and stingers;
// tracks with media and plug-in sources, clips trimmed and wrapped, random and sequence
// sub-tracks; music switch containers on switch and state groups with rules, transition
// segments and pairs naming themselves; random/sequence containers with nested, empty
// and weighted groups; stingers naming their own node; and counts larger than their data.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "MusicItemsFuzzInput.h"
#include "fuzz/support/SeedSet.h"
#include "tools/sound/SndMusicItems.h"

namespace {

using namespace quill::tools;
using quill::fuzz::kMusicFuzzItem;

// The meter argument switches only the override and the stingers. Tempo, beats and grid are set
// either way, so an item without the override still carries values that differ from the defaults.
SndMusicNodeDesc Music(std::vector<uint32_t> children, bool meter) {
  SndMusicNodeDesc music;
  music.children = std::move(children);
  music.meterOverride = meter ? 1 : 0;
  music.tempo = 100.0f;
  music.beatsPerBar = 3;
  music.gridPeriodMs = 200.0;
  music.gridOffsetMs = 50.0;
  if (meter) {
    // The first stinger names segment 101, which the run holds; the second names segment 0.
    music.stingers = {{1, 101, 3, 1000, 1}, {2, 0, 0, 0, 0}};
  }
  return music;
}

// The first rule joins the run's two segments, from 101 to 102. The second leaves source and
// destination at their defaults and goes through 102 as a transition segment.
std::vector<SndMusicRuleDesc> Rules() {
  SndMusicRuleDesc first;
  first.sourceID = 101;
  first.destinationID = 102;
  first.sourceFade = {200, 4, 100};
  first.exitSyncType = 2;
  first.entryType = 2;
  SndMusicRuleDesc second;
  second.hasTransitionSegment = 1;
  second.transitionSegmentID = 102;
  second.transitionFadeIn = {100, 4, 0};
  second.transitionPostExit = 1;
  return {first, second};
}

} // namespace

void quill::fuzz::WriteSeeds(SeedSet& seeds) {
  seeds.ReadWith([](std::span<const uint8_t> input) {
    static MusicFuzzRun run;
    // The result is kept before ReleaseAll, so a seed is judged by its read alone. The release
    // follows refused items too, because the static run serves every seed.
    const SNDRESULT result = input.empty() ? SND_Fail : run.Read(input[0], input.subspan(1));
    run.ReleaseAll();
    return result == SND_Success;
  });
  const auto add = [&](const std::string& name, const SndBankItemDesc& item) {
    // Types 10 to 13 become shape bytes 0 to 3, which MusicFuzzType turns back: a switch container
    // of type 12 is written as 2 and read as 12.
    const uint8_t frame[1] = {static_cast<uint8_t>(static_cast<uint8_t>(item.type) - 10)};
    seeds.Add(name, frame, item.body);
  };
  // AddRefused is given one run of bytes, so the shape byte is put in front of the body by hand,
  // in the same layout that add produces.
  const auto refused = [&](const std::string& name, const SndBankItemDesc& item) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(static_cast<uint8_t>(item.type) - 10)};
    bytes.insert(bytes.end(), item.body.begin(), item.body.end());
    seeds.AddRefused(name, std::move(bytes));
  };

  SndMusicSegmentDesc segment;
  segment.music = Music({201, 202}, true);
  segment.durationMs = 4000.0;
  segment.markers = {{1, 250.0}, {2, 1000.0}, {3, 2000.0}, {4, 3500.0}};
  add("segment", MusicSegmentItem(kMusicFuzzItem, segment));
  SndMusicSegmentDesc bare;
  bare.durationMs = 500.0;
  add("segment_without_markers", MusicSegmentItem(kMusicFuzzItem, bare));
  bare.markers = {{1, 100.0}};
  add("segment_one_marker", MusicSegmentItem(kMusicFuzzItem, bare));
  // The first stinger names the segment being read, 900. The second names 103, an ID the run
  // creates no node for.
  bare.music.stingers = {{1, kMusicFuzzItem, 0, 0, 0}, {2, 103, 0, 0, 0}};
  add("segment_whose_stinger_names_it", MusicSegmentItem(kMusicFuzzItem, bare));
  // The segment was added above without this marker, so the marker alone is the reason for the
  // refusal: 1e300 ms fits no 32-bit position.
  segment.markers.push_back({5, 1e300});
  refused("segment_marker_past_32_bits", MusicSegmentItem(kMusicFuzzItem, segment));

  SndMusicTrackDesc track;
  SndSourceDesc media;
  media.sourceID = 501;
  media.size = 64;
  SndSourceDesc plugin;
  plugin.pluginKey = PluginKey(3, 0, kSndPluginTypeSource);
  plugin.sourceID = 502;
  plugin.params = {1, 2};
  track.sources = {media, plugin};
  // Every clip names 501 or 502, the two sources listed above, and 501 serves three of the four.
  track.clips = {{0, 501, 0.0, -30.0, 0.0, 1000.0},
                 {1, 502, 10.0, 2500.0, 3000.0, 1000.0},
                 {1, 501, 0.0, 0.3, 10.0, 0.01},
                 {0, 501, 0.0, 500.0, -600.0, 1000.0}};
  track.subTracks = 2;
  track.trackType = 2;
  track.lookAheadMs = 100;
  add("track", MusicTrackItem(kMusicFuzzItem, track));
  track.trackType = 1;
  // The sources and both sub-tracks stay, so this track has sub-tracks with nothing to play.
  track.clips.clear();
  add("track_without_clips", MusicTrackItem(kMusicFuzzItem, track));

  SndMusicSwitchDesc container;
  container.music = Music({101, 102}, true);
  container.rules = Rules();
  container.groupID = 70;
  container.defaultSwitch = 2;
  // The third pair maps a switch to the container itself. The seed is still added as one that
  // reads; the target then checks that no switch node is the container or a node above it.
  container.pairs = {{1, 101}, {2, 102}, {3, kMusicFuzzItem}};
  add("switch", MusicSwitchItem(kMusicFuzzItem, container));
  container.groupType = 1;
  container.rules.clear();
  container.continuePlaying = 0;
  add("switch_on_a_state_group_without_rules", MusicSwitchItem(kMusicFuzzItem, container));
  // The three real pairs stay in the body while the count claims 0x10000 more.
  container.extraPairs = 0x10000;
  refused("switch_pairs_past_the_item", MusicSwitchItem(kMusicFuzzItem, container));

  SndMusicRandomSequenceDesc playlist;
  playlist.music = Music({101, 102}, false);
  playlist.rules = Rules();
  // The third number of an entry is its child count. The counts 3 and 2 add up to five children,
  // which with the root make the six entries; the last entry is a group without children.
  playlist.playlist = {{0, 1, 3, 0, 0, 50, 0, 1},   {101, 2, 0, 0, 2, 50, 0, 1}, {0, 3, 2, 2, 1, 30, 1, 0},
                       {101, 4, 0, 0, 0, 10, 0, 1}, {102, 5, 0, 0, 1, 50, 0, 1}, {0, 6, 0, 3, 1, 50, 0, 1}};
  add("random_sequence", MusicRandomSequenceItem(kMusicFuzzItem, playlist));
  playlist.playlist = {};
  add("random_sequence_empty", MusicRandomSequenceItem(kMusicFuzzItem, playlist));
  // The root claims four children but only one entry follows it.
  playlist.playlist = {{0, 1, 4, 0}, {101, 2, 0, 0}};
  refused("random_sequence_group_too_large", MusicRandomSequenceItem(kMusicFuzzItem, playlist));
}
