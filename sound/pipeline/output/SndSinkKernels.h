#pragma once
// The conversions from the final mix's interleaved floats into the device's 16-bit
// frames. Public so tests and benchmarks can run each one directly.
//
// A sample that is not a number comes out as silence and one far out of range as full
// scale of its own sign: a broken voice upstream must never turn into a full-scale click
// of the other sign, nor into an undefined conversion.

#include <cstdint>

namespace SndSinkKernels {

// Same layout on both sides: x 32767, nearest integer (ties to even, the processor's
// rounding), saturated to 16 bits. The SSE2 form gives the plain one's results bit for
// bit, eight samples a step.
void ConvertFloatToInt16Plain(const float* in, int16_t* out, uint32_t count);
void ConvertFloatToInt16SSE2(const float* in, int16_t* out, uint32_t count);
using ConvertKernel = void (*)(const float* in, int16_t* out, uint32_t count);

// 5.1 frames {L, R, C, LFE, rear L, rear R} to stereo: each side takes 0.707 of the
// centre and of its rear channel, the LFE is dropped; clamped to [-1, 1], x 32767 and
// truncated toward zero.
void Downmix51ToStereo(const float* in, int16_t* out, uint32_t frames);
// Stereo frames into the first two of every six samples, clamped, x 32767 and truncated
// toward zero; the other four are silent.
void UpmixStereoTo51(const float* in, int16_t* out, uint32_t frames);

} // namespace SndSinkKernels
