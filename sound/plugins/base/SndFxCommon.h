#pragma once
// Rules every built-in effect shares: the tail that keeps a voice alive after its
// input ends, the linear gain ramp across a buffer, the channels an effect processes,
// and the conversions of parameter values into frame counts and gains.

#include <cmath>
#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/pipeline/SndAudioBuffer.h"
#include "sound/pipeline/SndAudioFormat.h"

namespace SND {

inline constexpr uint32_t kSndNotInTail = 0xFFFFFFFF;

// Some 500 dB below full scale, below any audible level. A feedback loop, a resonator or
// a filter that keeps such values ends circling in subnormal numbers that never reach
// zero, which it and every stage after it work through many times slower, at every
// sample for as long as it lives: they are kept as silence.
inline constexpr float kSndInaudible = 1.0e-25f;
inline float SndFlushInaudible(float v) {
  return std::fabs(v) < kSndInaudible ? 0.0f : v;
}
// Tail lengths stop short of the not-in-a-tail marker.
inline constexpr uint32_t kSndMaxTailFrames = 0xFFFFFFFE;

struct SndFxTail {
  uint32_t uRemaining = kSndNotInTail;
  uint32_t uTailLength = 0;
};

// Keeps pulling an effect whose input has ended until tailFrames of silence have run
// through it: pads the buffer with silence and reports data ready while any is left.
void SndFxApplyTailRule(SndFxTail& tail, uint32_t tailFrames, SndAudioBuffer& buffer);

// Multiplies the valid frames of channels [0, channels) by a gain moving linearly from
// `from` to `to` across the buffer's capacity; a constant gain when they are equal.
void SndFxApplyGainRamp(SndAudioBuffer& buffer, uint32_t channels, float from, float to);

// The channels an effect processes: all of them, or all but the LFE (the last one)
// when the mask has it and the effect leaves it alone.
uint32_t SndFxProcessedChannels(uint32_t channelMask, bool processLfe);

// A frame count computed in float, truncated: negative and NaN counts give 0 and
// unreasonably long ones are held to a bound, never an undefined conversion.
uint32_t SndFxToFrames(float frames);

// The loudest gain a level in dB may set. A bank's or a game parameter's level far
// above it (hundreds of dB, or infinite) is no level anyone mixes with: it would turn
// every sample into infinity, and infinity times silence into NaN, which then stays in
// every bus after it.
inline constexpr float kSndFxMaxGainDb = 96.0f;
// The same bound as a gain, 10^(96 / 20), for levels given as gains.
inline constexpr float kSndFxMaxGain = 63095.734f;

// A level in dB from outside held to what a gain can use: NaN counts as 0 dB, and
// anything above kSndFxMaxGainDb is held there. Levels down to minus infinity stay, as
// silence.
float SndFxBoundedDb(float db);

// 10^(dB / 20), of the level bounded by SndFxBoundedDb.
float SndFxDbToLin(float db);

// Every built-in effect skips time the same way: nothing changes.
[[nodiscard]] inline SNDRESULT SndFxTimeSkip(uint32_t /*frames*/) {
  return SND_DataReady;
}

} // namespace SND
