/*
 * Filters a stereo buffer while it is still being filled, working on copies of the filter's
 * parameters and memories. Begin takes the copies, Bind fixes the buffer to follow, and frames are
 * then filtered strictly in order, with m_next marking the first one still to do. Finish filters
 * the rest, writes the copies back and swaps the filtered block into the buffer.
 */
#include "sound/pipeline/SndLPFilterPass.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sound/pipeline/SndAudioFormat.h"
#include "sound/pipeline/SndOutputTiming.h"

bool SndLPFilterPass::Begin(const CSndLPFilter& filter, float value) {
  Abandon();
  if (filter.m_pMemory == nullptr || filter.m_layout != 1 || SndChannelCount(filter.m_params.channelMask) != 2) {
    return false;
  }
  m_params = filter.m_params;
  bool firstValuePending = filter.m_firstValuePending;
  CSndLPFilter::ApplyValue(m_params, firstValuePending, value);
  m_ramping = m_params.rampCounter < CSndLPFilter::kRampSteps;
  // A bypassed filter that is still ramping goes on, since a later ramp step may end the bypass.
  if (!m_ramping && m_params.bypass != 0) {
    return false;
  }
  m_memory[0] = filter.m_pMemory[0];
  m_memory[1] = filter.m_pMemory[1];
  m_value = value;
  m_start = m_params.currentValue;
  m_delta = m_params.targetValue - m_start;
  // At least 1: with 0, m_segmentEnd would never move on and the plain CatchUp would loop for
  // ever.
  m_subBlock = std::max<uint32_t>(1, g_SndOutputTiming.filterSubBlock);
  m_next = 0;
  // A ramp takes its first step at frame 0, then one per sub-block: with 127 frames, at 0, 127 and
  // 254. A held value has no boundary to reach.
  m_segmentEnd = m_ramping ? 0 : UINT32_MAX;
  m_boundData = nullptr;
  m_boundFrames = 0;
  m_active = true;
  return true;
}

bool SndLPFilterPass::Bind(const SndAudioBuffer& buffer) {
  if (!m_active || buffer.data == nullptr) {
    return false;
  }
  // The first buffer offered is the one followed. The filtered block gets the same frame count and
  // mask, so that Finish can exchange the two.
  if (m_boundData == nullptr) {
    if (buffer.NumChannels() != 2 || m_filtered.Allocate(buffer.maxFrames, buffer.channelMask) != SND_Success) {
      m_active = false;
      return false;
    }
    m_boundData = buffer.data;
    m_boundFrames = buffer.maxFrames;
    return true;
  }
  if (buffer.data != m_boundData || buffer.maxFrames != m_boundFrames) {
    m_active = false;
    return false;
  }
  return true;
}

#if defined(__SSE2__)

SndLPFilterPass::Lanes SndLPFilterPass::LoadLanes() const {
  Lanes lanes;
  for (uint32_t k = 0; k < 4; ++k) {
    lanes.c[k] = _mm_set1_ps(m_params.coefficients[k]);
  }
  const SndLPFilterMemory& l = m_memory[0];
  const SndLPFilterMemory& r = m_memory[1];
  lanes.x1 = _mm_setr_ps(l.x1, r.x1, l.x1, r.x1);
  lanes.x2 = _mm_setr_ps(l.x2, r.x2, l.x2, r.x2);
  lanes.y1 = _mm_setr_ps(l.y1, r.y1, l.y1, r.y1);
  lanes.y2 = _mm_setr_ps(l.y2, r.y2, l.y2, r.y2);
  return lanes;
}

// Lanes 2 and 3 repeat 0 and 1, so the first two hold both channels' memories. The coefficients
// need no storing, as filtering does not change them.
void SndLPFilterPass::Suspend(const Lanes& lanes, uint32_t next) {
  alignas(16) float m[4][4];
  _mm_store_ps(m[0], lanes.x1);
  _mm_store_ps(m[1], lanes.x2);
  _mm_store_ps(m[2], lanes.y1);
  _mm_store_ps(m[3], lanes.y2);
  for (uint32_t c = 0; c < 2; ++c) {
    m_memory[c] = SndLPFilterMemory{m[0][c], m[1][c], m[2][c], m[3][c]};
  }
  m_next = next;
}

void SndLPFilterPass::EnterSubBlock(Lanes& lanes, uint32_t frame) {
  if (!m_ramping || frame != m_segmentEnd) {
    return;
  }
  // The ramp's step may clear the memories: it takes them from the lanes and gives them
  // back with the new coefficients.
  Suspend(lanes, frame);
  CSndLPFilter::StepRamp(&m_params, m_memory, m_start, m_delta);
  // Moving the boundary on keeps the step from being taken twice when the same frame is entered
  // again, as after a Resume that filtered nothing.
  m_segmentEnd += m_subBlock;
  lanes = LoadLanes();
}

