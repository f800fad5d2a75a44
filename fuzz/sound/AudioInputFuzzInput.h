#pragma once
// Input of fuzz_audio_input: a byte choosing the sample layout (modulo 6), a u16 of the
// frames the game claims to have written, then the parameter block.

#include <cstdint>

#include "sound/pipeline/SndAudioFormat.h"

namespace quill::fuzz {

inline constexpr uint32_t kAudioInputLayouts = 6;

// Planar floats mono and stereo; interleaved stereo of 8, 16, 32 and 24 bits (the last
// left unscaled).
inline SndAudioFormat AudioInputFuzzFormat(uint8_t choice) {
  SndAudioFormat format;
  switch (choice % kAudioInputLayouts) {
  case 0:
    format.SetAll(48000, 0x4, 32, 4, SndSampleType::Float, true);
    break;
  case 1:
    format.SetAll(48000, 0x3, 32, 8, SndSampleType::Float, true);
    break;
  case 2:
    format.SetAll(48000, 0x3, 8, 2, SndSampleType::Integer, false);
    break;
  case 3:
    format.SetAll(48000, 0x3, 16, 4, SndSampleType::Integer, false);
    break;
  case 4:
    format.SetAll(48000, 0x3, 32, 8, SndSampleType::Integer, false);
    break;
  default:
    format.SetAll(48000, 0x3, 24, 6, SndSampleType::Integer, false);
    break;
  }
  return format;
}

} // namespace quill::fuzz
