// The filter object: its memories, its value and the choice of routine.
#include <algorithm>
#include <cmath>
#include <new>

#include "sound/core/memory/MemoryMgr.h"
#include "sound/pipeline/CSndLPFilter.h"
#include "sound/pipeline/SndAudioFormat.h"

SNDRESULT CSndLPFilter::Init(uint32_t channelMask, bool motion) {
  // Frees the memories of an earlier Init, so a second call does not leak them, and leaves the
  // pointer null if the allocation below fails; Process then returns 0.
  Term();
  const uint32_t channels = SndChannelCount(channelMask);
  m_layout = channels <= 1 ? 0 : (channels == 2 ? 1 : 2);
  m_params = SndLPFilterParams{};
  m_params.channelMask = channelMask;
  m_params.feedback = motion ? 1 : 0;
  m_firstValuePending = true;
  // An empty mask still gets one memory, so the block is never of size zero.
  const uint32_t count = std::max<uint32_t>(channels, 1);
  void* block = SND::MemoryMgr::Malloc(g_LEngineDefaultPoolId,
                                       count * static_cast<uint32_t>(sizeof(SndLPFilterMemory)));
  if (block == nullptr) {
    return SND_InsufficientMemory;
  }
  m_pMemory = static_cast<SndLPFilterMemory*>(block);
  for (uint32_t c = 0; c < count; ++c) {
    new (&m_pMemory[c]) SndLPFilterMemory{};
  }
  return SND_Success;
}

void CSndLPFilter::SetValue(float value) {
  ApplyValue(m_params, m_firstValuePending, value);
}

void CSndLPFilter::ApplyValue(SndLPFilterParams& params, bool& firstValuePending, float value) {
  // A value that is not a number would pass a clamp and reach the cutoff law.
  value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 100.0f);
  if (firstValuePending) {
    params.currentValue = value;
    params.targetValue = value;
    params.rampCounter = kRampSteps;
    // The first value has nothing to ramp from, so its coefficients are ready at once and the
    // counter stays at settled.
    const Cutoff cutoff = ComputeCutoff(value, params.feedback != 0);
    if (!cutoff.bypass) {
      ComputeCoefficients(cutoff.frequency, params.coefficients);
    }
    params.bypass = cutoff.bypass ? 1 : 0;
    firstValuePending = false;
    return;
  }
  // Compared with the target, not the current value: repeating the target in mid-ramp must not
  // restart the ramp.
  if (value == params.targetValue) {
    return;
  }
  params.targetValue = value;
  // A new target during a ramp starts eight fresh steps from the value reached so far.
  params.rampCounter = 0;
}

uint32_t CSndLPFilter::Process(SndAudioBuffer* buffer) {
  if (buffer == nullptr || m_pMemory == nullptr) {
    return 0;
  }
  Routine(m_layout, m_params.rampCounter < kRampSteps)(buffer, &m_params, m_pMemory);
  // The count is returned in bypass too.
  return buffer->validFrames;
}

void CSndLPFilter::Term() {
  // The null check and reset make repeated calls harmless.
  if (m_pMemory != nullptr) {
    SND::MemoryMgr::Free(g_LEngineDefaultPoolId, m_pMemory);
    m_pMemory = nullptr;
  }
}
