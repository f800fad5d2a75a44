#include "sound/sources/vorbis/VorbisMdct.h"

#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#define QUILL_VORBIS_SSE 1
#endif

namespace SND {
namespace {

constexpr int32_t kLog2SmallestHalf = 7; // half block 128
constexpr int32_t kSizes = 5;            // half blocks 128 .. 2048
constexpr int32_t kMaxQuarter = 1024;

// Per size: the twiddles before and after the quarter-size complex FFT, the FFT's
// own twiddles and its bit-reversal order.
struct TransformTables {
  float preCos[kSizes][kMaxQuarter];
  float preSin[kSizes][kMaxQuarter];
  float postCos[kSizes][kMaxQuarter];
  float postSin[kSizes][kMaxQuarter];
  float fftCos[kSizes][kMaxQuarter / 2];
  float fftSin[kSizes][kMaxQuarter / 2];
  // The same twiddles laid out per stage, so that a stage reads them in a row: the
  // stage of span s keeps its s twiddles from index s - 1.
  alignas(16) float stageCos[kSizes][kMaxQuarter];
  alignas(16) float stageSin[kSizes][kMaxQuarter];
  uint16_t reverse[kSizes][kMaxQuarter];

  TransformTables() {
    const double pi = std::acos(-1.0);
    for (int32_t s = 0; s < kSizes; ++s) {
      const int32_t half = 1 << (s + kLog2SmallestHalf);
      const int32_t quarter = half / 2;
      for (int32_t n = 0; n < quarter; ++n) {
        const double pre = -pi * (4 * n + 1) / (4.0 * half);
        preCos[s][n] = static_cast<float>(std::cos(pre));
        preSin[s][n] = static_cast<float>(std::sin(pre));
        const double post = -pi * n / half;
        postCos[s][n] = static_cast<float>(std::cos(post));
        postSin[s][n] = static_cast<float>(std::sin(post));
      }
      for (int32_t k = 0; k < quarter / 2; ++k) {
        const double a = -2 * pi * k / quarter;
        fftCos[s][k] = static_cast<float>(std::cos(a));
        fftSin[s][k] = static_cast<float>(std::sin(a));
      }
      for (int32_t span = 1; span < quarter; span <<= 1) {
        const int32_t step = quarter / (2 * span);
        for (int32_t k = 0; k < span; ++k) {
          stageCos[s][span - 1 + k] = fftCos[s][k * step];
          stageSin[s][span - 1 + k] = fftSin[s][k * step];
        }
      }
      int32_t bits = 0;
      while ((1 << bits) < quarter) {
        ++bits;
      }
      for (int32_t n = 0; n < quarter; ++n) {
        int32_t r = 0;
        for (int32_t b = 0; b < bits; ++b) {
          r |= ((n >> b) & 1) << (bits - 1 - b);
        }
        reverse[s][n] = static_cast<uint16_t>(r);
      }
    }
  }
};

const TransformTables& Tables() {
  static const TransformTables tables;
  return tables;
}

inline void Butterfly(float* re, float* im, int32_t i0, int32_t span, float wr, float wi) {
  const int32_t i1 = i0 + span;
  const float xr = re[i1] * wr - im[i1] * wi;
  const float xi = re[i1] * wi + im[i1] * wr;
  re[i1] = re[i0] - xr;
  im[i1] = im[i0] - xi;
  re[i0] += xr;
  im[i0] += xi;
}

} // namespace

void VorbisInverseTransform(float* data, int32_t half) {
  int32_t s = -1;
  for (int32_t i = 0; i < kSizes; ++i) {
    if (half == (1 << (i + kLog2SmallestHalf))) {
      s = i;
    }
  }
  if (s < 0) {
    return;
  }
  const TransformTables& t = Tables();
  const int32_t quarter = half / 2;
  alignas(16) float re[kMaxQuarter];
  alignas(16) float im[kMaxQuarter];
  // Fold the real input into quarter-size complex values, pre-twiddled, in bit-reversed order.
  for (int32_t n = 0; n < quarter; ++n) {
    const float a = data[2 * n];
    const float b = data[half - 1 - 2 * n];
    const float c = t.preCos[s][n];
    const float d = t.preSin[s][n];
    const int32_t r = t.reverse[s][n];
    re[r] = a * c - b * d;
    im[r] = a * d + b * c;
  }
  // Radix-2 decimation-in-time FFT. The vector stages do exactly the scalar
  // butterfly's operations, four at a time, so the result does not depend on them.
  int32_t span = 1;
  for (; span < quarter && span < 4; span <<= 1) {
    const float* const wrs = t.stageCos[s] + span - 1;
    const float* const wis = t.stageSin[s] + span - 1;
    for (int32_t base = 0; base < quarter; base += 2 * span) {
      for (int32_t k = 0; k < span; ++k) {
        Butterfly(re, im, base + k, span, wrs[k], wis[k]);
      }
    }
  }
  for (; span < quarter; span <<= 1) {
    const float* const wrs = t.stageCos[s] + span - 1;
    const float* const wis = t.stageSin[s] + span - 1;
    for (int32_t base = 0; base < quarter; base += 2 * span) {
#if defined(QUILL_VORBIS_SSE)
      for (int32_t k = 0; k < span; k += 4) {
        const __m128 wr = _mm_loadu_ps(wrs + k);
        const __m128 wi = _mm_loadu_ps(wis + k);
        float* const r0 = re + base + k;
        float* const i0 = im + base + k;
        float* const r1 = r0 + span;
        float* const i1 = i0 + span;
        const __m128 a = _mm_load_ps(r1);
        const __m128 b = _mm_load_ps(i1);
        const __m128 xr = _mm_sub_ps(_mm_mul_ps(a, wr), _mm_mul_ps(b, wi));
        const __m128 xi = _mm_add_ps(_mm_mul_ps(a, wi), _mm_mul_ps(b, wr));
        const __m128 c = _mm_load_ps(r0);
        const __m128 d = _mm_load_ps(i0);
        _mm_store_ps(r1, _mm_sub_ps(c, xr));
        _mm_store_ps(i1, _mm_sub_ps(d, xi));
        _mm_store_ps(r0, _mm_add_ps(c, xr));
        _mm_store_ps(i0, _mm_add_ps(d, xi));
      }
#else
      for (int32_t k = 0; k < span; ++k) {
        Butterfly(re, im, base + k, span, wrs[k], wis[k]);
      }
#endif
    }
  }
  for (int32_t k = 0; k < quarter; ++k) {
    const float c = t.postCos[s][k];
    const float d = t.postSin[s][k];
    data[2 * k] = re[k] * c - im[k] * d;
    data[half - 1 - 2 * k] = -(re[k] * d + im[k] * c);
  }
}

} // namespace SND
