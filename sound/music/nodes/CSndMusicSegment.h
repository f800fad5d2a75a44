#pragma once
// A music segment (bank item type 10): tracks played together over a stretch of music
// with an entry cue and an exit cue. Positions are samples from the entry cue unless
// said otherwise; the part before the entry cue is the pre-entry, the part after the
// exit cue the post-exit.

#include <cstdint>

#include "sound/core/memory/SndPoolArray.h"
#include "sound/music/nodes/CSndMusicNode.h"

class CSndMusicSegment final : public CSndMusicNode {
public:
  // A new segment with two markers at 0, in the node table with one reference; null
  // when the pool has no room.
  [[nodiscard]] static CSndMusicSegment* Create(SndUniqueID id);
  explicit CSndMusicSegment(SndUniqueID id) : CSndMusicNode(id) {}
  ~CSndMusicSegment() override;

  uint32_t GetCategory() const override { return kSndMusicSegmentCategory; }

  // The item body, the ID first: the music-node block, the duration and the markers.
  // SND_Fail for a body cut short, a count it cannot hold or a time that gives no
  // sample count; the first failure of the node-base record or of a child.
  SNDRESULT ReadFromBank(const uint8_t* data, uint32_t size, bool feedback);

  // Marker positions from the start of the segment; false (nothing changed) for no
  // markers or no room.
  [[nodiscard]] bool SetMarkers(const SndMusicMarker* markers, uint32_t count);
  void SetDuration(int32_t samples) { m_duration = samples; }

  int32_t GetDuration() const { return m_duration; }
  // The ID of the track at `index`, in child order.
  SndUniqueID GetChildID(uint32_t index) const { return GetChildIDAt(index); }
  uint32_t GetNumMarkers() const { return m_markers.Count(); }
  const SndMusicMarker& GetMarker(uint32_t index) const { return m_markers[index]; }

  // From the start of the segment.
  int32_t EntryCuePos() const { return m_markers[0].position; }
  int32_t ExitCuePos() const { return m_markers[m_markers.Count() - 1].position; }
  int32_t ActiveDuration() const;
  int32_t PostExitDuration() const;

  // The next sync point of the exit type at or after `position`; with `skipPreEntry`
  // the pre-entry is never a sync point. SND_Fail when the segment has none before its
  // exit cue, or for a type above 7.
  SNDRESULT GetExitSyncPos(int32_t position, uint32_t syncType, bool skipPreEntry, int32_t& out) const;
  // Where a destination entered by `entryType` starts, given the source's position.
  // SND_Fail for a same-time entry past the active part, or a type above 3.
  SNDRESULT GetEntryPos(uint32_t entryType, int32_t sourcePosition, int32_t& out) const;
  // The user cues at or after entry + from and before entry + to.
  uint32_t CountUserMarkers(int32_t from, int32_t to) const;
  // The marker nearest to `position`, the earlier on a tie.
  int32_t GetNearestMarkerPos(int32_t position) const;

protected:
  SNDRESULT CanAddChild(CSndParameterNodeBase& child) override;
  bool Seeks() const override { return true; }

private:
  bool Init();

  SndPoolArray<SndMusicMarker> m_markers;
  int32_t m_duration = 0;
};
