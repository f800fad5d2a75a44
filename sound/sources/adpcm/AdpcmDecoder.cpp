#include "sound/sources/adpcm/AdpcmDecoder.h"

#include <algorithm>
#include <array>

#include "sound/sources/adpcm/AdpcmTables.h"

namespace SND {
namespace {

constexpr uint32_t kSteps = kAdpcmMaxStepIndex + 1;

// Per step index and code: the signed change and the next step index, so that a code
// costs a table read instead of a multiply, a divide and two clamps.
struct AdpcmStepTables {
  std::array<std::array<int32_t, 16>, kSteps> difference{};
  std::array<std::array<uint8_t, 16>, kSteps> next{};
};

constexpr AdpcmStepTables MakeTables() {
  AdpcmStepTables tables;
  for (uint32_t index = 0; index < kSteps; ++index) {
    for (uint8_t code = 0; code < 16; ++code) {
      tables.difference[index][code] = AdpcmDifference(code, kAdpcmStepTable[index]);
      const int32_t next = static_cast<int32_t>(index) + kAdpcmIndexTable[code];
      tables.next[index][code] =
          static_cast<uint8_t>(std::clamp(next, 0, static_cast<int32_t>(kAdpcmMaxStepIndex)));
    }
  }
  return tables;
}

constexpr AdpcmStepTables kTables = MakeTables();

inline int32_t Clamp16(int32_t value) {
  return value < -32768 ? -32768 : (value > 32767 ? 32767 : value);
}

void DecodeChannelBlock(const uint8_t* block, int16_t* out, uint32_t stride) {
  int32_t predictor = static_cast<int16_t>(static_cast<uint16_t>(block[0] | block[1] << 8));
  uint32_t index = std::min<uint32_t>(block[2], kAdpcmMaxStepIndex);
  *out = static_cast<int16_t>(predictor);
  out += stride;
  for (uint32_t at = kAdpcmCodesOffset; at + 1 < kAdpcmChannelBlockBytes; ++at) {
    const uint8_t pair = block[at];
    const uint8_t low = pair & 0xF;
    predictor = Clamp16(predictor + kTables.difference[index][low]);
    index = kTables.next[index][low];
    *out = static_cast<int16_t>(predictor);
    out += stride;
    const uint8_t high = pair >> 4;
    predictor = Clamp16(predictor + kTables.difference[index][high]);
    index = kTables.next[index][high];
    *out = static_cast<int16_t>(predictor);
    out += stride;
  }
  // The block's last code leaves the step index alone.
  const uint8_t last = block[kAdpcmChannelBlockBytes - 1] & 0xF;
  *out = static_cast<int16_t>(Clamp16(predictor + kTables.difference[index][last]));
}

} // namespace

void DecodeAdpcmBlocks(const uint8_t* source, int16_t* destination, uint32_t blocks, uint32_t blockStride,
                       uint32_t channels) {
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint8_t* const block = source + static_cast<size_t>(b) * blockStride;
    int16_t* const frames = destination + static_cast<size_t>(b) * kAdpcmFramesPerBlock * channels;
    for (uint32_t c = 0; c < channels; ++c) {
      DecodeChannelBlock(block + c * kAdpcmChannelBlockBytes, frames + c, channels);
    }
  }
}

} // namespace SND
