/*
 * Filters a voice's buffers by a value that passes through SaneValue on each path. The chain
 * either calls Process on a finished buffer or brackets its making with BeginPass and FinishPass;
 * the dry path gives its own value.
 */
#include "sound/pipeline/nodes/CSndVPLLPFNode.h"

#include <algorithm>
#include <cmath>

#include "sound/pipeline/nodes/ISndVoiceInstance.h"

float CSndVPLLPFNode::SaneValue(float value) {
  // The NaN test comes first because comparisons with NaN are false, so clamp would let it
  // through; 150 or infinity becomes 100.
  return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 100.0f);
}

SNDRESULT CSndVPLLPFNode::Init(const SndEffectiveParams* params, const SndAudioFormat& format) {
  m_pParams = params;
  const SNDRESULT result = m_filter.Init(format.ChannelMask(), false);
  m_initialized = result == SND_Success;
  return result;
}

void CSndVPLLPFNode::Term() {
  // Abandoned before the filter is torn down, since the pass works on that filter.
  m_pass.Abandon();
  m_pParams = nullptr;
  m_filter.Term();
  m_initialized = false;
}

void CSndVPLLPFNode::Process(SndAudioBuffer& buffer) {
  // The value is set even when the buffer has no memory.
  if (m_pParams != nullptr) {
    m_filter.SetValue(SaneValue(m_pParams->lpf));
  }
  if (buffer.data != nullptr) {
    m_filter.Process(&buffer);
  }
}

SndLPFilterPass* CSndVPLLPFNode::BeginPass() {
  if (m_pParams == nullptr || !m_initialized) {
    return nullptr;
  }
  return m_pass.Begin(m_filter, SaneValue(m_pParams->lpf)) ? &m_pass : nullptr;
}

bool CSndVPLLPFNode::FinishPass(SndAudioBuffer& buffer) {
  return m_pParams != nullptr && m_pass.Finish(m_filter, SaneValue(m_pParams->lpf), buffer);
}

SNDRESULT CSndVPLLPFNode::Process(SndAudioBuffer& buffer, float value) {
  if (buffer.data == nullptr) {
    return SND_Fail;
  }
  m_filter.SetValue(SaneValue(value));
  m_filter.Process(&buffer);
  return SND_Success;
}

void CSndVPLLPFNode::ReleaseBuffer() {
  if (m_pInput != nullptr) {
    m_pInput->ReleaseBuffer();
  }
}

SNDRESULT CSndVPLLPFNode::TimeSkip(uint32_t& frames) {
  return m_pInput != nullptr ? m_pInput->TimeSkip(frames) : SND_NoMoreData;
}