void SndLPFilterPass::FilterFrame(Lanes& lanes, __m128 x, uint32_t frame) {
  EnterSubBlock(lanes, frame);
  __m128 y = x;
  if (m_params.bypass == 0) {
    // The grouping of the sums matters: another order would round differently, and the error would
    // feed back through y1 and y2.
    y = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(lanes.c[0], _mm_add_ps(x, lanes.x2)),
                                         _mm_mul_ps(lanes.c[1], lanes.x1)),
                              _mm_mul_ps(lanes.c[2], lanes.y1)),
                   _mm_mul_ps(lanes.c[3], lanes.y2));
    lanes.x2 = lanes.x1;
    lanes.x1 = x;
    lanes.y2 = lanes.y1;
    lanes.y1 = y;
  }
  _mm_store_ss(m_filtered.Channel(0) + frame, y);
  _mm_store_ss(m_filtered.Channel(1) + frame, _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
}

void SndLPFilterPass::CatchUp(uint32_t frame) {
  if (m_next >= frame) {
    return;
  }
  const auto* left = static_cast<const float*>(m_boundData);
  const float* right = left + m_boundFrames;
  Lanes lanes = LoadLanes();
  for (uint32_t i = m_next; i < frame; ++i) {
    FilterFrame(lanes, _mm_setr_ps(left[i], right[i], left[i], right[i]), i);
  }
  Suspend(lanes, frame);
}

// The filter's memories cannot run backwards, so a frame before m_next ends the pass. A gap is
// filled from the bound buffer: with m_next at 200 and frame 203, frames 200 to 202 are filtered
// first.
bool SndLPFilterPass::Resume(uint32_t frame, Lanes& lanes) {
  if (!m_active || frame < m_next) {
    m_active = false;
    return false;
  }
  CatchUp(frame);
  lanes = LoadLanes();
  EnterSubBlock(lanes, frame);
  return true;
}

#else

void SndLPFilterPass::CatchUp(uint32_t frame) {
  const auto* bound = static_cast<const float*>(m_boundData);
  const uint32_t subBlock = m_subBlock;
  while (m_next < frame) {
    if (m_ramping && m_next == m_segmentEnd) {
      CSndLPFilter::StepRamp(&m_params, m_memory, m_start, m_delta);
      m_segmentEnd += subBlock;
    }
    // With 127-frame sub-blocks, a ramp caught up to frame 300 runs 0-127, 127-254 and 254-300.
    // m_segmentEnd is then 381, so the next call resumes mid-sub-block without a new step.
    const uint32_t end = std::min(frame, m_segmentEnd);
    const uint32_t count = end - m_next;
    for (uint32_t c = 0; c < 2; ++c) {
      float* const to = m_filtered.Channel(c) + m_next;
      // Copied even under bypass, because the filtered block replaces the whole buffer.
      std::memcpy(to, bound + static_cast<size_t>(c) * m_boundFrames + m_next, count * sizeof(float));
      if (m_params.bypass == 0) {
        CSndLPFilter::FilterChannel(m_params.coefficients, &m_memory[c], to, count);
      }
    }
    m_next = end;
  }
}

#endif

bool SndLPFilterPass::Finish(CSndLPFilter& filter, float value, SndAudioBuffer& buffer) {
  if (!m_active || value != m_value || buffer.data == nullptr) {
    return false;
  }
  // If nothing was bound during the render, the pass binds now and CatchUp filters every valid
  // frame.
  if (m_boundData == nullptr && !Bind(buffer)) {
    return false;
  }
  const uint32_t frames = std::min(buffer.validFrames, buffer.maxFrames);
  // Frames filtered past the valid ones are already in the memories and cannot be taken out again.
  // These tests come before any write to the filter.
  if (buffer.data != m_boundData || buffer.maxFrames != m_boundFrames || buffer.NumChannels() != 2 ||
      m_next > frames || filter.m_pMemory == nullptr) {
    return false;
  }
  CatchUp(frames);
  filter.m_params = m_params;
  filter.m_pMemory[0] = m_memory[0];
  filter.m_pMemory[1] = m_memory[1];
  filter.m_firstValuePending = false;
  // Both blocks have the same size, so exchanging pointers saves a copy. The unfiltered one stays
  // in m_filtered until Abandon, which the next Begin and the destructor also call.
  std::swap(buffer.data, m_filtered.data);
  m_active = false;
  return true;
}

void SndLPFilterPass::Abandon() {
  m_filtered.Free();
  m_active = false;
  m_boundData = nullptr;
  m_boundFrames = 0;
}
