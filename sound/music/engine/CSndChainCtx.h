#pragma once
// A segment played alone, or as the destination of a switch: a context owning a chain
// of scheduled items, each holding a segment context. Played at the top level it holds
// itself until its chain has ended. It seeks by playing its segment again from the
// position asked for. Audio thread, under the main lock.

#include <cstdint>

#include "sound/music/engine/CSndMusicCtx.h"
#include "sound/music/engine/CSndScheduledItem.h"

class CSndMusicSegment;

class CSndChainCtx final : public CSndMusicCtx {
public:
  CSndChainCtx(CSndMusicSegment& segment, CSndMusicCtx* parent);
  ~CSndChainCtx() override;

  // The base's Init, then the segment from its very beginning.
  SNDRESULT Init(CSndRegisteredObj* gameObj, const SndPlaybackInstanceUserParams& userParams);

  // Places the segment so that `position` (from its entry cue) sounds at its sync point,
  // heard from there on (a position before the segment's start is its start), followed
  // by an empty item at its exit cue.
  // SND_Fail when the position lies at or past the end of the post-exit, or the contexts
  // cannot be made. Returns the lead through `lead`.
  SNDRESULT AppendSegment(int32_t position, int32_t& lead);

  void HoldUntilEnd() { m_heldUntilEnd = true; }

  void ProcessFrame(uint32_t frameLength) override;
  void OnStopped(int32_t frameOffset) override;
  SNDRESULT SeekTimeAbsolute(int32_t& positionMs, bool snapToMarker) override;
  SNDRESULT SeekPercent(float& fraction, bool snapToMarker) override;
  CSndSegmentChain* GetChain() override { return &m_chain; }
  int32_t GetDelayedStateChange(uint32_t stateGroupID, CSndScheduledItem*& item) override;
  bool ScheduleStateChange(CSndScheduledItem* item, int32_t delay, SndPendingStateChange& change) override;
  CSndParameterNodeBase* GetPlayingNode() const override;

private:
  SNDRESULT Seek(int32_t position);

  CSndMusicSegment& m_segment;
  CSndSegmentChain m_chain;
  CSndRegisteredObj* m_pGameObj = nullptr;
  SndPlaybackInstanceUserParams m_userParams;
  bool m_heldUntilEnd = false;
};
