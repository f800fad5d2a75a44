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
  if (!m_ramping && m_params.bypass != 0) {
    return false;
  }
  m_memory[0] = filter.m_pMemory[0];
  m_memory[1] = filter.m_pMemory[1];
  m_value = value;
  m_start = m_params.currentValue;
  m_delta = m_params.targetValue - m_start;
  m_subBlock = std::max<uint32_t>(1, g_SndOutputTiming.filterSubBlock);
  m_next = 0;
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

void SndLPFilterPass::EnterSubBlock() {
  if (m_ramping && m_next == m_segmentEnd) {
    CSndLPFilter::StepRamp(&m_params, m_memory, m_start, m_delta);
    m_segmentEnd += m_subBlock;
  }
}

void SndLPFilterPass::CatchUp(uint32_t frame) {
  const auto* bound = static_cast<const float*>(m_boundData);
  while (m_next < frame) {
    EnterSubBlock();
    const uint32_t end = std::min(frame, m_segmentEnd);
    const uint32_t count = end - m_next;
    for (uint32_t c = 0; c < 2; ++c) {
      float* const to = m_filtered.Channel(c) + m_next;
      std::memcpy(to, bound + static_cast<size_t>(c) * m_boundFrames + m_next, count * sizeof(float));
      if (m_params.bypass == 0) {
        CSndLPFilter::FilterChannel(m_params.coefficients, &m_memory[c], to, count);
      }
    }
    m_next = end;
  }
}

uint32_t SndLPFilterPass::FramesToFuse(uint32_t frame, uint32_t wanted) {
  if (!m_active || frame < m_next) {
    m_active = false;
    return 0;
  }
  CatchUp(frame);
  EnterSubBlock();
  if (m_params.bypass != 0) {
    return 0;
  }
  return std::min(wanted, m_segmentEnd - m_next) & ~3u;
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
  lanes.left = m_filtered.Channel(0);
  lanes.right = m_filtered.Channel(1);
  return lanes;
}

void SndLPFilterPass::StoreLanes(const Lanes& lanes, uint32_t frames) {
  alignas(16) float m[4][4];
  _mm_store_ps(m[0], lanes.x1);
  _mm_store_ps(m[1], lanes.x2);
  _mm_store_ps(m[2], lanes.y1);
  _mm_store_ps(m[3], lanes.y2);
  for (uint32_t c = 0; c < 2; ++c) {
    m_memory[c] = SndLPFilterMemory{m[0][c], m[1][c], m[2][c], m[3][c]};
  }
  m_next += frames;
}

#endif

bool SndLPFilterPass::Finish(CSndLPFilter& filter, float value, SndAudioBuffer& buffer) {
  if (!m_active || value != m_value || buffer.data == nullptr) {
    return false;
  }
  if (m_boundData == nullptr && !Bind(buffer)) {
    return false;
  }
  const uint32_t frames = std::min(buffer.validFrames, buffer.maxFrames);
  if (buffer.data != m_boundData || buffer.maxFrames != m_boundFrames || buffer.NumChannels() != 2 ||
      m_next > frames || filter.m_pMemory == nullptr) {
    return false;
  }
  CatchUp(frames);
  filter.m_params = m_params;
  filter.m_pMemory[0] = m_memory[0];
  filter.m_pMemory[1] = m_memory[1];
  filter.m_firstValuePending = false;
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
