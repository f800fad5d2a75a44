// The SSE2 forms of the integer bypass conversions: eight samples per step. Integer to
// float conversion and the power-of-two scale are exact, so they give the plain
// kernels' results bit for bit.
#include "sound/pipeline/SndResamplerKernels.h"

#include <emmintrin.h>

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

} // namespace SndResamplerKernels
