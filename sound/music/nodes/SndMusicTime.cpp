/*
 * Converts music times to 32-bit sample counts at a given rate. Times in doubles go through
 * RoundToI32, which refuses what does not fit, whereas whole milliseconds and position sums go
 * through Saturate, which clamps. SndMusicConvertMeter builds on the refusing path and writes its
 * result only once every part is valid.
 */
#include "sound/music/nodes/SndMusicTime.h"

#include <cmath>
#include <limits>

#include "sound/pipeline/SndOutputTiming.h"

namespace {

constexpr double kMinI32 = static_cast<double>(std::numeric_limits<int32_t>::min());
constexpr double kMaxI32 = static_cast<double>(std::numeric_limits<int32_t>::max());

// Half away from zero, as the samples of every music time are rounded.
bool RoundToI32(double value, int32_t& out) {
  if (!std::isfinite(value)) {
    return false;
  }
  const double rounded = std::round(value);
  // Tested before the cast, because converting a double outside the integer's range is undefined.
  if (rounded < kMinI32 || rounded > kMaxI32) {
    return false;
  }
  out = static_cast<int32_t>(rounded);
  return true;
}

int32_t Saturate(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value < std::numeric_limits<int32_t>::min()) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

} // namespace

uint32_t SndMusicSampleRate() {
  return g_SndOutputTiming.sampleRate;
}

bool SndMusicMsToSamples(double ms, uint32_t rate, int32_t& out) {
  return RoundToI32(static_cast<double>(rate) * ms * 0.001, out);
}

int32_t SndMusicWholeMsToSamples(int64_t ms, uint32_t rate) {
  // Whole division drops the remainder: at 44100 this is 44, so 1000 ms gives 44000 samples, not
  // 44100. Below a rate of 1000 the result is 0.
  const int64_t perMs = rate / 1000;
  // |ms| < 2^63 / 2^32 keeps the product exact; beyond it the answer saturates anyway.
  constexpr int64_t kLimit = int64_t{1} << 31;
  if (ms > kLimit) {
    ms = kLimit;
  } else if (ms < -kLimit) {
    ms = -kLimit;
  }
  return Saturate(perMs * ms);
}

int32_t SndMusicLookAheadSamples(uint32_t ms, float ratio, uint32_t rate) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(ratio > 0.0f)) {
    return 0;
  }
  const double samples = std::round(static_cast<double>(ms) * static_cast<double>(ratio) * rate * 0.001);
  // Negated again, so an infinite product saturates instead of reaching the cast.
  if (!(samples < kMaxI32)) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(samples);
}

SNDRESULT SndMusicConvertMeter(double gridPeriodMs, double gridOffsetMs, float tempo, uint8_t beatsPerBar,
                               uint8_t beatValue, uint32_t rate, SndMeterInfo& out) {
  if (!(tempo > 0.0f) || beatValue == 0 || beatsPerBar == 0 || !(gridPeriodMs > 0.0)) {
    return SND_InvalidParameter;
  }
  SndMeterInfo meter;
  // At 48000 and tempo 120, a beat value of 4 gives 24000 samples and 8 gives 12000.
  const double beat = static_cast<double>(rate) * (60.0 / static_cast<double>(tempo)) * (4.0 / beatValue);
  if (!RoundToI32(beat, meter.beatDuration) || meter.beatDuration <= 0) {
    return SND_InvalidParameter;
  }
  // Multiplies the rounded beat, so a bar is an exact number of beats: 6 x 12000 is 72000. 64 bits
  // hold the product before the range check.
  const int64_t bar = int64_t{beatsPerBar} * meter.beatDuration;
  if (bar > std::numeric_limits<int32_t>::max()) {
    return SND_InvalidParameter;
  }
  meter.barDuration = static_cast<int32_t>(bar);
  // The offset, unlike the period, may be zero or negative.
  if (!SndMusicMsToSamples(gridPeriodMs, rate, meter.gridPeriod) || meter.gridPeriod <= 0 ||
      !SndMusicMsToSamples(gridOffsetMs, rate, meter.gridOffset)) {
    return SND_InvalidParameter;
  }
  out = meter;
  return SND_Success;
}

int32_t SndMusicAdd(int64_t a, int64_t b) {
  // Added in 64 bits, then clamped: 2000000000 + 500000000 gives 2147483647.
  return Saturate(a + b);
}
