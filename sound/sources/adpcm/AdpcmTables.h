#pragma once
// The ADPCM media's block layout and the step and index tables its decoder and the
// tools' encoder share. A block holds one 36-byte channel block per channel: the
// first sample (i16), the step index (u8), a reserved byte, then 63 four-bit codes,
// two a byte low nibble first, the last alone in the low nibble of byte 35.

#include <array>
#include <cstdint>

namespace SND {

inline constexpr uint32_t kAdpcmFramesPerBlock = 64;
inline constexpr uint32_t kAdpcmChannelBlockBytes = 36;
inline constexpr uint32_t kAdpcmCodesOffset = 4; // of the first code, in a channel block
inline constexpr uint8_t kAdpcmMaxStepIndex = 88;

inline constexpr std::array<int32_t, kAdpcmMaxStepIndex + 1> kAdpcmStepTable = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The step index change after a code; bit 3 of a code is its sign and does not count.
inline constexpr std::array<int8_t, 16> kAdpcmIndexTable = {-1, -1, -1, -1, 2, 4, 6, 8,
                                                            -1, -1, -1, -1, 2, 4, 6, 8};

// The signed change a code makes at a step: ((magnitude x 2 + 1) x step) / 8, truncated.
constexpr int32_t AdpcmDifference(uint8_t code, int32_t step) {
  const int32_t magnitude = ((code & 7) * 2 + 1) * step / 8;
  return (code & 8) != 0 ? -magnitude : magnitude;
}

} // namespace SND
