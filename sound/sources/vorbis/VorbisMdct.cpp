#include "sound/sources/vorbis/VorbisMdct.h"

#include <atomic>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>

#define QUILL_VORBIS_SSE 1
#endif

#if defined(QUILL_VORBIS_SSE) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>

#include "sound/sources/vorbis/ProcessorFeatures.h"
#define QUILL_VORBIS_AVX 1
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
  // The FFT's twiddles laid out per stage, so that a stage reads them in a row: the
  // stage of span s keeps its s twiddles from index s - 1.
  alignas(16) float stageCos[kSizes][kMaxQuarter];
  alignas(16) float stageSin[kSizes][kMaxQuarter];
  uint16_t reverse[kSizes][kMaxQuarter];
  // The pre-twiddles in the order the first stages take the folded values in: for the
  // group of 16 FFT places from g, place g + 4a + b (the value the fold makes from its
  // bit-reversed index) sits at g + 4b + a.
  alignas(16) float groupCos[kSizes][kMaxQuarter];
  alignas(16) float groupSin[kSizes][kMaxQuarter];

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
      for (int32_t span = 1; span < quarter; span <<= 1) {
        const int32_t step = quarter / (2 * span);
        for (int32_t k = 0; k < span; ++k) {
          const double a = -2 * pi * (k * step) / quarter;
          stageCos[s][span - 1 + k] = static_cast<float>(std::cos(a));
          stageSin[s][span - 1 + k] = static_cast<float>(std::sin(a));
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
      for (int32_t g = 0; g + 16 <= quarter; g += 16) {
        for (int32_t a = 0; a < 4; ++a) {
          for (int32_t b = 0; b < 4; ++b) {
            groupCos[s][g + 4 * b + a] = preCos[s][reverse[s][g + 4 * a + b]];
            groupSin[s][g + 4 * b + a] = preSin[s][reverse[s][g + 4 * a + b]];
          }
        }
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

// Every vector path below does exactly the scalar path's operations on each value,
// four values at a time, so the output does not depend on which one runs.

#if !defined(QUILL_VORBIS_SSE)
// Folds the real input into quarter-size complex values, pre-twiddled, in bit-reversed order.
void Fold(const TransformTables& t, int32_t s, const float* data, int32_t half, float* re, float* im) {
  const int32_t quarter = half / 2;
  const uint16_t* reverse = t.reverse[s];
  for (int32_t n = 0; n < quarter; ++n) {
    const float a = data[2 * n];
    const float b = data[half - 1 - 2 * n];
    const float c = t.preCos[s][n];
    const float d = t.preSin[s][n];
    re[reverse[n]] = a * c - b * d;
    im[reverse[n]] = a * d + b * c;
  }
}
#else
inline void Butterfly4(__m128& r0, __m128& i0, __m128& r1, __m128& i1, __m128 wr, __m128 wi) {
  const __m128 xr = _mm_sub_ps(_mm_mul_ps(r1, wr), _mm_mul_ps(i1, wi));
  const __m128 xi = _mm_add_ps(_mm_mul_ps(r1, wi), _mm_mul_ps(i1, wr));
  r1 = _mm_sub_ps(r0, xr);
  i1 = _mm_sub_ps(i0, xi);
  r0 = _mm_add_ps(r0, xr);
  i0 = _mm_add_ps(i0, xi);
}

// Fold and the FFT's spans of 1 to 8, sixteen places at a time in registers. The places
// g to g + 15 hold the folded values of the indices R + Q x rev(x), R the bit reversal of
// g, Q a sixteenth of the quarter and rev the reversal of x's four bits: each is read
// straight from the input, which no pass then has to scatter. Vector b first holds
// places g + 4a + b (lane a), the order in which the spans of 1 and 2 pair them; after
// the transpose vector a holds places g + 4a to g + 4a + 3, for the spans of 4 and 8.
void FoldFirstStages(const TransformTables& t, int32_t s, const float* data, int32_t half, float* re,
                     float* im) {
  const int32_t quarter = half / 2;
  const int32_t q = quarter / 16;
  const uint16_t* reverse = t.reverse[s];
  const float* const wc = t.stageCos[s];
  const float* const ws = t.stageSin[s];
  const __m128 w0r = _mm_set1_ps(wc[0]);
  const __m128 w0i = _mm_set1_ps(ws[0]);
  const __m128 w1r = _mm_set1_ps(wc[1]);
  const __m128 w1i = _mm_set1_ps(ws[1]);
  const __m128 w2r = _mm_set1_ps(wc[2]);
  const __m128 w2i = _mm_set1_ps(ws[2]);
  const __m128 w4r = _mm_loadu_ps(wc + 3);
  const __m128 w4i = _mm_loadu_ps(ws + 3);
  const __m128 w8r = _mm_loadu_ps(wc + 7);
  const __m128 w8i = _mm_loadu_ps(ws + 7);
  const __m128 w12r = _mm_loadu_ps(wc + 11);
  const __m128 w12i = _mm_loadu_ps(ws + 11);
  for (int32_t g = 0; g < quarter; g += 16) {
    const int32_t first = reverse[g];
    // Vector b's lanes take the indices first + Q x (4 rev2(b) + rev2(a)), rev2 = 0, 2, 1, 3.
    __m128 r[4];
    __m128 i[4];
    for (int32_t b = 0; b < 4; ++b) {
      static constexpr int32_t kRev2[4] = {0, 2, 1, 3};
      const int32_t n = first + 4 * kRev2[b] * q;
      const float* const front = data + 2 * n;
      const float* const back = data + half - 1 - 2 * n;
      const __m128 x = _mm_setr_ps(front[0], front[4 * q], front[2 * q], front[6 * q]);
      const __m128 y = _mm_setr_ps(back[0], back[-4 * q], back[-2 * q], back[-6 * q]);
      const __m128 c = _mm_load_ps(t.groupCos[s] + g + 4 * b);
      const __m128 d = _mm_load_ps(t.groupSin[s] + g + 4 * b);
      r[b] = _mm_sub_ps(_mm_mul_ps(x, c), _mm_mul_ps(y, d));
      i[b] = _mm_add_ps(_mm_mul_ps(x, d), _mm_mul_ps(y, c));
    }
    Butterfly4(r[0], i[0], r[1], i[1], w0r, w0i);
    Butterfly4(r[2], i[2], r[3], i[3], w0r, w0i);
    Butterfly4(r[0], i[0], r[2], i[2], w1r, w1i);
    Butterfly4(r[1], i[1], r[3], i[3], w2r, w2i);
    _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
    _MM_TRANSPOSE4_PS(i[0], i[1], i[2], i[3]);
    Butterfly4(r[0], i[0], r[1], i[1], w4r, w4i);
    Butterfly4(r[2], i[2], r[3], i[3], w4r, w4i);
    Butterfly4(r[0], i[0], r[2], i[2], w8r, w8i);
    Butterfly4(r[1], i[1], r[3], i[3], w12r, w12i);
    for (int32_t a = 0; a < 4; ++a) {
      _mm_store_ps(re + g + 4 * a, r[a]);
      _mm_store_ps(im + g + 4 * a, i[a]);
    }
  }
}
#endif

#if defined(QUILL_VORBIS_AVX)
std::atomic<bool>& AvxInUse() {
  static std::atomic<bool> inUse{ProcessorHasAvx()};
  return inUse;
}

bool UseAvx() { return AvxInUse().load(std::memory_order_relaxed); }

// The stages from a span of 8 on, eight butterflies at once: each lane does the
// operations of the four-wide stages, in the same order, so the results are the same.
__attribute__((target("avx"))) void WideStagesAvx(const TransformTables& t, int32_t s, int32_t quarter,
                                                  float* re, float* im, int32_t span) {
  for (; span < quarter; span <<= 1) {
    const float* const wrs = t.stageCos[s] + span - 1;
    const float* const wis = t.stageSin[s] + span - 1;
    for (int32_t base = 0; base < quarter; base += 2 * span) {
      for (int32_t k = 0; k < span; k += 8) {
        const __m256 wr = _mm256_loadu_ps(wrs + k);
        const __m256 wi = _mm256_loadu_ps(wis + k);
        float* const r0 = re + base + k;
        float* const i0 = im + base + k;
        float* const r1 = r0 + span;
        float* const i1 = i0 + span;
        const __m256 a = _mm256_loadu_ps(r1);
        const __m256 b = _mm256_loadu_ps(i1);
        const __m256 xr = _mm256_sub_ps(_mm256_mul_ps(a, wr), _mm256_mul_ps(b, wi));
        const __m256 xi = _mm256_add_ps(_mm256_mul_ps(a, wi), _mm256_mul_ps(b, wr));
        const __m256 c = _mm256_loadu_ps(r0);
        const __m256 d = _mm256_loadu_ps(i0);
        _mm256_storeu_ps(r1, _mm256_sub_ps(c, xr));
        _mm256_storeu_ps(i1, _mm256_sub_ps(d, xi));
        _mm256_storeu_ps(r0, _mm256_add_ps(c, xr));
        _mm256_storeu_ps(i0, _mm256_add_ps(d, xi));
      }
    }
  }
}
#endif

// Radix-2 decimation-in-time FFT, from the stage of `span` on.
void Transform(const TransformTables& t, int32_t s, int32_t quarter, float* re, float* im, int32_t span) {
#if defined(QUILL_VORBIS_SSE)
  for (; span >= 4 && span < quarter; span <<= 1) {
#if defined(QUILL_VORBIS_AVX)
    if (span >= 8 && UseAvx()) {
      WideStagesAvx(t, s, quarter, re, im, span);
      span = quarter;
      break;
    }
#endif
    const float* const wrs = t.stageCos[s] + span - 1;
    const float* const wis = t.stageSin[s] + span - 1;
    for (int32_t base = 0; base < quarter; base += 2 * span) {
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
    }
  }
#endif
  for (; span < quarter; span <<= 1) {
    const float* const wrs = t.stageCos[s] + span - 1;
    const float* const wis = t.stageSin[s] + span - 1;
    for (int32_t base = 0; base < quarter; base += 2 * span) {
      for (int32_t k = 0; k < span; ++k) {
        Butterfly(re, im, base + k, span, wrs[k], wis[k]);
      }
    }
  }
}

// Post-twiddles the transform back into real values: the even places from the front,
// the odd places from the back.
void Unfold(const TransformTables& t, int32_t s, const float* re, const float* im, float* data,
            int32_t half) {
  const int32_t quarter = half / 2;
  const float* const cs = t.postCos[s];
  const float* const ss = t.postSin[s];
  int32_t k = 0;
#if defined(QUILL_VORBIS_SSE)
  const __m128 sign = _mm_set1_ps(-0.0f);
  // Group k's even values and group quarter - 4 - k's odd values share eight places.
  auto group = [&](int32_t g, __m128& even, __m128& odd) {
    const __m128 r = _mm_load_ps(re + g);
    const __m128 i = _mm_load_ps(im + g);
    const __m128 c = _mm_loadu_ps(cs + g);
    const __m128 d = _mm_loadu_ps(ss + g);
    even = _mm_sub_ps(_mm_mul_ps(r, c), _mm_mul_ps(i, d));
    const __m128 negated = _mm_xor_ps(_mm_add_ps(_mm_mul_ps(r, d), _mm_mul_ps(i, c)), sign);
    odd = _mm_shuffle_ps(negated, negated, _MM_SHUFFLE(0, 1, 2, 3));
  };
  if (quarter >= 8) {
    for (; k < quarter / 2; k += 4) {
      const int32_t mirror = quarter - 4 - k;
      __m128 evenK;
      __m128 oddK;
      __m128 evenM;
      __m128 oddM;
      group(k, evenK, oddK);
      group(mirror, evenM, oddM);
      _mm_storeu_ps(data + 2 * k, _mm_unpacklo_ps(evenK, oddM));
      _mm_storeu_ps(data + 2 * k + 4, _mm_unpackhi_ps(evenK, oddM));
      _mm_storeu_ps(data + 2 * mirror, _mm_unpacklo_ps(evenM, oddK));
      _mm_storeu_ps(data + 2 * mirror + 4, _mm_unpackhi_ps(evenM, oddK));
    }
    return;
  }
#endif
  for (; k < quarter; ++k) {
    const float c = cs[k];
    const float d = ss[k];
    data[2 * k] = re[k] * c - im[k] * d;
    data[half - 1 - 2 * k] = -(re[k] * d + im[k] * c);
  }
}

#if defined(QUILL_VORBIS_AVX)
__attribute__((target("avx"))) inline void ButterflyAvx(__m256& r0, __m256& i0, __m256& r1, __m256& i1,
                                                        __m256 wr, __m256 wi) {
  const __m256 xr = _mm256_sub_ps(_mm256_mul_ps(r1, wr), _mm256_mul_ps(i1, wi));
  const __m256 xi = _mm256_add_ps(_mm256_mul_ps(r1, wi), _mm256_mul_ps(i1, wr));
  r1 = _mm256_sub_ps(r0, xr);
  i1 = _mm256_sub_ps(i0, xi);
  r0 = _mm256_add_ps(r0, xr);
  i0 = _mm256_add_ps(i0, xi);
}

// The four-wide in-lane transpose, on both halves at once.
__attribute__((target("avx"))) inline void TransposeHalvesAvx(__m256* v) {
  const __m256 t0 = _mm256_unpacklo_ps(v[0], v[1]);
  const __m256 t1 = _mm256_unpacklo_ps(v[2], v[3]);
  const __m256 t2 = _mm256_unpackhi_ps(v[0], v[1]);
  const __m256 t3 = _mm256_unpackhi_ps(v[2], v[3]);
  v[0] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  v[1] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  v[2] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  v[3] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

__attribute__((target("avx"))) inline __m256 PairAvx(const float* low, const float* high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(low)), _mm_load_ps(high), 1);
}

// FoldFirstStages on two groups of 16 places at once, one in each half of the vectors,
// and then the span of 16, which pairs the two groups' places.
__attribute__((target("avx"))) void FoldFirstStagesAvx(const TransformTables& t, int32_t s, const float* data,
                                                       int32_t half, float* re, float* im) {
  const int32_t quarter = half / 2;
  const int32_t q = quarter / 16;
  const uint16_t* reverse = t.reverse[s];
  const float* const wc = t.stageCos[s];
  const float* const ws = t.stageSin[s];
  const __m256 w0r = _mm256_set1_ps(wc[0]);
  const __m256 w0i = _mm256_set1_ps(ws[0]);
  const __m256 w1r = _mm256_set1_ps(wc[1]);
  const __m256 w1i = _mm256_set1_ps(ws[1]);
  const __m256 w2r = _mm256_set1_ps(wc[2]);
  const __m256 w2i = _mm256_set1_ps(ws[2]);
  const __m256 w4r = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(wc + 3));
  const __m256 w4i = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(ws + 3));
  const __m256 w8r = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(wc + 7));
  const __m256 w8i = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(ws + 7));
  const __m256 w12r = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(wc + 11));
  const __m256 w12i = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(ws + 11));
  for (int32_t g = 0; g < quarter; g += 32) {
    const int32_t firstLow = reverse[g];
    const int32_t firstHigh = reverse[g + 16];
    __m256 r[4];
    __m256 i[4];
    for (int32_t b = 0; b < 4; ++b) {
      static constexpr int32_t kRev2[4] = {0, 2, 1, 3};
      const int32_t nLow = firstLow + 4 * kRev2[b] * q;
      const int32_t nHigh = firstHigh + 4 * kRev2[b] * q;
      const float* const fl = data + 2 * nLow;
      const float* const fh = data + 2 * nHigh;
      const float* const bl = data + half - 1 - 2 * nLow;
      const float* const bh = data + half - 1 - 2 * nHigh;
      const __m256 x =
          _mm256_setr_ps(fl[0], fl[4 * q], fl[2 * q], fl[6 * q], fh[0], fh[4 * q], fh[2 * q], fh[6 * q]);
      const __m256 y = _mm256_setr_ps(bl[0], bl[-4 * q], bl[-2 * q], bl[-6 * q], bh[0], bh[-4 * q],
                                      bh[-2 * q], bh[-6 * q]);
      const __m256 c = PairAvx(t.groupCos[s] + g + 4 * b, t.groupCos[s] + g + 16 + 4 * b);
      const __m256 d = PairAvx(t.groupSin[s] + g + 4 * b, t.groupSin[s] + g + 16 + 4 * b);
      r[b] = _mm256_sub_ps(_mm256_mul_ps(x, c), _mm256_mul_ps(y, d));
      i[b] = _mm256_add_ps(_mm256_mul_ps(x, d), _mm256_mul_ps(y, c));
    }
    ButterflyAvx(r[0], i[0], r[1], i[1], w0r, w0i);
    ButterflyAvx(r[2], i[2], r[3], i[3], w0r, w0i);
    ButterflyAvx(r[0], i[0], r[2], i[2], w1r, w1i);
    ButterflyAvx(r[1], i[1], r[3], i[3], w2r, w2i);
    TransposeHalvesAvx(r);
    TransposeHalvesAvx(i);
    ButterflyAvx(r[0], i[0], r[1], i[1], w4r, w4i);
    ButterflyAvx(r[2], i[2], r[3], i[3], w4r, w4i);
    ButterflyAvx(r[0], i[0], r[2], i[2], w8r, w8i);
    ButterflyAvx(r[1], i[1], r[3], i[3], w12r, w12i);
    // Places 4a to 4a + 7 of the first group against the same of the second.
    for (int32_t a = 0; a < 4; a += 2) {
      __m256 lowR = _mm256_permute2f128_ps(r[a], r[a + 1], 0x20);
      __m256 lowI = _mm256_permute2f128_ps(i[a], i[a + 1], 0x20);
      __m256 highR = _mm256_permute2f128_ps(r[a], r[a + 1], 0x31);
      __m256 highI = _mm256_permute2f128_ps(i[a], i[a + 1], 0x31);
      ButterflyAvx(lowR, lowI, highR, highI, _mm256_loadu_ps(wc + 15 + 4 * a),
                   _mm256_loadu_ps(ws + 15 + 4 * a));
      _mm256_store_ps(re + g + 4 * a, lowR);
      _mm256_store_ps(im + g + 4 * a, lowI);
      _mm256_store_ps(re + g + 16 + 4 * a, highR);
      _mm256_store_ps(im + g + 16 + 4 * a, highI);
    }
  }
}

