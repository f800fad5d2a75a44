#include "sound/sources/vorbis/VorbisTables.h"

#include <cmath>

namespace SND {
namespace {

constexpr int32_t kSmallestHalf = 128;
constexpr int32_t kWindowCount = 5;

struct Windows {
  float table[kWindowCount][2048];
  Windows() {
    const double quarter = std::acos(-1.0) / 2;
    for (int32_t w = 0; w < kWindowCount; ++w) {
      const int32_t half = kSmallestHalf << w;
      for (int32_t i = 0; i < half; ++i) {
        const double s = std::sin((i + 0.5) / half * quarter);
        table[w][i] = static_cast<float>(std::sin(quarter * s * s));
      }
    }
  }
};

struct FloorTable {
  float table[256];
  FloorTable() {
    // The floor's dB steps: 256 values 0.546875 dB apart, ending at 1.0. Each is
    // rounded to the 2^-31 grid first, as the fixed-point encoder side defines them.
    for (int32_t i = 0; i < 256; ++i) {
      const float amplitude = static_cast<float>(std::pow(10.0, (i - 255) * 0.546875 / 20.0));
      table[i] = static_cast<float>(std::nearbyint(static_cast<double>(amplitude) * 2147483648.0) / 32768.0);
    }
  }
};

} // namespace

const float* VorbisWindow(int32_t halfSize) {
  static const Windows windows;
  for (int32_t w = 0; w < kWindowCount; ++w) {
    if (halfSize == (kSmallestHalf << w)) {
      return windows.table[w];
    }
  }
  return nullptr;
}

const float* VorbisFloorTable() {
  static const FloorTable floorTable;
  return floorTable.table;
}

} // namespace SND
