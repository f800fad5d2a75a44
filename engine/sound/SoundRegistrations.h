#pragma once

#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/plugins/SndPluginInterfaces.h"
#include "sound/plugins/builtin/SndBuiltinPlugins.h"

#include <array>
#include <cstddef>
#include <cstdint>

// One factory the game's sound manager registers with the sound engine at its start: a
// plug-in (its creation and parameter-creation functions) or, with the type
// SndPluginTypeCodec, a codec (its file-source and bank-source factories).
struct SoundRegistration {
  SndPluginType type = SndPluginTypeNone;
  std::uint32_t companyId = 0;
  std::uint32_t id = 0;
  SND::SndCreatePluginCallback create = nullptr;
  SND::SndCreateParamCallback createParams = nullptr;
  SndCreateCodecCallback fileFactory = nullptr;
  SndCreateCodecCallback bankFactory = nullptr;
};

// Every registration, in the order the engine receives them, all of company 0: the
// built-in effects, then the Vorbis codec (4), then the audio-input source (200).
inline constexpr auto kSoundRegistrations = [] {
  constexpr std::size_t kEffects = std::size(SND::kSndBuiltinEffects);
  constexpr std::size_t kCodecs = std::size(SND::kSndBuiltinCodecs);
  std::array<SoundRegistration, kEffects + kCodecs + std::size(SND::kSndBuiltinSources)> table{};
  for (std::size_t i = 0; i < kEffects; ++i) {
    const SND::SndBuiltinPlugin& effect = SND::kSndBuiltinEffects[i];
    table[i] = {effect.eType, effect.uCompanyId, effect.uPluginId, effect.pCreate, effect.pCreateParams};
  }
  for (std::size_t i = 0; i < std::size(SND::kSndBuiltinCodecs); ++i) {
    const SND::SndBuiltinCodec& codec = SND::kSndBuiltinCodecs[i];
    table[kEffects + i] = {SndPluginTypeCodec, codec.uCompanyId,  codec.uCodecId, nullptr, nullptr,
                           codec.pFileFactory, codec.pBankFactory};
  }
  for (std::size_t i = 0; i < std::size(SND::kSndBuiltinSources); ++i) {
    const SND::SndBuiltinPlugin& source = SND::kSndBuiltinSources[i];
    table[kEffects + kCodecs + i] = {source.eType, source.uCompanyId, source.uPluginId, source.pCreate,
                                     source.pCreateParams};
  }
  return table;
}();
