#pragma once
// The voice's low-pass filter run over a stereo buffer while the resampler fills it,
// instead of over the finished buffer: the filter's chain through time leaves the
// processor mostly waiting, and the resampler's work for the next frames fills that
// wait. Every frame gets exactly the arithmetic, coefficients, ramp steps and order of
// CSndLPFilter::Process; the filtered frames go to a block of their own and the filter
// itself is left untouched until Finish, so a buffer that is not finished in this
// render (its source is late) or that the pass cannot follow is filtered as before.
// Audio thread only.

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sound/core/SndTypes.h"
#include "sound/pipeline/CSndLPFilter.h"
#include "sound/pipeline/SndAudioBuffer.h"

class SndLPFilterPass {
public:
  SndLPFilterPass() = default;
  SndLPFilterPass(const SndLPFilterPass&) = delete;
  SndLPFilterPass& operator=(const SndLPFilterPass&) = delete;
  ~SndLPFilterPass() { Abandon(); }

  // Starts a pass standing for filter.SetValue(value) then filter.Process(buffer) on a
  // stereo buffer. False when there is nothing a pass gains (the filter leaves the
  // buffer as it is) or the filter is not a stereo one.
  [[nodiscard]] bool Begin(const CSndLPFilter& filter, float value);
  // The buffer the resampler writes; false (and the pass gives up) when it is not the
  // one the pass follows or the pass has no memory for its filtered frames.
  [[nodiscard]] bool Bind(const SndAudioBuffer& buffer);

#if defined(__SSE2__)
  // The filter's memories and coefficients in vectors whose lanes hold left, right,
  // left, right: the arithmetic of each lane is FilterChannel's.
  struct Lanes {
    __m128 c[4];
    __m128 x1, x2, y1, y2;
  };

  // Filters the frames before `frame` not filtered yet, from the bound buffer, and
  // makes the lanes ready for frame `frame`: false when the pass has given up.
  [[nodiscard]] bool Resume(uint32_t frame, Lanes& lanes);
  // The frames of the sub-block under way end here (never, when the value holds), and
  // whether the filter rests in it.
  uint32_t SubBlockEnd() const { return m_segmentEnd; }
  bool Rests() const { return m_params.bypass != 0; }
  // Enters the sub-block that starts at `frame` when one does: the ramp's next step,
  // whose coefficients, and memories when it clears them, the lanes take.
  void EnterSubBlock(Lanes& lanes, uint32_t frame);
  // The frames before `next` are filtered, the lanes holding the memories.
  void Suspend(const Lanes& lanes, uint32_t next);
  float* FilteredLeft() const { return m_filtered.Channel(0); }
  float* FilteredRight() const { return m_filtered.Channel(1); }
#endif

  // Completes the pass over the buffer's valid frames, as the filter's SetValue(value)
  // then Process(buffer) would: the filter takes the pass's parameters and memories, and
  // the buffer the block of filtered frames, its own block going to the pass (given
  // back to the cache by Abandon). False when the pass cannot stand for them on this
  // buffer: nothing is changed then.
  [[nodiscard]] bool Finish(CSndLPFilter& filter, float value, SndAudioBuffer& buffer);
  // Ends the pass without a trace.
  void Abandon();

private:
  void CatchUp(uint32_t frame);
#if defined(__SSE2__)
  Lanes LoadLanes() const;
  // One frame, left, right, left, right, at the buffer's frame `frame`.
  void FilterFrame(Lanes& lanes, __m128 x, uint32_t frame);
#endif

  SndLPFilterParams m_params;
  SndLPFilterMemory m_memory[2];
  float m_value = 0.0f;
  // The ramp's start and distance, as the filter's Process takes them.
  float m_start = 0.0f;
  float m_delta = 0.0f;
  bool m_ramping = false;
  bool m_active = false;
  uint32_t m_subBlock = 1;
  // The next frame to filter and the end of its sub-block.
  uint32_t m_next = 0;
  uint32_t m_segmentEnd = 0;
  // The buffer followed and the block of its filtered frames.
  const void* m_boundData = nullptr;
  uint16_t m_boundFrames = 0;
  SndAudioBuffer m_filtered;
};
