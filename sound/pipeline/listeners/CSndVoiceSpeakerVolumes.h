#pragma once
// A voice's speaker volumes for one buffer: the gains of each input channel at each
// speaker at the start and at the end of the buffer, on the dry path and, when its bus
// hosts the environmental sends, the wet path; and whether the voice is below the
// volume threshold. 2D voices are panned here, positioned voices by the listeners.
// One per voice context, which keeps it across buffers.

#include <cstdint>

#include "sound/core/engine/SndEngineTypes.h"
#include "sound/core/engine/SndNodeParams.h"
#include "sound/pipeline/SndSpeakerVolumes.h"
#include "sound/pipeline/listeners/SndSpatialVoice.h"

// What pans a 2D voice, as the panner takes it.
struct SndVoicePan2D {
  float panX = 0.0f; // -100 left .. 100 right
  float panY = 0.0f; // -100 rear .. 100 front
  uint16_t centrePercent = 0;
  uint8_t panFlag = 0;
};

using SndPan2DFunc = void (*)(float panX, float panY, float centre, bool panning, uint32_t channelMask,
                              SndSpeakerVolumes* out);

class CSndVoiceSpeakerVolumes {
public:
  static constexpr uint32_t kMaxChannels = kSndMaxVoiceChannels;

  // `pan2D` stands in for the speaker panner (a test counts its calls).
  explicit CSndVoiceSpeakerVolumes(SndPan2DFunc pan2D = nullptr);

  // Fills the gains of this buffer on the dry path and, when the bus hosts the sends, the
  // wet path, and the dry path's low-pass value; answers whether the voice is below the
  // threshold. `params` may get its low-pass raised by the listeners.
  bool Compute(const SndSpatialVoice& voice, const SndVoicePan2D& pan, SndAudioParams& params,
               uint32_t channelMask, bool hostsSends, SndVoiceGains& dry, SndVoiceGains& wet,
               float& dryPathLpf);

  // Whether a buffer went through already (its end gains are the next one's start).
  bool HasHistory() const { return m_updated; }

private:
  struct Inputs2D {
    SndVoicePan2D pan;
    float volume = 0.0f;
    float lfe = 0.0f;
    float dryLevel = 0.0f;
    float feedbackVolume = 0.0f;
    uint32_t channelMask = 0; // gains laid out for another layout are never reused
    bool operator==(const Inputs2D& other) const;
  };

  // Everything the listeners read to place the voice, compared byte for byte: a
  // positioned voice whose emitter, listeners and parameters hold still keeps its gains.
  struct Inputs3D {
    static constexpr uint32_t kMaxPositions = 8;
    uint32_t generation;
    uint32_t positioningType;
    uint32_t channelMask;
    uint32_t mode;
    const void* attenuation;
    const void* gameObj;
    const void* environments;
    float centre;
    float coneOutsideVolume;
    float coneLowPass;
    float volume;
    float lfe;
    float lpf;
    float dryLevel;
    float scaling;
    uint16_t numPositions;
    uint8_t positioningFlags;
    uint8_t listenerMask;
    uint8_t obstruction[kSndMaxListeners];
    uint8_t occlusion[kSndMaxListeners];
    uint8_t hostsSends;
    uint8_t isFeedbackVoice;
    uint8_t hasPositions;
    uint8_t positions[kMaxPositions * sizeof(SndSoundPosition)]; // as the game object holds them
  };

  // False when the voice's gains must be worked out afresh each buffer whatever holds
  // still: a motion block or the game's callback takes part, or there are too many
  // positions to keep.
  static bool Capture3D(const SndSpatialVoice& voice, const SndAudioParams& params, uint32_t channelMask,
                        bool hostsSends, Inputs3D& inputs);

  void Compute3D(const SndSpatialVoice& voice, SndAudioParams& params, uint32_t channelMask, bool hostsSends,
                 SndVoiceGains& dry, SndVoiceGains& wet, float& dryPathLpf);

  bool Compute2D(const SndSpatialVoice& voice, const SndVoicePan2D& pan, const SndAudioParams& params,
                 uint32_t channelMask, bool hostsSends, SndVoiceGains& dry, SndVoiceGains& wet,
                 float& dryPathLpf);

  SndPan2DFunc m_pan2D;
  Inputs2D m_last2D;
  bool m_has2D = false;
  Inputs3D m_last3D{};
  bool m_has3D = false;
  SndSpeakerVolumes m_3DDry[kMaxChannels];
  SndSpeakerVolumes m_3DWet[kMaxChannels];
  float m_3DLpf = 0.0f;
  float m_3DDryPathLpf = 0.0f;
  bool m_updated = false;
  float m_lastDry[kMaxChannels][6] = {};
  float m_lastWet[kMaxChannels][6] = {};
};
