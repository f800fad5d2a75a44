#include "sound/sources/adpcm/SndAdpcmFormat.h"

#include <algorithm>

#include "sound/core/SndTypes.h"
#include "sound/sources/adpcm/AdpcmTables.h"
#include "sound/sources/base/SndMediaHeader.h"

bool IsPlayableAdpcm(const SndMediaHeader& header) {
  // The bits per sample are not read: ADPCM media carry 4 there (or anything), and the
  // source publishes the 16 bits of what it decodes.
  return header.FormatTag() == kSndAdpcmFormatTag && header.HasPlayableLayout() &&
         header.BlockAlign() >= SND::kAdpcmChannelBlockBytes * header.Channels();
}

uint32_t AdpcmBlocksFor(uint32_t frames) {
  constexpr uint32_t kMaxBlocks = kSndBufferFrames / SND::kAdpcmFramesPerBlock;
  return std::clamp<uint32_t>(frames / SND::kAdpcmFramesPerBlock, 1, kMaxBlocks);
}
