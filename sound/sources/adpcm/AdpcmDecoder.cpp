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

// One channel block being decoded: where its codes are read and its frames written.
struct Lane {
  const uint8_t* block;
  int16_t* out;
  int32_t predictor;
  uint32_t index;

  void Start(const uint8_t* channelBlock, int16_t* frames) {
    block = channelBlock;
    out = frames;
    predictor = static_cast<int16_t>(static_cast<uint16_t>(block[0] | block[1] << 8));
    index = std::min<uint32_t>(block[2], kAdpcmMaxStepIndex);
    *out = static_cast<int16_t>(predictor);
  }
  void Code(uint8_t code, uint32_t frame, uint32_t stride) {
    predictor = Clamp16(predictor + kTables.difference[index][code]);
    index = kTables.next[index][code];
    out[frame * stride] = static_cast<int16_t>(predictor);
  }
  // The block's last code leaves the step index alone.
  void Last(uint32_t stride) {
    const uint8_t code = block[kAdpcmChannelBlockBytes - 1] & 0xF;
    out[(kAdpcmFramesPerBlock - 1) * stride] =
        static_cast<int16_t>(Clamp16(predictor + kTables.difference[index][code]));
  }
};

// Each code depends on the one before it, so a block alone is one long chain of table
// reads and clamps; the channel blocks of a buffer are independent of each other, and
// decoded in step, several at a time, their chains overlap.
template <uint32_t kLanes> void DecodeLanes(Lane (&lanes)[kLanes], uint32_t stride) {
  uint32_t frame = 1;
  for (uint32_t at = kAdpcmCodesOffset; at + 1 < kAdpcmChannelBlockBytes; ++at, frame += 2) {
    for (Lane& lane : lanes) {
      lane.Code(lane.block[at] & 0xF, frame, stride);
    }
    for (Lane& lane : lanes) {
      lane.Code(lane.block[at] >> 4, frame + 1, stride);
    }
  }
  for (Lane& lane : lanes) {
    lane.Last(stride);
  }
}

} // namespace

void DecodeAdpcmBlocks(const uint8_t* source, int16_t* destination, uint32_t blocks, uint32_t blockStride,
                       uint32_t channels) {
  constexpr uint32_t kLanes = 8;
  Lane group[kLanes];
  uint32_t grouped = 0;
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint8_t* const block = source + static_cast<size_t>(b) * blockStride;
    int16_t* const frames = destination + static_cast<size_t>(b) * kAdpcmFramesPerBlock * channels;
    for (uint32_t c = 0; c < channels; ++c) {
      group[grouped++].Start(block + c * kAdpcmChannelBlockBytes, frames + c);
      if (grouped == kLanes) {
        DecodeLanes(group, channels);
        grouped = 0;
      }
    }
  }
  for (uint32_t i = 0; i < grouped; ++i) {
    Lane one[1] = {group[i]};
    DecodeLanes(one, channels);
  }
}

} // namespace SND
