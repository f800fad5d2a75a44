/*
 * Accepts a header only if its fields agree with each other: 16-bit stereo must have 4-byte
 * frames.
 */
#include "sound/sources/pcm/SndPcmFormat.h"

#include "sound/sources/base/SndMediaHeader.h"

bool IsPlayablePcm(const SndMediaHeader& header) {
  return header.FormatTag() == kSndPcmFormatTag && header.HasPlayableLayout() &&
         header.BitsPerSample() == 16 && header.BlockAlign() == header.Channels() * 2u;
}
