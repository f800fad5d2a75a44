/*
 * Holds the audio-input source's gain: SetParam changes it by ID, SetParamsBlock loads it from raw
 * bytes, and Init chooses between that block and 0 dB, a linear factor of 1.
 */
#include "sound/plugins/audioinput/CSndFxSrcAudioInputParams.h"

#include <cstring>

#include "sound/plugins/base/SndParamValue.h"
#include "sound/plugins/base/SndPluginAlloc.h"

SNDRESULT CSndFxSrcAudioInputParams::SetParam(int16_t paramId, const void* value, uint32_t size) {
  float gainDb = 0.0f;
  // Reading into a local first leaves the current gain unchanged when the ID is wrong or the value
  // is refused.
  if (paramId != kGainParamId || !SND::SndReadParamFloat(value, size, gainDb)) {
    return SND_InvalidParameter;
  }
  m_gainDb = gainDb;
  return SND_Success;
}

SND::ISndPluginParam* CSndFxSrcAudioInputParams::Clone(SND::ISndPluginMemAlloc* allocator) {
  CSndFxSrcAudioInputParams* const copy = SND::SndPluginNew<CSndFxSrcAudioInputParams>(allocator);
  if (copy != nullptr) {
    copy->m_gainDb = m_gainDb;
  }
  return copy;
}

SNDRESULT CSndFxSrcAudioInputParams::Init(SND::ISndPluginMemAlloc* /*allocator*/, const void* paramsBlock,
                                          uint32_t blockSize) {
  if (blockSize != 0) {
    return SetParamsBlock(paramsBlock, blockSize);
  }
  m_gainDb = 0.0f;
  return SND_Success;
}

// Deletes this object, so it must not be used afterwards; the allocator has to be the one that
// created it.
SNDRESULT CSndFxSrcAudioInputParams::Term(SND::ISndPluginMemAlloc* allocator) {
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

SNDRESULT CSndFxSrcAudioInputParams::SetParamsBlock(const void* paramsBlock, uint32_t blockSize) {
  if (paramsBlock == nullptr || blockSize != kBlockSize) {
    return SND_InvalidParameter;
  }
  // A byte copy, so the block need not be aligned for a float.
  std::memcpy(&m_gainDb, paramsBlock, sizeof(float));
  return SND_Success;
}
