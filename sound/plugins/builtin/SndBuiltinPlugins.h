#pragma once
// The built-in effect plug-ins and codecs: their creation functions and the order in
// which the game's sound manager registers them (company ID 0 for all), the effects
// first.

#include <cstdint>

#include "sound/core/engine/CSndEffectsMgr.h"
#include "sound/plugins/SndPluginInterfaces.h"

// The Vorbis codec's sources: of streamed files, and of media in banks or in memory.
// Each makes the source of one playing sound; null when out of memory.
ISndSoftwareCodec* CreateVorbisFilePlugin(CSndPlaybackInstance* context);
ISndSoftwareCodec* CreateVorbisBankPlugin(CSndPlaybackInstance* context);

namespace SND {

[[nodiscard]] ISndPlugin* CreateRoomReverbFX(ISndPluginMemAlloc* allocator);
[[nodiscard]] ISndPluginParam* CreateRoomReverbFXParams(ISndPluginMemAlloc* allocator);
[[nodiscard]] ISndPlugin* CreateModalSynth(ISndPluginMemAlloc* allocator);
[[nodiscard]] ISndPluginParam* CreateModalSynthParams(ISndPluginMemAlloc* allocator);
[[nodiscard]] ISndPlugin* CreateParametricEQFX(ISndPluginMemAlloc* allocator);
[[nodiscard]] ISndPluginParam* CreateParametricEQFXParams(ISndPluginMemAlloc* allocator);
[[nodiscard]] ISndPlugin* CreateDelayFX(ISndPluginMemAlloc* allocator);
[[nodiscard]] ISndPluginParam* CreateDelayFXParams(ISndPluginMemAlloc* allocator);
[[nodiscard]] ISndPlugin* CreatePeakLimiterFX(ISndPluginMemAlloc* allocator);
[[nodiscard]] ISndPluginParam* CreatePeakLimiterFXParams(ISndPluginMemAlloc* allocator);
[[nodiscard]] ISndPlugin* CreateAudioInputSource(ISndPluginMemAlloc* allocator);
[[nodiscard]] ISndPluginParam* CreateAudioInputSourceParams(ISndPluginMemAlloc* allocator);

struct SndBuiltinPlugin {
  SndPluginType eType;
  uint32_t uCompanyId;
  uint32_t uPluginId;
  SndCreatePluginCallback pCreate;
  SndCreateParamCallback pCreateParams;
};

inline constexpr uint32_t kRoomReverbPluginId = 118;
inline constexpr uint32_t kModalSynthPluginId = 116;
inline constexpr uint32_t kParametricEQPluginId = 105;
inline constexpr uint32_t kDelayPluginId = 106;
inline constexpr uint32_t kPeakLimiterPluginId = 110;
inline constexpr uint32_t kAudioInputPluginId = 200;

// In registration order.
inline constexpr SndBuiltinPlugin kSndBuiltinEffects[] = {
    {SndPluginTypeEffect, 0, kRoomReverbPluginId, &CreateRoomReverbFX, &CreateRoomReverbFXParams},
    {SndPluginTypeEffect, 0, kModalSynthPluginId, &CreateModalSynth, &CreateModalSynthParams},
    {SndPluginTypeEffect, 0, kParametricEQPluginId, &CreateParametricEQFX, &CreateParametricEQFXParams},
    {SndPluginTypeEffect, 0, kDelayPluginId, &CreateDelayFX, &CreateDelayFXParams},
    {SndPluginTypeEffect, 0, kPeakLimiterPluginId, &CreatePeakLimiterFX, &CreatePeakLimiterFXParams},
};

struct SndBuiltinCodec {
  uint32_t uCompanyId;
  uint32_t uCodecId;
  SndCreateCodecCallback pFileFactory;
  SndCreateCodecCallback pBankFactory;
};

inline constexpr uint32_t kVorbisCodecId = 4;

// In registration order, after the effects.
inline constexpr SndBuiltinCodec kSndBuiltinCodecs[] = {
    {0, kVorbisCodecId, &CreateVorbisFilePlugin, &CreateVorbisBankPlugin},
};

// In registration order, after the codecs.
inline constexpr SndBuiltinPlugin kSndBuiltinSources[] = {
    {SndPluginTypeSource, 0, kAudioInputPluginId, &CreateAudioInputSource, &CreateAudioInputSourceParams},
};

} // namespace SND
