#pragma once
// The kernels that add voice buffers into bus mix buffers and turn the master mix into
// interleaved output frames. Every gain moves linearly across the buffer from the
// previous buffer's value to this one's, so volume and pan changes never click.

#include <cstdint>

#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndSpeakerVolumes.h"

struct SndMixerContext {
  uint32_t frames = kSndBufferFrames; // a multiple of 8
  float oneOverFrames = 1.0f / static_cast<float>(kSndBufferFrames);
};

class CSndMixer {
public:
  // out[i] += in[i] x (start + i x step), eight frames at a time.
  static void MixChannel(const SndMixerContext& context, const float* in, float* out, float start,
                         float step);

  // Channel to channel: entry k of the voice's one pair of records for planar channel k.
  static void MixStereoDirect(const SndMixerContext& context, const SndAudioBuffer& in, SndAudioBuffer& out,
                              const SndSpeakerVolumes& current, const SndSpeakerVolumes& previous);
  static void Mix51Direct(const SndMixerContext& context, const SndAudioBuffer& in, SndAudioBuffer& out,
                          const SndSpeakerVolumes& current, const SndSpeakerVolumes& previous);
  // Through the speaker-volume matrix: one record pair per input channel.
  static void MixNTo51(const SndMixerContext& context, const SndAudioBuffer& in, SndAudioBuffer& out,
                       const SndSpeakerVolumes* current, const SndSpeakerVolumes* previous);
  static void MixNToQuad(const SndMixerContext& context, const SndAudioBuffer& in, SndAudioBuffer& out,
                         const SndSpeakerVolumes* current, const SndSpeakerVolumes* previous);
  static void MixNToStereo(const SndMixerContext& context, const SndAudioBuffer& in, SndAudioBuffer& out,
                           const SndSpeakerVolumes* current, const SndSpeakerVolumes* previous);

  // Folds a record pair to a stereo start and step per side.
  struct StereoRamp {
    float leftStart, leftStep, rightStart, rightStep;
  };
  static StereoRamp ComputeStereoDownmixVolumes(const SndSpeakerVolumes& current,
                                                const SndSpeakerVolumes& previous, float oneOverFrames);

  // Master mix to interleaved output frames: {L, R}, or {FL, FR, C, LFE, RL, RR}.
  static void FinalMixStereo(const SndMixerContext& context, const SndAudioBuffer& mix, float* out,
                             const SndSpeakerVolumes& current, const SndSpeakerVolumes& previous);
  static void FinalMix51(const SndMixerContext& context, const SndAudioBuffer& mix, float* out,
                         const SndSpeakerVolumes& current, const SndSpeakerVolumes& previous);

  // The 256-bit forms run wherever the processor has them (they give the same samples);
  // false keeps to the 128-bit forms. Returns whether the 256-bit forms were in use.
  static bool UseAvx(bool enabled);
};
