#pragma once
// The context of one playing segment: it turns the clips of the segment's tracks into
// music playback instances ahead of time, so that each clip starts on its exact sample,
// and stops each at the end of its clip. Its position counts samples from the segment's
// entry cue (negative in the pre-entry) at the first sample of the next frame. Audio
// thread, under the main lock.

#include <cstdint>

#include "sound/core/memory/SndPoolArray.h"
#include "sound/music/engine/CSndMusicCtx.h"

class CSndMusicSegment;
class CSndMusicTrack;

class CSndSegmentCtx final : public CSndMusicCtx {
public:
  static constexpr uint32_t kMaxStops = 256;

  // On the segment, referenced with each of its tracks in child order.
  CSndSegmentCtx(CSndMusicSegment& segment, CSndMusicCtx* parent);
  ~CSndSegmentCtx() override;

  // The base's Init, then the sub-track each track plays this time.
  SNDRESULT Init(CSndRegisteredObj* gameObj, const SndPlaybackInstanceUserParams& userParams);

  // Places the segment so that `position` (from the entry cue) sounds at the sync point;
  // the pre-entry may play only when allowed. Returns the samples by which the context
  // must start before that point (the clips' look-ahead and what the clamp took).
  int32_t Prepare(int32_t position, bool allowPreEntry);

  // One frame from `frameOffset` to its end: the clips due are started, those ending
  // stopped.
  void ProcessFrameAt(uint32_t frameOffset);
  void ProcessFrame(uint32_t frameLength) override;
  void ProcessFrameFrom(uint32_t frameOffset) override;
  void OnStopped(int32_t frameOffset) override;
  void OnInstanceEnded(CSndMusicPBI& instance) override;

  SNDRESULT GetPlayingSegmentInfo(SndSegmentInfo& info) override;
  CSndParameterNodeBase* GetPlayingNode() const override;
  bool IsSegmentCtx() const override { return true; }

  CSndMusicSegment& GetSegment() const { return m_segment; }
  int32_t GetPosition() const { return m_position; }
  void SetPosition(int32_t position) { m_position = position; }
  int32_t GetLookAheadCounter() const { return m_lookAheadCounter; }
  uint32_t GetNumStops() const { return m_stops.Count(); }
  uint32_t GetNumTracks() const { return m_numTracks; }
  // Played alone: the creation reference stays with the context until it stops, which
  // it does by itself once its last clip has ended past the segment's end.
  void HoldUntilEnd() { m_heldUntilEnd = true; }
  // Told when the segment ends (its chain item).
  void SetOwner(CSndScheduledItem* owner) { m_pOwner = owner; }
  CSndScheduledItem* GetOwner() const { return m_pOwner; }

  // The music sync callbacks its posting asked for, of the positions [from, to) from the
  // entry cue that the coming frame plays.
  void NotifyMusicSync(int32_t from, int32_t to) const;

  // The largest look-ahead any clip of the chosen sub-tracks still needs at `position`
  // (from the start of the segment); at least 0.
  int32_t ComputeLookAhead(int32_t position) const;

private:
  struct Stop {
    int32_t time; // from the entry cue
    CSndMusicPBI* instance;
  };

  int32_t ClipLookAhead(const CSndMusicTrack& track, uint32_t clipIndex) const;
  void ScheduleClips(uint32_t frameOffset, int32_t windowStart, int32_t length);
  void StartClip(CSndMusicTrack& track, uint32_t clipIndex, uint32_t sourceOffset, uint32_t delay);
  void ProcessStops(uint32_t frameOffset, int32_t length);
  void FlushStops();

  CSndMusicSegment& m_segment;
  CSndMusicTrack** m_pTracks = nullptr;
  uint16_t* m_pSubTracks = nullptr;
  uint32_t m_numTracks = 0;
  SndPoolArray<Stop> m_stops;
  int32_t m_position = 0;
  int32_t m_lookAheadCounter = 0;
  bool m_firstFrame = true;
  bool m_heldUntilEnd = false;
  CSndScheduledItem* m_pOwner = nullptr;
};
