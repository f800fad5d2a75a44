#pragma once
// The playback instance of one music clip: an ordinary instance of the upper renderer
// that is also a child of its segment context, which holds it in the tree, stops it on
// the exact sample and imposes every ancestor context's fade on it.

#include <cstdint>

#include "sound/music/engine/CSndChildCtx.h"
#include "sound/pipeline/CSndPlaybackInstance.h"

struct SndTrackSrcInfo;

class CSndMusicPBI final : public CSndPlaybackInstance, public CSndChildCtx {
public:
  CSndMusicPBI(CSndMusicCtx& segmentCtx, CSndParameterNodeBase& node, CSndSource* source,
               const SndPlaybackParams& params, const SndPriorityRecord& priority,
               const SndTrackSrcInfo* srcInfo);

  // Joins the segment context's children, then initialises as any instance.
  SNDRESULT Init(const SndPathHandover& handover) override;
  // Leaves the segment context, then ends as any instance.
  void Term(uint32_t reason) override;
  // Music is never pitched.
  void GetEffectiveParams(SndEffectiveParams& out) override;
  float GetEffectivePitch() const override;
  // A clip is heard in time with the rest of the music or not at all: one whose stream
  // comes late joins the music where it is.
  bool KeepsItsPlaceWhenLate() const override { return true; }
  // A clip its segment stopped on a sample of this frame's buffer is heard up to that
  // sample and no further; in any later buffer nothing of it is left.
  uint32_t GetStopPoint() const override;

  void OnPlayed(uint32_t startOffset) override;
  // A stop on a sample of the frame (0 to 1023 and on) cuts the clip there, at its full
  // level up to the sample; a stop now (-1) stops it without fade over the coming buffer,
  // unless a cut inside that buffer ends it sooner. The earliest stop asked for stands.
  void OnStopped(int32_t frameOffset) override;
  void OnPaused() override { Pause(false); }
  void OnResumed() override;
  void SetPBIFade(const void* key, float ratio) override;
  // The tree does not own the instance: the upper renderer ends it.
  void AddRef() override {}
  void Release() override {}

  // The clip starts this many samples into its source: its source seeks there first.
  void SetSourceOffset(uint32_t samples);

  const SndTrackSrcInfo* GetSrcInfo() const { return m_pSrcInfo; }
  int32_t GetStopOffset() const { return m_stopOffset; }
  bool IsStoppedBySegment() const { return m_stoppedBySegment; }

private:
  CSndMusicCtx& m_segmentCtx;
  const SndTrackSrcInfo* const m_pSrcInfo;
  int32_t m_stopOffset = -1;
  // Where the voice is cut: a sample of the buffer of one audio frame, -1 for no cut.
  int32_t m_cutOffset = -1;
  uint32_t m_cutBuffer = 0;
  bool m_stoppedBySegment = false;
};