// Unfold, eight places from each end at a time.
__attribute__((target("avx"))) void UnfoldAvx(const TransformTables& t, int32_t s, const float* re,
                                              const float* im, float* data, int32_t half) {
  const int32_t quarter = half / 2;
  const float* const cs = t.postCos[s];
  const float* const ss = t.postSin[s];
  const __m256 sign = _mm256_set1_ps(-0.0f);
  __m256 even[2];
  __m256 odd[2];
  for (int32_t k = 0; k < quarter / 2; k += 8) {
    const int32_t groups[2] = {k, quarter - 8 - k};
    for (int32_t h = 0; h < 2; ++h) {
      const int32_t g = groups[h];
      const __m256 r = _mm256_load_ps(re + g);
      const __m256 i = _mm256_load_ps(im + g);
      const __m256 c = _mm256_loadu_ps(cs + g);
      const __m256 d = _mm256_loadu_ps(ss + g);
      even[h] = _mm256_sub_ps(_mm256_mul_ps(r, c), _mm256_mul_ps(i, d));
      const __m256 negated = _mm256_xor_ps(_mm256_add_ps(_mm256_mul_ps(r, d), _mm256_mul_ps(i, c)), sign);
      const __m256 reversedHalves = _mm256_permute_ps(negated, _MM_SHUFFLE(0, 1, 2, 3));
      odd[h] = _mm256_permute2f128_ps(reversedHalves, reversedHalves, 0x01);
    }
    for (int32_t h = 0; h < 2; ++h) {
      const __m256 low = _mm256_unpacklo_ps(even[h], odd[1 - h]);
      const __m256 high = _mm256_unpackhi_ps(even[h], odd[1 - h]);
      float* const out = data + 2 * groups[h];
      _mm256_storeu_ps(out, _mm256_permute2f128_ps(low, high, 0x20));
      _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
  }
}

// The whole transform in 256-bit vectors. Every supported size has a quarter of at
// least 64 places, two groups of 32 and four of 8 from each end.
__attribute__((target("avx"))) void InverseTransformAvx(const TransformTables& t, int32_t s, float* data,
                                                        int32_t half, float* re, float* im) {
  FoldFirstStagesAvx(t, s, data, half, re, im);
  WideStagesAvx(t, s, half / 2, re, im, 32);
  UnfoldAvx(t, s, re, im, data, half);
}
#endif

} // namespace

bool VorbisUseAvx(bool enabled) {
#if defined(QUILL_VORBIS_AVX)
  return AvxInUse().exchange(enabled && ProcessorHasAvx());
#else
  (void)enabled;
  return false;
#endif
}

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
  alignas(32) float re[kMaxQuarter];
  alignas(32) float im[kMaxQuarter];
#if defined(QUILL_VORBIS_AVX)
  if (UseAvx()) {
    InverseTransformAvx(t, s, data, half, re, im);
    return;
  }
#endif
#if defined(QUILL_VORBIS_SSE)
  FoldFirstStages(t, s, data, half, re, im);
  Transform(t, s, half / 2, re, im, 16);
#else
  Fold(t, s, data, half, re, im);
  Transform(t, s, half / 2, re, im, 1);
#endif
  Unfold(t, s, re, im, data, half);
}

} // namespace SND
