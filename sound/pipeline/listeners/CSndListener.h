#pragma once
// The engine's eight listeners, and how a positioned voice reaches each speaker through
// them: distance curves, the cone, obstruction and occlusion, on the dry path to the
// voice's bus and the wet path to its environmental sends. Everything runs on the audio
// thread under the engine's main lock.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/core/SndVector.h"
#include "sound/core/engine/ISndPipeline.h"
#include "sound/core/engine/SndEngineTypes.h"
#include "sound/core/engine/SndNodeParams.h"
#include "sound/pipeline/SndSpeakerVolumes.h"
#include "sound/pipeline/listeners/SndSpatialVoice.h"

class CSndConversionTable;

struct SndListenerData {
  SndVector front{0.0f, 0.0f, 1.0f};
  SndVector top{0.0f, 1.0f, 0.0f};
  SndVector position{};
  SndSpeakerVolumes speakerOffsets; // dB, heard when not spatialized
  bool spatialized = true;
  // Rows: towards the front-right speaker, top, towards the front-left speaker; the
  // default front and top give the turn itself.
  float matrix[3][3] = {
      {0.70710677f, 0.0f, 0.70710677f}, {0.0f, 1.0f, 0.0f}, {-0.70710677f, 0.0f, 0.70710677f}};
  float scalingFactor = 1.0f;
};

// What one listener makes of one emitter position.
struct SndDistanceAttenuation {
  float distance = 0.0f;  // scaled
  float dryVolume = 0.0f; // dB, cone included
  float wetVolume = 0.0f; // dB
};

class CSndListener {
public:
  static constexpr uint32_t kNumListeners = kSndMaxListeners;
  static constexpr uint32_t kMaxRecords = 6;

  // Every listener to the defaults; audio mask all ones, feedback mask 0. 1.
  static SNDRESULT Init();

  // 31 for an index of 8 or more, or a frame that holds a value of no finite number.
  static SNDRESULT SetPosition(uint32_t index, const SndListenerPosition& position);
  // Indices from 8 up are ignored (and read 1.0).
  static void SetScalingFactor(uint32_t index, float factor);
  static float GetScalingFactor(uint32_t index);
  // `offsets` null keeps the stored offsets. 31 for an index of 8 or more.
  static SNDRESULT SetSpatialization(uint32_t index, bool spatialized, const SndGameSpeakerVolumes* offsets);
  static void SetListenerPipeline(uint32_t index, bool audio, bool feedback);

  static uint32_t GetAudioListenerMask() { return s_audioMask; }
  static uint32_t GetFeedbackListenerMask() { return s_feedbackMask; }
  static const SndListenerData& GetListener(uint32_t index) { return s_listeners[index]; }
  // Where a game object bound to the listener sounds: a millimetre in front of it,
  // facing it.
  static SndSoundPosition GetBoundPosition(uint32_t index);

  // The linear gains of every input channel of `channelMask` at each speaker, on the dry
  // path and (with sends) the wet path, for a voice that is not 2D. `params` gets its
  // low-pass raised; `dryPathLpf` the obstruction's low-pass of the dry path.
  static void ComputeSpeakerVolumes3D(const SndSpatialVoice& voice, SndAudioParams& params,
                                      uint32_t channelMask, SndSpeakerVolumes* wet, SndSpeakerVolumes* dry,
                                      float& dryPathLpf, bool hasSends);

  // Whether the voice is too quiet to be worth rendering.
  static bool IsBelowThreshold(const SndSpatialVoice& voice, const SndAudioParams& params,
                               uint32_t channelMask, bool hasSends);

  // The per-player motion gains of the voice, from the levels the 3D computation left
  // (game-defined) or from its dry gains (other types).
  static void ComputeFeedbackVolumes(SndFeedbackVolumes& block, uint32_t positioningType,
                                     float feedbackVolume, const SndSpeakerVolumes* dry, uint32_t numRecords);

  // Hands the game the linear gains of the voice's channels and copies its changes back.
  static void DoSpeakerVolumeMatrixCallback(SndPlayingID playingID, SndSpeakerVolumes* dry,
                                            SndSpeakerVolumes* wet, uint32_t channelMask, bool hasSends);

  // One listener and one emitter position; `listenerRelative` lets the cone apply to a
  // user-defined position. `coneFactor` keeps the smallest cone share seen.
  static SndDistanceAttenuation ComputeDistanceAttenuation(const SndVector& listenerPosition,
                                                           const SndSoundPosition& source, double divisor,
                                                           const SndSpatialVoice& voice, bool coneApplies,
                                                           float& coneFactor);

  // The cone's volume (dB, 0 or below) of an emitter whose listener lies along
  // `toListener`; `share` its place between the inner (0) and outer (1) angle.
  static float ApplyCone(const SndSpatialVoice& voice, const SndVector& toListener,
                         const SndVector& orientation, float& share);

private:
  static void BuildMatrix(SndListenerData& listener);

  static SndListenerData s_listeners[kNumListeners];
  static uint32_t s_audioMask;
  static uint32_t s_feedbackMask;
};
