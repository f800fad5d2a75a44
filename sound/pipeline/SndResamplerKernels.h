#pragma once
// The resampler's kernels, one per state (bypass, fixed step, step ramp) and input
// kind. Public so tests and benchmarks can run each one directly.

#include "sound/pipeline/CSndResampler.h"

namespace SndResamplerKernels {

[[nodiscard]] SNDRESULT BypassI16(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                  CSndResampler* r);
[[nodiscard]] SNDRESULT BypassI16Stereo(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                        CSndResampler* r);
[[nodiscard]] SNDRESULT BypassFloat(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                    CSndResampler* r);
[[nodiscard]] SNDRESULT BypassI16SSE2(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                      CSndResampler* r);
[[nodiscard]] SNDRESULT BypassI16StereoSSE2(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                            CSndResampler* r);

[[nodiscard]] SNDRESULT FixedI16Mono(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                     CSndResampler* r);
[[nodiscard]] SNDRESULT FixedI16Stereo(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                       CSndResampler* r);
[[nodiscard]] SNDRESULT FixedI16N(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                  CSndResampler* r);
[[nodiscard]] SNDRESULT FixedFloatMono(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                       CSndResampler* r);
[[nodiscard]] SNDRESULT FixedFloatStereo(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                         CSndResampler* r);
[[nodiscard]] SNDRESULT FixedFloatN(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                    CSndResampler* r);

[[nodiscard]] SNDRESULT RampI16Mono(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                    CSndResampler* r);
[[nodiscard]] SNDRESULT RampI16Stereo(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                      CSndResampler* r);
[[nodiscard]] SNDRESULT RampI16N(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                 CSndResampler* r);
[[nodiscard]] SNDRESULT RampFloatMono(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                      CSndResampler* r);
[[nodiscard]] SNDRESULT RampFloatStereo(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                        CSndResampler* r);
[[nodiscard]] SNDRESULT RampFloatN(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames,
                                   CSndResampler* r);

// The bookkeeping every kernel ends with: consumes input frames, stores the output's
// valid frames and returns SND_DataReady when the output is full, else SND_NeedsData.
[[nodiscard]] SNDRESULT Finish(SndAudioBuffer* in, SndAudioBuffer* out, uint32_t maxFrames, CSndResampler* r,
                               uint32_t consumed, uint32_t produced);

// The integer-to-float conversions of the bypass kernels, plain and SSE2.
void ConvertI16Plain(const int16_t* src, float* dst, uint32_t count);
void ConvertI16SSE2(const int16_t* src, float* dst, uint32_t count);
void DeinterleaveI16StereoPlain(const int16_t* src, float* left, float* right, uint32_t frames);
void DeinterleaveI16StereoSSE2(const int16_t* src, float* left, float* right, uint32_t frames);

// The stereo deinterleave takes eight frames per step wherever the processor has AVX2
// (the samples are the same); false keeps it to the 128-bit loop. Returns whether the
// 256-bit form was in use.
bool UseAvx2(bool enabled);

} // namespace SndResamplerKernels
