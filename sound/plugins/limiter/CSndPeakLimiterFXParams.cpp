/*
 * Stores the limiter's settings and sorts changes by what they cost. Look-ahead, LFE and linking
 * raise bSetupNeeded, on which the limiter's Execute rebuilds its delay memory and detector states
 * and resets them. The other values raise bDynamicsChanged, which only has the release coefficient
 * recomputed. Cloning, defaults and a loaded block raise both.
 */
#include "sound/plugins/limiter/CSndPeakLimiterFXParams.h"

#include "platform/system/ByteReader.h"
#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/base/SndParamValue.h"
#include "sound/plugins/base/SndPluginAlloc.h"

SNDRESULT CSndPeakLimiterFXParams::SetParam(int16_t paramId, const void* value, uint32_t size) {
  if (paramId == kProcessLfe || paramId == kLinkChannels) {
    uint8_t on = 0;
    if (!SND::SndReadParamFlag(value, size, on)) {
      return SND_InvalidParameter;
    }
    (paramId == kProcessLfe ? bProcessLFE : bLinkChannels) = on;
    // Both switches affect how many detector states exist or which routine runs, and the limiter
    // settles that in its setup.
    bSetupNeeded = 1;
    return SND_Success;
  }
  if (paramId < kThreshold || paramId > kOutputGain) {
    return SND_InvalidParameter;
  }
  float v = 0.0f;
  if (!SND::SndReadParamFloat(value, size, v)) {
    return SND_InvalidParameter;
  }
  switch (paramId) {
  case kThreshold:
    fThreshold = v;
    break;
  case kRatio:
    fRatio = v;
    break;
  case kLookAhead:
    fLookAhead = v;
    bSetupNeeded = 1;
    // Leaves before the dynamics flag: the look-ahead sets the delay length and attack
    // coefficient, both computed in setup.
    return SND_Success;
  case kRelease:
    fRelease = v;
    break;
  // Only kOutputGain gets here, given the range check above. It arrives in dB and is stored
  // linear.
  default:
    fOutputGain = SND::SndFxDbToLin(v);
    break;
  }
  bDynamicsChanged = 1;
  return SND_Success;
}

SND::ISndPluginParam* CSndPeakLimiterFXParams::Clone(SND::ISndPluginMemAlloc* allocator) {
  auto* copy = SND::SndPluginNew<CSndPeakLimiterFXParams>(allocator, *this);
  if (copy != nullptr) {
    copy->RaiseAllFlags();
  }
  return copy;
}

SNDRESULT CSndPeakLimiterFXParams::Init(SND::ISndPluginMemAlloc* /*allocator*/, const void* paramsBlock,
                                        uint32_t blockSize) {
  if (blockSize != 0) {
    return SetParamsBlock(paramsBlock, blockSize);
  }
  fThreshold = -12.0f;
  fRatio = 10.0f;
  fRelease = 0.2f;
  // Already linear, so 1.0 is 0 dB.
  fOutputGain = 1.0f;
  fLookAhead = 0.01f;
  bProcessLFE = 1;
  bLinkChannels = 1;
  RaiseAllFlags();
  return SND_Success;
}

SNDRESULT CSndPeakLimiterFXParams::Term(SND::ISndPluginMemAlloc* allocator) {
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

SNDRESULT CSndPeakLimiterFXParams::SetParamsBlock(const void* paramsBlock, uint32_t blockSize) {
  if (paramsBlock == nullptr) {
    return SND_InvalidParameter;
  }
  plat::ByteReader reader(paramsBlock, blockSize);
  // The block's order differs from the struct's, and its output level is in dB, so it is read
  // field by field. Locals keep the old settings whole if the block is too short.
  float threshold, ratio, lookAhead, release, outputDb;
  uint8_t processLfe, link;
  reader.F32(threshold);
  reader.F32(ratio);
  reader.F32(lookAhead);
  reader.F32(release);
  reader.F32(outputDb);
  reader.U8(processLfe);
  reader.U8(link);
  if (!reader.Ok()) {
    return SND_InvalidParameter;
  }
  fThreshold = threshold;
  fRatio = ratio;
  fLookAhead = lookAhead;
  fRelease = release;
  fOutputGain = SND::SndFxDbToLin(outputDb);
  bProcessLFE = processLfe != 0;
  bLinkChannels = link != 0;
  RaiseAllFlags();
  return SND_Success;
}

void CSndPeakLimiterFXParams::RaiseAllFlags() {
  bDynamicsChanged = 1;
  bSetupNeeded = 1;
}
