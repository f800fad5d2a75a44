/*
 * Holds the delay's parameters in the form its audio loop uses: fractions for mix and feedback, a
 * linear output gain, seconds for the delay time. Values arrive singly through SetParam or
 * together as a block, and both ways convert them alike. Two flags tell CSndDelayFX::Execute what
 * to redo: bSetupNeeded reallocates and clears the delay line, bFeedbackChanged only measures the
 * tail again.
 */
#include "sound/plugins/delay/CSndDelayFXParams.h"

#include <algorithm>
#include <cmath>

#include "platform/system/ByteReader.h"
#include "sound/plugins/base/SndFxCommon.h"
#include "sound/plugins/base/SndParamValue.h"
#include "sound/plugins/base/SndPluginAlloc.h"

namespace {

// A percentage from outside as the fraction the delay runs on, NaN counting as 0 %. The
// mix means nothing outside dry only to wet only, and a feedback beyond 100 % either way
// grows at every echo until the line holds infinity, which never leaves it.
float MixFraction(float percent) {
  return std::isnan(percent) ? 0.0f : std::clamp(percent * 0.01f, 0.0f, 1.0f);
}

float FeedbackFraction(float percent) {
  // The sign survives, since a negative feedback gives inverted echoes: -150 becomes -1, -50
  // becomes -0.5.
  return std::isnan(percent) ? 0.0f : std::clamp(percent * 0.01f, -1.0f, 1.0f);
}

} // namespace

SNDRESULT CSndDelayFXParams::SetParam(int16_t paramId, const void* value, uint32_t size) {
  float v = 0.0f;
  // The first switch checks the ID and reads the value before the second stores anything, so a
  // refused call changes no parameter.
  switch (paramId) {
  case kProcessLfe: {
    uint8_t on = 0;
    if (!SND::SndReadParamFlag(value, size, on)) {
      return SND_InvalidParameter;
    }
    bProcessLFE = on;
    // The LFE choice changes how many channels have a delay line, so the memory must be sized
    // again.
    bSetupNeeded = 1;
    return SND_Success;
  }
  case kDelayTime:
  case kFeedback:
  case kWetDryMix:
  case kOutputLevel:
  case kFeedbackEnabled:
    if (!SND::SndReadParamFloat(value, size, v)) {
      return SND_InvalidParameter;
    }
    break;
  default:
    return SND_InvalidParameter;
  }
  switch (paramId) {
  case kDelayTime:
    fDelayTime = v;
    bSetupNeeded = 1;
    break;
  case kFeedback:
    fFeedback = FeedbackFraction(v);
    bFeedbackChanged = 1;
    break;
  case kWetDryMix:
    // No flag is needed: Execute reads the mix and the level at every buffer and ramps to them.
    fWetDryMix = MixFraction(v);
    break;
  case kOutputLevel:
    fOutputLevel = SND::SndFxDbToLin(v);
    break;
  // Only kFeedbackEnabled gets here, as the first switch has turned away unknown IDs.
  default:
    bFeedbackEnabled = v != 0.0f;
    bFeedbackChanged = 1;
    break;
  }
  return SND_Success;
}

SND::ISndPluginParam* CSndDelayFXParams::Clone(SND::ISndPluginMemAlloc* allocator) {
  auto* copy = SND::SndPluginNew<CSndDelayFXParams>(allocator, *this);
  if (copy != nullptr) {
    // The effect using the original may have lowered its flags already; the copy must start with
    // both raised.
    copy->RaiseAllFlags();
  }
  return copy;
}

SNDRESULT CSndDelayFXParams::Init(SND::ISndPluginMemAlloc* /*allocator*/, const void* paramsBlock,
                                  uint32_t blockSize) {
  if (blockSize != 0) {
    return SetParamsBlock(paramsBlock, blockSize);
  }
  // Defaults are written in stored form: a mix of 0.5 is 50 in a block, a level of 1.0 is 0 dB.
  fFeedback = 0.0f;
  fWetDryMix = 0.5f;
  fOutputLevel = 1.0f;
  bFeedbackEnabled = 0;
  fDelayTime = 0.5f;
  bProcessLFE = 1;
  RaiseAllFlags();
  return SND_Success;
}

SNDRESULT CSndDelayFXParams::Term(SND::ISndPluginMemAlloc* allocator) {
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

SNDRESULT CSndDelayFXParams::SetParamsBlock(const void* paramsBlock, uint32_t blockSize) {
  if (paramsBlock == nullptr) {
    return SND_InvalidParameter;
  }
  plat::ByteReader reader(paramsBlock, blockSize);
  // Everything is read into locals first, so a failed read leaves the current parameters whole.
  float delayTime, feedback, wetDry, outputDb;
  uint8_t feedbackEnabled, processLfe;
  reader.F32(delayTime);
  reader.F32(feedback);
  reader.F32(wetDry);
  reader.F32(outputDb);
  reader.U8(feedbackEnabled);
  reader.U8(processLfe);
  if (!reader.Ok()) {
    return SND_InvalidParameter;
  }
  fDelayTime = delayTime;
  fFeedback = FeedbackFraction(feedback);
  fWetDryMix = MixFraction(wetDry);
  fOutputLevel = SND::SndFxDbToLin(outputDb);
  bFeedbackEnabled = feedbackEnabled != 0;
  bProcessLFE = processLfe != 0;
  RaiseAllFlags();
  return SND_Success;
}

void CSndDelayFXParams::RaiseAllFlags() {
  bFeedbackChanged = 1;
  bSetupNeeded = 1;
}
