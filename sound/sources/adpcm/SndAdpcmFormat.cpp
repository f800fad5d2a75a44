#include "sound/sources/adpcm/SndAdpcmFormat.h"

#include "sound/sources/adpcm/AdpcmTables.h"
#include "sound/sources/base/SndMediaHeader.h"

bool IsPlayableAdpcm(const SndMediaHeader& header) {
  return header.FormatTag() == kSndAdpcmFormatTag && header.HasPlayableLayout() &&
         header.BitsPerSample() == 16 &&
         header.BlockAlign() >= SND::kAdpcmChannelBlockBytes * header.Channels();
}
