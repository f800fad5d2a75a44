#pragma once
// The records interactive music is timed by: the meter, markers, stingers, the clips of
// a track and the transition rules between two pieces of music. Times are samples of the
// output rate unless a field says milliseconds.

#include <cstdint>

#include "sound/core/SndTypes.h"

inline constexpr uint32_t kSndMusicAnyID = 0xFFFFFFFF;

// Categories of the music nodes (GetCategory).
inline constexpr uint32_t kSndMusicTrackCategory = 6;
inline constexpr uint32_t kSndMusicSegmentCategory = 7;
inline constexpr uint32_t kSndMusicRandomSequenceCategory = 8;
inline constexpr uint32_t kSndMusicSwitchCategory = 9;

struct SndMeterInfo {
  int32_t beatDuration = 0;
  int32_t barDuration = 0;
  int32_t gridPeriod = 0;
  int32_t gridOffset = 0;
};

struct SndMusicStinger {
  uint32_t triggerID = 0;
  SndUniqueID segmentID = 0; // 0: the stinger plays nothing, only its timing counts
  uint32_t syncType = 0;     // an exit sync type
  uint32_t dontRepeatMs = 0;
  uint32_t segmentsLookAhead = 0; // 0 or 1
};

struct SndMusicMarker {
  uint32_t markerID = 0;
  int32_t position = 0; // from the start of the segment
};

// One clip of a track: a stretch of one source placed in the segment.
struct SndTrackSrcInfo {
  uint32_t subTrack = 0;
  SndUniqueID sourceID = 0;
  int32_t start = 0;          // in the segment
  int32_t playableLength = 0; // above 0
  int32_t sourceDuration = 0; // above 0
  int32_t sourceOffset = 0;   // where the clip starts inside the source, 0 to duration - 1
};

struct SndMusicFade {
  int32_t timeMs = 0;
  uint32_t curve = 4;
  int32_t offset = 0; // samples
};

struct SndMusicTransitionSegment {
  SndUniqueID segmentID = 0;
  SndMusicFade fadeIn;
  SndMusicFade fadeOut;
  uint32_t flags = 0;
  static constexpr uint32_t kPlayPreEntry = 0x1;
  static constexpr uint32_t kPlayPostExit = 0x2;
};

// Exit sync types of a rule's source and of stingers.
enum class SndMusicSyncType : uint32_t {
  Immediate = 0,
  NextGrid = 1,
  NextBar = 2,
  NextBeat = 3,
  NextMarker = 4,
  NextUserMarker = 5,
  EntryCue = 6,
  ExitCue = 7,
};

// Where a destination is entered.
enum class SndMusicEntryType : uint32_t {
  EntryCue = 0,
  SameTime = 1,
  RandomMarker = 2,
  RandomUserMarker = 3,
};

struct SndMusicTransitionRule {
  SndUniqueID sourceID = kSndMusicAnyID;
  SndUniqueID destinationID = kSndMusicAnyID;
  SndMusicFade sourceFade;
  uint32_t sourceWord = 0; // bits 0-4 exit sync type, bit 5 play post-exit
  SndMusicFade destinationFade;
  uint32_t destinationKept = 0;                            // as the bank gives it
  uint32_t jumpTarget = 0;                                 // a playlist item ID
  uint32_t destinationWord = 0;                            // bits 0-2 entry type, bit 3 play pre-entry
  SndMusicTransitionSegment* pTransitionSegment = nullptr; // owned by the rule's node

  static constexpr uint32_t kSyncTypeMask = 0x1F;
  static constexpr uint32_t kPlayPostExit = 0x20;
  static constexpr uint32_t kEntryTypeMask = 0x7;
  static constexpr uint32_t kPlayPreEntry = 0x8;

  uint32_t ExitSyncType() const { return sourceWord & kSyncTypeMask; }
  bool PlayPostExit() const { return (sourceWord & kPlayPostExit) != 0; }
  uint32_t EntryType() const { return destinationWord & kEntryTypeMask; }
  bool PlayPreEntry() const { return (destinationWord & kPlayPreEntry) != 0; }
};

// The rule used where no rule is given: from anything to anything at the exit cue, the
// post-exit playing on, entering at the entry cue, without fades.
inline constexpr SndMusicTransitionRule SndMusicDefaultRule = {
    .sourceID = kSndMusicAnyID,
    .destinationID = kSndMusicAnyID,
    .sourceFade = {},
    .sourceWord = static_cast<uint32_t>(SndMusicSyncType::ExitCue) | SndMusicTransitionRule::kPlayPostExit,
    .destinationFade = {},
    .destinationKept = 0,
    .jumpTarget = 0,
    .destinationWord = static_cast<uint32_t>(SndMusicEntryType::EntryCue),
    .pTransitionSegment = nullptr,
};
