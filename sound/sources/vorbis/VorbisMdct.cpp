#include "sound/sources/vorbis/VorbisMdct.h"

#include <cmath>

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
  float re[kMaxQuarter];
  float im[kMaxQuarter];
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
  // Radix-2 decimation-in-time FFT.
  for (int32_t span = 1; span < quarter; span <<= 1) {
    const int32_t step = quarter / (2 * span);
    for (int32_t base = 0; base < quarter; base += 2 * span) {
      for (int32_t k = 0; k < span; ++k) {
        const float wr = t.fftCos[s][k * step];
        const float wi = t.fftSin[s][k * step];
        const int32_t i0 = base + k;
        const int32_t i1 = i0 + span;
        const float xr = re[i1] * wr - im[i1] * wi;
        const float xi = re[i1] * wi + im[i1] * wr;
        re[i1] = re[i0] - xr;
        im[i1] = im[i0] - xi;
        re[i0] += xr;
        im[i0] += xi;
      }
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
