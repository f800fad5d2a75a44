// The SSE2 forms of the integer bypass conversions: eight samples per step. Integer to
// float conversion and the power-of-two scale are exact, so they give the plain
// kernels' results bit for bit.
#include "sound/pipeline/SndResamplerKernels.h"

#include <emmintrin.h>

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "sound/sources/vorbis/ProcessorFeatures.h"
#define QUILL_DEINTERLEAVE_AVX2 1
#endif

namespace {

#if defined(QUILL_DEINTERLEAVE_AVX2)
// Eight frames per step: the same shifts, conversion and scale as the SSE2 loop on twice
// the lanes, so the samples are the same bit for bit. Every voice of 16-bit stereo goes
// through here once per buffer, which makes it the largest single cost of a 2D mix.
__attribute__((target("avx2"))) uint32_t DeinterleaveI16StereoAvx2(const int16_t* src, float* left,
                                                                   float* right, uint32_t frames) {
  const __m256 scale = _mm256_set1_ps(3.0517578e-5f);
  uint32_t i = 0;
  for (; i + 8 <= frames; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * i));
    const __m256i l = _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16);
    const __m256i r = _mm256_srai_epi32(v, 16);
    _mm256_storeu_ps(left + i, _mm256_mul_ps(_mm256_cvtepi32_ps(l), scale));
    _mm256_storeu_ps(right + i, _mm256_mul_ps(_mm256_cvtepi32_ps(r), scale));
  }
  return i;
}

bool ProcessorHasAvx2() {
  // The processor's AVX2 bit alone is not enough: the system must save the 256-bit
  // registers, which ProcessorHasAvx checks.
  static const bool avx2 = SND::ProcessorHasAvx() && __builtin_cpu_supports("avx2");
  return avx2;
}

std::atomic<bool>& Avx2InUse() {
  static std::atomic<bool> inUse{ProcessorHasAvx2()};
  return inUse;
}
#endif

} // namespace

namespace SndResamplerKernels {

void ConvertI16SSE2(const int16_t* src, float* dst, uint32_t count) {
  const __m128 scale = _mm_set1_ps(3.0517578e-5f);
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
    _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
    _mm_storeu_ps(dst + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
  }
  ConvertI16Plain(src + i, dst + i, count - i);
}

void DeinterleaveI16StereoSSE2(const int16_t* src, float* left, float* right, uint32_t frames) {
  const __m128 scale = _mm_set1_ps(3.0517578e-5f);
  uint32_t i = 0;
#if defined(QUILL_DEINTERLEAVE_AVX2)
  if (Avx2InUse().load(std::memory_order_relaxed)) {
    i = DeinterleaveI16StereoAvx2(src, left, right, frames);
  }
#endif
  for (; i + 4 <= frames; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
    // Left samples sit in the low half of each 32-bit lane, right ones in the high half.
    const __m128i l = _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
    const __m128i r = _mm_srai_epi32(v, 16);
    _mm_storeu_ps(left + i, _mm_mul_ps(_mm_cvtepi32_ps(l), scale));
    _mm_storeu_ps(right + i, _mm_mul_ps(_mm_cvtepi32_ps(r), scale));
  }
  DeinterleaveI16StereoPlain(src + 2 * i, left + i, right + i, frames - i);
}

bool UseAvx2(bool enabled) {
#if defined(QUILL_DEINTERLEAVE_AVX2)
  return Avx2InUse().exchange(enabled && ProcessorHasAvx2());
#else
  (void)enabled;
  return false;
#endif
}

} // namespace SndResamplerKernels
