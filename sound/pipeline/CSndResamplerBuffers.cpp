// The resampler's operations that take sample memory from the buffer cache: layout
// conversions of a whole buffer and the switch to a source of another format.
#include "sound/pipeline/CSndResampler.h"

namespace {

// A missing buffer or one without data counts as success, so SwitchFormat can hand over its
// pending buffer unchecked.
SNDRESULT Convert(SndAudioBuffer* buffer, bool toPlanar) {
  if (buffer == nullptr || buffer->data == nullptr) {
    return SND_Success;
  }
  SndAudioBuffer converted;
  // The new block is taken before the old one is freed: the reordering still reads the old
  // samples, and a failed allocation leaves the caller's buffer as it was.
  const SNDRESULT result = converted.Allocate(buffer->maxFrames, buffer->channelMask);
  if (result != SND_Success) {
    return result;
  }
  const auto* src = static_cast<const float*>(buffer->data);
  auto* dst = static_cast<float*>(converted.data);
  if (toPlanar) {
    DeinterleaveFloat(src, dst, buffer->validFrames, buffer->maxFrames, buffer->channelMask);
  } else {
    InterleaveFloat(src, dst, buffer->validFrames, buffer->maxFrames, buffer->channelMask);
  }
  buffer->Free();
  buffer->data = converted.data;
  buffer->maxFrames = converted.maxFrames;
  return SND_Success;
}

} // namespace

SNDRESULT CSndResampler::DeinterleaveBuffer(SndAudioBuffer* buffer) const {
  return Convert(buffer, true);
}

SNDRESULT CSndResampler::InterleaveBuffer(SndAudioBuffer* buffer) const {
  return Convert(buffer, false);
}

SNDRESULT CSndResampler::SwitchFormat(const SndAudioFormat& format, float cents, SndAudioBuffer* pending,
                                      uint32_t outputRate) {
  if (ValidateFormat(format) != SND_Success || outputRate == 0) {
    return SND_Fail;
  }
  // Saved as floats while the old kernel index and channel count still describe the union.
  // Channels the old format lacked start from zero.
  float last[kMaxChannels] = {};
  GetLastValues(last);
  const bool wasInterleaved = IsInterleavedOutput();
  const float ratio = static_cast<float>(format.sampleRate) / static_cast<float>(outputRate);
  // A new ratio makes SetPitch jump to its step; ramping from the old ratio's step would be heard
  // as a pitch slide. With an equal ratio a pitch change still ramps.
  if (ratio != rateRatio) {
    rateRatio = ratio;
    stepPending = true;
  }
  SetPitch(cents);
  kernelIndex = GetKernelIndex(format);
  channels = static_cast<uint8_t>(format.NumChannels());
  formatBits = static_cast<uint8_t>(format.BlockAlign());
  // Valid only now that both the state and the kernel index belong to the new format.
  const bool isInterleaved = IsInterleavedOutput();
  SNDRESULT result = SND_Success;
  if (isInterleaved && !wasInterleaved) {
    result = InterleaveBuffer(pending);
  } else if (wasInterleaved && !isInterleaved) {
    result = DeinterleaveBuffer(pending);
  }
  // Must follow the new kernel index and channel count, which choose how the values are stored.
  SetLastValues(last);
  return result;
}
