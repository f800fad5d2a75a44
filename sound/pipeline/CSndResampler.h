#pragma once
// Converts a voice's source samples (interleaved 16-bit integers, or planar floats)
// into the pipeline's planar float buffers at the output rate, applying the rate ratio
// and the pitch by linear interpolation with a 16.16 fixed-point step. Pitch changes
// move the step across 1024 output frames so they never click.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"

class CSndResampler;
class SndLPFilterPass;

// A kernel converts as much of the input as fits into the output and says whether the
// output is full (SND_DataReady) or more input is needed (SND_NeedsData).
using SndResamplerKernel = SNDRESULT (*)(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                         CSndResampler* resampler);

class CSndResampler {
public:
  static constexpr uint32_t kMaxChannels = 6;
  static constexpr uint32_t kUnitStep = 0x10000;
  static constexpr uint32_t kRampLength = 1024;
  static constexpr uint8_t kNoKernel = 0xFF;
  static constexpr float kMaxCents = 2400.0f;

  enum State : uint32_t { Bypass = 0, FixedStep = 1, StepRamp = 2 };

  // The formats the kernels convert; a voice whose source publishes anything else
  // must be refused when it is set up (SND_Fail), never run.
  [[nodiscard]] static SNDRESULT ValidateFormat(const SndAudioFormat& format);
  static uint8_t GetKernelIndex(const SndAudioFormat& format);
  static bool IsI16Kernel(uint8_t kernelIndex) { return kernelIndex < 4; }

  // The kernel table is shared; it starts with the plain kernels.
  static void InitSSE2Kernels();
  static void InitPlainKernels();
  static SndResamplerKernel Kernel(uint32_t state, uint8_t kernelIndex);

  [[nodiscard]] SNDRESULT Init(const SndAudioFormat& format, uint32_t outputRate);
  void SetPitch(float cents);
  void SetPitchNoRamp(float cents);
  [[nodiscard]] SNDRESULT Execute(SndAudioBuffer* in, SndAudioBuffer* out);

  float GetLastRate() const;
  uint32_t InputFramesToOutput(uint32_t frames) const;
  uint32_t OutputFramesToInput(uint32_t frames) const;
  void ResetOffsets() {
    inputOffset = 0;
    outputOffset = 0;
  }
  void GetLastValues(float* out) const;
  void SetLastValues(const float* in);
  bool IsInterleavedOutput() const;
  [[nodiscard]] SNDRESULT DeinterleaveBuffer(SndAudioBuffer* buffer) const;
  [[nodiscard]] SNDRESULT InterleaveBuffer(SndAudioBuffer* buffer) const;
  [[nodiscard]] SNDRESULT SwitchFormat(const SndAudioFormat& format, float cents, SndAudioBuffer* pending,
                                       uint32_t outputRate);

  // The state the kernels read and advance.
  union {
    int16_t i16[kMaxChannels];
    float f32[kMaxChannels];
  } lastSamples = {};
  uint32_t inputOffset = 0;
  uint32_t outputOffset = 0;
  uint32_t position = kUnitStep;
  uint32_t currentStep = 0;
  uint32_t targetStep = 0;
  uint32_t rampPosition = 0;
  uint32_t rampIncrement = 1;
  uint32_t maxFrames = kSndBufferFrames;
  uint32_t state = Bypass;
  float rateRatio = 1.0f;
  float lastPitch = 0.0f;
  uint8_t kernelIndex = kNoKernel;
  uint8_t channels = 0;
  uint8_t formatBits = 0;
  bool stepPending = true;
  // The voice's low-pass pass that filters stereo frames as they are made; null when
  // the filter runs over the finished buffer.
  SndLPFilterPass* postFilter = nullptr;

private:
  uint32_t ComputeStep(float cents) const;
  void UpdateState();
};

// Planar channel of interleaved channel k (the LFE sits fourth in interleaved data and
// last in planar data).
uint32_t SndPlanarChannel(uint32_t interleavedChannel, uint32_t channelMask, uint32_t channels);

// Conversion between the interleaved and planar layouts of float frames.
void DeinterleaveFloat(const float* in, float* out, uint32_t frames, uint32_t stride, uint32_t channelMask);
void InterleaveFloat(const float* in, float* out, uint32_t frames, uint32_t stride, uint32_t channelMask);
