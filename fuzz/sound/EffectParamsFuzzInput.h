#pragma once
// The input of fuzz_effect_params, shared by the target and its seed writer:
//   u8   choice: bits 0-3 the built-in effect (modulo their count, in registration
//        order), bits 4-5 the channel layout (mono, stereo, 5.1, quad), bits 6-7 the
//        sample rate (48000, 192000, 8000 or 50 Hz: a bank's media may carry any rate
//        but 0, and a voice's effects run at its media's rate)
//   the effect's parameter block, as a bank carries it
// The effect runs on 32-bit float samples.

#include <cstdint>
#include <iterator>

#include "sound/pipeline/SndAudioFormat.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"

namespace quill::fuzz {

inline constexpr uint32_t kEffectParamsFuzzMasks[] = {kSndMaskMono, kSndMaskStereo, kSndMask51, kSndMaskQuad};
inline constexpr uint32_t kEffectParamsFuzzRates[] = {48000, 192000, 8000, 50};

inline const SND::SndBuiltinPlugin& EffectParamsFuzzEffect(uint8_t choice) {
  return SND::kSndBuiltinEffects[(choice & 0x0F) % std::size(SND::kSndBuiltinEffects)];
}

inline uint32_t EffectParamsFuzzMask(uint8_t choice) {
  return kEffectParamsFuzzMasks[(choice >> 4) & 3];
}

inline SndAudioFormat EffectParamsFuzzFormat(uint8_t choice) {
  SndAudioFormat format;
  format.SetAll(kEffectParamsFuzzRates[(choice >> 6) & 3], EffectParamsFuzzMask(choice), 32, 4,
                SndSampleType::Float, true);
  return format;
}

inline uint8_t PackEffectParamsFuzzChoice(uint32_t effectIndex, uint32_t layoutIndex,
                                          uint32_t rateIndex = 0) {
  return static_cast<uint8_t>((effectIndex & 0x0F) | (layoutIndex & 3) << 4 | (rateIndex & 3) << 6);
}

} // namespace quill::fuzz
