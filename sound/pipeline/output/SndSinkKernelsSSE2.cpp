// The SSE2 form of the same-layout conversion. The scale, the clamp and the conversion
// under the processor's rounding mode are the plain kernel's own operations, so the two
// agree bit for bit.
#include "sound/pipeline/output/SndSinkKernels.h"

#include <emmintrin.h>

namespace SndSinkKernels {

namespace {

inline __m128i ScaleAndConvert(__m128 samples) {
  __m128 scaled = _mm_mul_ps(samples, _mm_set1_ps(32767.0f));
  scaled = _mm_and_ps(scaled, _mm_cmpord_ps(scaled, scaled)); // not a number -> 0
  scaled = _mm_min_ps(_mm_max_ps(scaled, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
  return _mm_cvtps_epi32(scaled);
}

} // namespace

void ConvertFloatToInt16SSE2(const float* in, int16_t* out, uint32_t count) {
  uint32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i low = ScaleAndConvert(_mm_loadu_ps(in + i));
    const __m128i high = ScaleAndConvert(_mm_loadu_ps(in + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
  }
  ConvertFloatToInt16Plain(in + i, out + i, count - i);
}

} // namespace SndSinkKernels
