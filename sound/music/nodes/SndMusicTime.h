#pragma once
// Milliseconds of the bank to samples of the output rate, for music. Values that give no
// sample count (not finite, or beyond what 32 bits hold) are refused where the bank
// gives times in doubles, and saturate where it gives whole milliseconds.

#include <cstdint>

#include "sound/core/SndTypes.h"
#include "sound/music/nodes/SndMusicTypes.h"

// The output rate the music is timed in.
uint32_t SndMusicSampleRate();

// rate x ms x 0.001, rounded half away from zero; false when not finite or not within
// 32 signed bits.
[[nodiscard]] bool SndMusicMsToSamples(double ms, uint32_t rate, int32_t& out);
// (rate / 1000, whole) x ms, held within 32 signed bits.
int32_t SndMusicWholeMsToSamples(int64_t ms, uint32_t rate);
// round(ms x ratio x rate x 0.001), held within 0 and the 32-bit limit; a ratio that is
// not a number, or below 0, counts as 0.
int32_t SndMusicLookAheadSamples(uint32_t ms, float ratio, uint32_t rate);

// The meter in samples: the beat from the tempo and the beat value, the bar from the
// beats per bar, the grid from its period and offset. SND_InvalidParameter (nothing
// written) for a tempo not above 0, a beat value or beats per bar of 0, a grid period
// not above 0, or a beat, bar or grid period that is not a positive 32-bit count.
SNDRESULT SndMusicConvertMeter(double gridPeriodMs, double gridOffsetMs, float tempo, uint8_t beatsPerBar,
                               uint8_t beatValue, uint32_t rate, SndMeterInfo& out);

// Sums and differences of sample positions, held within 32 signed bits.
int32_t SndMusicAdd(int64_t a, int64_t b);
