/*
 * Describes music items as plain structs that a caller fills and passes to one of four functions,
 * each returning a finished bank item. Segments and both containers embed SndMusicNodeDesc for
 * their common start, whereas a track holds its SndNodeBaseDesc directly because its sources and
 * clips are written ahead of it. The containers also share the rule type. IDs, ranges and links
 * between entries are written as given, without checks.
 */
#pragma once
// Body writers of the music items: segments (type 10), tracks (11), music switch
// containers (12) and music random/sequence containers (13). Damage on request: counts
// larger than their data.

#include <cstdint>
#include <vector>

#include "tools/sound/SndBankItems.h"
#include "tools/sound/SndBankWriter.h"
#include "tools/sound/SndNodeBaseWriter.h"

namespace quill::tools {

struct SndMusicStingerDesc {
  uint32_t triggerID = 0;
  uint32_t segmentID = 0;
  uint32_t syncType = 0;
  uint32_t dontRepeatMs = 0;
  uint32_t segmentsLookAhead = 0;
};

// What segments and the two containers start with after the node-base record.
struct SndMusicNodeDesc {
  SndNodeBaseDesc node;
  std::vector<uint32_t> children;
  // Raises the written child count without adding IDs; the other extra fields here do the same for
  // their lists.
  uint32_t extraChildren = 0;
  double gridPeriodMs = 1000.0;
  double gridOffsetMs = 0.0;
  float tempo = 120.0f;
  uint8_t beatsPerBar = 4;
  uint8_t beatValue = 4;
  uint8_t meterOverride = 0;
  std::vector<SndMusicStingerDesc> stingers;
  uint32_t extraStingers = 0;
};

struct SndMusicMarkerDesc {
  uint32_t markerID = 0;
  double positionMs = 0.0;
};

struct SndMusicSegmentDesc {
  SndMusicNodeDesc music;
  double durationMs = 0.0;
  std::vector<SndMusicMarkerDesc> markers;
  uint32_t extraMarkers = 0;
};

// `feedback` has to match whether the bank declares motion data: it adds at least 4 bytes to the
// node-base record, and nothing in the record tells that they are there.
SndBankItemDesc MusicSegmentItem(uint32_t id, const SndMusicSegmentDesc& desc, bool feedback = false);

struct SndMusicClipDesc {
  uint32_t subTrack = 0;
  // Not looked up in the track's sources, so a clip can name a source the track does not list.
  uint32_t sourceID = 0;
  double playAtMs = 0.0;
  double beginTrimMs = 0.0;
  double endTrimMs = 0.0;
  double sourceDurationMs = 0.0;
};

struct SndMusicTrackDesc {
  std::vector<SndSourceDesc> sources;
  uint32_t extraSources = 0;
  std::vector<SndMusicClipDesc> clips;
  // Also counts as clips when deciding on subTracks: 1 here with an empty list writes a count of
  // 1, then subTracks, and no clip.
  uint32_t extraClips = 0;
  uint32_t subTracks = 1; // written only with clips
  SndNodeBaseDesc node;
  uint16_t loopCount = 1;
  uint16_t loopMin = 0;
  uint16_t loopMax = 0;
  uint32_t trackType = 0; // 0 normal, 1 random, 2 sequence
  uint32_t lookAheadMs = 0;
};

SndBankItemDesc MusicTrackItem(uint32_t id, const SndMusicTrackDesc& desc, bool feedback = false);

// Takes 12 bytes wherever it appears; a rule holds four of them.
struct SndMusicFadeDesc {
  int32_t timeMs = 0;
  uint32_t curve = 4;
  int32_t offsetMs = 0;
};

struct SndMusicRuleDesc {
  uint32_t sourceID = 0xFFFFFFFF;
  uint32_t destinationID = 0xFFFFFFFF;
  SndMusicFadeDesc sourceFade;
  uint32_t exitSyncType = 7;
  uint8_t playPostExit = 1;
  SndMusicFadeDesc destinationFade;
  uint32_t destinationWord = 0;
  uint32_t jumpTarget = 0;
  uint16_t entryType = 0;
  uint8_t playPreEntry = 0;
  // Only a flag in the data: the transition fields below are written whatever it says.
  uint8_t hasTransitionSegment = 0;
  uint32_t transitionSegmentID = 0;
  SndMusicFadeDesc transitionFadeIn;
  SndMusicFadeDesc transitionFadeOut;
  uint8_t transitionPreEntry = 0;
  uint8_t transitionPostExit = 0;
};

struct SndMusicSwitchPairDesc {
  uint32_t switchID = 0;
  uint32_t nodeID = 0;
};

struct SndMusicSwitchDesc {
  SndMusicNodeDesc music;
  std::vector<SndMusicRuleDesc> rules;
  uint32_t extraRules = 0;
  uint32_t groupType = 0; // 1 a state group, other a switch group
  uint32_t groupID = 0;
  uint32_t defaultSwitch = 0;
  uint8_t continuePlaying = 1;
  std::vector<SndMusicSwitchPairDesc> pairs;
  uint32_t extraPairs = 0;
};

SndBankItemDesc MusicSwitchItem(uint32_t id, const SndMusicSwitchDesc& desc, bool feedback = false);

// One playlist item; a group's children follow it, depth first.
struct SndMusicPlaylistItemDesc {
  uint32_t segmentID = 0; // 0: a group
  uint32_t playlistItemID = 0;
  // Set by the caller, not worked out from the list. A group of segments A and B is three items in
  // a row: the group with segmentID 0 and numChildren 2, then A, then B.
  uint32_t numChildren = 0;
  uint32_t groupType = 0;
  uint16_t loopCount = 1;
  uint16_t weight = 50;
  uint16_t avoidRepeat = 0;
  uint8_t shuffle = 1;
};

struct SndMusicRandomSequenceDesc {
  SndMusicNodeDesc music;
  std::vector<SndMusicRuleDesc> rules;
  uint32_t extraRules = 0;
  std::vector<SndMusicPlaylistItemDesc> playlist;
  // Added to the count of all items in the flat playlist, not to any group's numChildren.
  uint32_t extraItems = 0;
};

SndBankItemDesc MusicRandomSequenceItem(uint32_t id, const SndMusicRandomSequenceDesc& desc,
                                        bool feedback = false);

} // namespace quill::tools
