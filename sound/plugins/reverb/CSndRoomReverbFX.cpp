/*
 * Builds the delay lines, filters and diffusers of a room reverb and keeps them in step with its
 * parameters while sound runs. Init makes every part once. After that, Execute first rebuilds the
 * parts whose setup values changed, then recomputes coefficients for changed run-time values, and
 * only then processes the buffer. Changes are found by comparing the parameters with the copies in
 * m_prevSetup and m_prevRunTime. Parts that could not be rebuilt stay marked in m_uUnbuiltParts,
 * and no buffer is processed until they are made.
 */
#include "sound/plugins/reverb/CSndRoomReverbFX.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/core/math/SndSaturate.h"
#include "sound/plugins/base/SndPluginAlloc.h"
#include "sound/plugins/reverb/SndReverbPatterns.h"
#include "sound/plugins/reverb/SndReverbRandom.h"

namespace {

constexpr uint32_t kChannelRearLeft = 0x10;
constexpr uint32_t kChannelRearRight = 0x20;

// Frames of a time in milliseconds at this rate, computed as rate x ms x 0.001.
uint32_t MsToFrames(uint32_t sampleRate, float ms) {
  return SND::SndFxToFrames(static_cast<float>(sampleRate) * ms * 0.001f);
}

SND::SndBiquadShape ToneCurveShape(uint32_t curve) {
  switch (curve) {
  case 0:
    return SND::SndBiquadShape::LowShelf;
  case 1:
    return SND::SndBiquadShape::Peaking;
  case 2:
    return SND::SndBiquadShape::HighShelf;
  case 4:
    return SND::SndBiquadShape::HighPass;
  case 5:
    return SND::SndBiquadShape::BandPass;
  case 6:
    return SND::SndBiquadShape::Notch;
  // Curve 3 and any value above 6 end up here as well.
  default:
    return SND::SndBiquadShape::LowPass;
  }
}

} // namespace

SNDRESULT CSndRoomReverbFX::GetPluginInfo(SndPluginInfo& info) {
  info = {SndPluginTypeEffect, 1, 0};
  return SND_Success;
}

// The result decides whether BuildReflections and BuildRearDelays allocate anything and how many
// instances BuildToneFilters makes for position 1, so m_uReflectionChannels has to be current
// before any of them runs.
uint32_t CSndRoomReverbFX::ComputeReflectionChannels() const {
  // A pattern index past the table names no pattern: no early reflections.
  const bool enabled =
      m_pParams->setup.bEREnabled && m_pParams->setup.uPatternIndex < SND::kSndReverbPatternCount;
  return enabled && m_uChannelMask != kSndSpeakerLfe ? 2u : 0u;
}

SNDRESULT CSndRoomReverbFX::Init(SND::ISndPluginMemAlloc* allocator, SND::ISndEffectContext* context,
                                 SND::ISndPluginParam* params, const SndAudioFormat& format) {
  if (allocator == nullptr || params == nullptr) {
    return SND_InvalidParameter;
  }
  m_uSampleRate = format.sampleRate;
  m_uChannelMask = format.ChannelMask();
  m_pParams = static_cast<CSndRoomReverbFXParams*>(params);
  m_pAllocator = allocator;
  m_uDelayUnitCount = std::min(m_pParams->setup.uDelayUnits, kMaxDelayUnits);
  m_bEnvironmental = context != nullptr && context->IsEnvironmentalEffect();
  // An environmental effect puts out only the reverberated sound. The zero is written into the
  // parameters themselves, so ApplyRunTimeChanges has to write it again after each change.
  if (m_bEnvironmental) {
    m_pParams->runTime.fDryLevel = 0.0f;
  }
  m_prevRunTime = m_pParams->runTime;
  m_uReflectionChannels = ComputeReflectionChannels();
  // A blocker's coefficient beyond 1 (a frequency that is negative) makes it grow without
  // bound, and NaN makes it NaN. At -1 and below (a corner at a third of the rate or
  // above) its pole sits at half the rate or past it: the late sound held a tone there
  // for good, or grew. Held to [0, 1], where at worst the blocker passes the difference
  // of two samples, NaN counting as 0.
  const float dcCoef =
      std::clamp(SndFiniteOrZero(1.0f - 2.0f * 3.1415927f * m_pParams->tuning.fDCBlockerFrequency /
                                            static_cast<float>(m_uSampleRate)),
                 0.0f, 1.0f);
  // At 48000 Hz a corner of 40 Hz gives 1 - 6.2832 x 40 / 48000, about 0.9948. Neither
  // ApplySetupChanges nor ApplyRunTimeChanges computes this again.
  for (SND::SndReverbDCBlocker& blocker : m_dcBlockers) {
    blocker.fCoef = dcCoef;
  }
  // Each step runs only if the one before it succeeded. What was already built when a step fails
  // stays in the members, where Term releases it.
  SNDRESULT result = BuildToneFilters();
  if (result == SND_Success) {
    result = BuildNetwork();
  }
  if (result == SND_Success) {
    result = BuildReflections();
  }
  if (result == SND_Success) {
    result = BuildPreDelay();
  }
  if (result == SND_Success) {
    result = BuildRearDelays();
  }
  if (result == SND_Success) {
    result = BuildDiffusers();
  }
  if (result != SND_Success) {
    return result;
  }
  ComputeTailLength();
  // The copy and the cleared flag keep the first Execute from rebuilding what was just built.
  m_prevSetup = m_pParams->setup;
  m_pParams->bSetupChanged = 0;
  return SND_Success;
}

// The pre-delay is in milliseconds and the decay time in seconds: 25 ms and 1.2 s at 48000 Hz make
// 1.225 x 48000, or 58800 frames. It has to run again whenever either value changes.
void CSndRoomReverbFX::ComputeTailLength() {
  m_uTailLength = SND::SndFxToFrames((m_pParams->setup.fPreDelay * 0.001f + m_pParams->runTime.fDecayTime) *
                                     static_cast<float>(m_uSampleRate));
}

SNDRESULT CSndRoomReverbFX::BuildNetwork() {
  FreeNetwork();
  const uint32_t units = m_uDelayUnitCount;
  // Dividing by the square root of the unit count keeps the power of the summed units about level
  // as units are added: 4 units give 0.5 and 16 give 0.25.
  m_fNetworkGain = units > 1 ? 1.0f / std::sqrt(static_cast<float>(units)) : 1.0f;
  if (units == 0) {
    return SND_Success;
  }
  // Multiplied in 64 bits so that an oversized product is caught instead of wrapping in the
  // allocator's 32-bit size.
  const uint64_t bytes = static_cast<uint64_t>(units) * sizeof(SND::SndReverbDelayUnit);
  if (bytes > UINT32_MAX) {
    return SND_InsufficientMemory;
  }
  m_pDelayUnits = static_cast<SND::SndReverbDelayUnit*>(m_pAllocator->Malloc(static_cast<uint32_t>(bytes)));
  if (m_pDelayUnits == nullptr) {
    return SND_InsufficientMemory;
  }
  // All units are constructed before any line is allocated, so after a failure further down
  // FreeNetwork can walk the whole array.
  for (uint32_t k = 0; k < units; ++k) {
    new (&m_pDelayUnits[k]) SND::SndReverbDelayUnit();
  }

  const SndReverbTuningValues& tuning = m_pParams->tuning;
  const SndReverbSetupValues& setup = m_pParams->setup;
  const uint32_t lineCount = 4 * units;
  // Room size and shape are percentages that blend between two tuning limits. With limits of 50
  // and 150 ms a size of 40 gives a longest time of 90 ms; with ratios of 0.4 and 0.8 a shape of
  // 50 gives 0.6, and so a shortest time of 54 ms.
  const float longest =
      (tuning.fLongestLongestDelay - tuning.fShortestLongestDelay) * setup.fRoomSize * 0.01f +
      tuning.fShortestLongestDelay;
  const float shortest =
      ((tuning.fLargestDelayRatio - tuning.fSmallestDelayRatio) * setup.fRoomShape * 0.01f +
       tuning.fSmallestDelayRatio) *
      longest;
  float* times = SND::SndPluginAllocFloats(m_pAllocator, lineCount);
  if (times == nullptr) {
    return SND_InsufficientMemory;
  }
  // The seed is a constant, so rebuilding with the same values draws the same jitter and the room
  // sounds the same again.
  SND::SndReverbRandom random(SND::kSndReverbSeedDelays);
  // There is at least one unit here, so lineCount is 4 or more and the division by lineCount - 1
  // cannot be by zero.
  for (uint32_t i = 0; i < lineCount; ++i) {
    float t =
        shortest + static_cast<float>(i) * 2.0f * (longest - shortest) / static_cast<float>(lineCount - 1);
    t += static_cast<float>(random.Next()) * tuning.fDelayJitter * 0.01f * t;
    times[i] = t;
  }
  // Jitter can put neighbouring times out of order, and the loop below hands out lengths by rank.
  std::sort(times, times + lineCount);
  uint32_t previous = 0;
  SNDRESULT result = SND_Success;
  // With 4 units, unit 0 gets ranks 0, 4, 8 and 12, so every unit has a mix of short and long
  // lines instead of one unit getting all the short ones. A failure ends the loop without
  // returning, because the scratch array still has to be released.
  for (uint32_t i = 0; i < lineCount && result == SND_Success; ++i) {
    const uint32_t length = SND::SndReverbPrimeLength(MsToFrames(m_uSampleRate, times[i]), previous);
    previous = length;
    // Line j of unit k takes the (j x units + k)-th shortest length.
    result = m_pDelayUnits[i % units].lines[i / units].Alloc(m_pAllocator, length);
  }
  m_pAllocator->Free(times);

  SND::SndReverbRandom inputRandom(SND::kSndReverbSeedUnitInputs);
  for (uint32_t k = 0; k < units && result == SND_Success; ++k) {
    // The total is shared out evenly before jitter: 80 ms over 4 units is 20 ms each.
    const float each = tuning.fUnitInputDelayTotal / static_cast<float>(units) *
                       (1.0f + static_cast<float>(inputRandom.Next()) * tuning.fUnitInputDelayJitter * 0.01f);
    result = m_pDelayUnits[k].inputDelay.Alloc(m_pAllocator, MsToFrames(m_uSampleRate, each));
  }
  if (result != SND_Success) {
    return result;
  }
  SetNetworkDamping();
  return SND_Success;
}

// Walks m_uDelayUnitCount units, so the count must still be the one the array was built with. The
// lines and input delays own memory of their own and have to go before the array that holds them.
void CSndRoomReverbFX::FreeNetwork() {
  if (m_pDelayUnits == nullptr) {
    return;
  }
  for (uint32_t k = 0; k < m_uDelayUnitCount; ++k) {
    for (SND::SndReverbDelayLine& line : m_pDelayUnits[k].lines) {
      line.Free(m_pAllocator);
    }
    m_pDelayUnits[k].inputDelay.Free(m_pAllocator);
  }
  SND::SndPluginFreeArray(m_pAllocator, m_pDelayUnits);
}

void CSndRoomReverbFX::SetNetworkDamping() {
  // The pointer is tested too, because the count can be above zero while a failed allocation has
  // left no array.
  for (uint32_t k = 0; k < m_uDelayUnitCount && m_pDelayUnits != nullptr; ++k) {
    m_pDelayUnits[k].SetDamping(m_pParams->runTime.fDecayTime, m_pParams->runTime.fHFDamping, m_uSampleRate);
  }
}

// Turns the diffusers on one after another, from the last to the first, each over a span of 25,
// since 25 x 0.0247212 is 0.61803. At a diffusion of 60, diffusers 3 and 2 are at the full
// 0.61803, diffuser 1 is at about 0.247 and diffuser 0 is still at 0.
void CSndRoomReverbFX::SetDiffuserCoefs() {
  const float diffusion = m_pParams->runTime.fDiffusion;
  for (uint32_t k = 0; k < 4; ++k) {
    const float c = diffusion * 0.0247212f - static_cast<float>(3 - k) * 0.61803f;
    // A diffusion that is not a number leaves the diffusers off rather than NaN.
    m_diffusers[k].fCoef = std::isnan(c) ? 0.0f : std::clamp(c, 0.0f, 0.61803f);
  }
}

SNDRESULT CSndRoomReverbFX::BuildDiffusers() {
  const SndReverbTuningValues& tuning = m_pParams->tuning;
  SND::SndReverbRandom random(SND::kSndReverbSeedDiffusers);
  float times[4];
  float base = tuning.fFirstDiffuserDelay;
  // Each time is a fixed percentage of the one before: 20 ms at a ratio of 70 gives 20, 14, 9.8
  // and 6.86 ms before jitter.
  for (float& t : times) {
    t = base * (1.0f + static_cast<float>(random.Next()) * tuning.fDiffuserJitter * 0.01f);
    base *= tuning.fDiffuserDelayRatio * 0.01f;
  }
  // In rising order the longest delay lands in diffuser 3, the first one SetDiffuserCoefs turns
  // on.
  std::sort(times, times + 4);
  uint32_t previous = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t length = SND::SndReverbPrimeLength(MsToFrames(m_uSampleRate, times[k]), previous);
    previous = length;
    if (m_diffusers[k].Alloc(m_pAllocator, length) != SND_Success) {
      return SND_InsufficientMemory;
    }
  }
  SetDiffuserCoefs();
  return SND_Success;
}

// Releases the old delay and unit first, so it serves both the first build and every rebuild, and
// switching the reflections off gives their memory back.
SNDRESULT CSndRoomReverbFX::BuildReflections() {
  m_reflectionDelay.Free(m_pAllocator);
  if (m_pReflectionUnit != nullptr) {
    m_pReflectionUnit->Free(m_pAllocator);
    SND::SndPluginDelete(m_pAllocator, m_pReflectionUnit);
    m_pReflectionUnit = nullptr;
  }
  if (m_uReflectionChannels == 0) {
    return SND_Success;
  }
  const SND::SndReverbPattern* pattern = SND::SndGetReverbPattern(m_pParams->setup.uPatternIndex);
  // Both sides need at least one entry, because the first of each is read below.
  if (pattern == nullptr || pattern->uLeftCount == 0 || pattern->uRightCount == 0) {
    return SND_Fail;
  }
  // A time scale of 100 doubles the pattern's times and -100 halves them. With first entries at 12
  // ms left and 15 ms right, a scale of 100 gives a shared delay of 24 ms, about 1152 frames at
  // 48000 Hz.
  const float s = std::exp2(m_pParams->setup.fTimeScale * 0.01f);
  const float first = std::min(pattern->pLeft[0].fTime, pattern->pRight[0].fTime) * s;
  const uint32_t delay = MsToFrames(m_uSampleRate, first);
  if (delay != 0 && m_reflectionDelay.Alloc(m_pAllocator, delay) != SND_Success) {
    return SND_InsufficientMemory;
  }
  m_pReflectionUnit = SND::SndPluginNew<SND::SndReverbReflectionUnit>(m_pAllocator);
  if (m_pReflectionUnit == nullptr) {
    return SND_InsufficientMemory;
  }
  return m_pReflectionUnit->Build(m_pAllocator, m_pParams->setup.uPatternIndex, m_pParams->setup.fTimeScale,
                                  m_uSampleRate);
}

// Both lines are released before the early return, so setting the delay to zero or turning the
// reflections off leaves none behind. A line is made only for a rear speaker the layout has.
SNDRESULT CSndRoomReverbFX::BuildRearDelays() {
  m_rearDelays[0].Free(m_pAllocator);
  m_rearDelays[1].Free(m_pAllocator);
  const uint32_t length = MsToFrames(m_uSampleRate, m_pParams->setup.fRearDelay);
  if (m_uReflectionChannels == 0 || length == 0) {
    return SND_Success;
  }
  if ((m_uChannelMask & kChannelRearLeft) != 0 &&
      m_rearDelays[0].Alloc(m_pAllocator, length) != SND_Success) {
    return SND_InsufficientMemory;
  }
  if ((m_uChannelMask & kChannelRearRight) != 0 &&
      m_rearDelays[1].Alloc(m_pAllocator, length) != SND_Success) {
    return SND_InsufficientMemory;
  }
  return SND_Success;
}

SNDRESULT CSndRoomReverbFX::BuildPreDelay() {
  m_preDelay.Free(m_pAllocator);
  const uint32_t length = MsToFrames(m_uSampleRate, m_pParams->setup.fPreDelay);
  // A length of zero is valid and leaves the pre-delay without a buffer.
  if (length != 0 && m_preDelay.Alloc(m_pAllocator, length) != SND_Success) {
    return SND_InsufficientMemory;
  }
  return SND_Success;
}

SNDRESULT CSndRoomReverbFX::BuildToneFilters() {
  SND::SndPluginFreeArray(m_pAllocator, m_pToneFilters);
  m_uToneFilterCount = 0;
  const SndReverbSetupValues& setup = m_pParams->setup;
  for (uint32_t f = 0; f < kSndReverbToneFilters; ++f) {
    const uint32_t position = setup.uFilterPosition[f];
    uint32_t instances = 0;
    if (setup.bFiltersEnabled) {
      // Position 1 takes one instance per reflection channel, because each channel needs its own
      // filter memory; positions 2 and 3 take one, and any other value none. Instances are packed
      // in filter order: positions 1, 0 and 2 with two reflection channels give counts 2, 0 and 1,
      // starting at 0, 2 and 2.
      instances = position == 1 ? m_uReflectionChannels : (position == 2 || position == 3) ? 1u : 0u;
    }
    m_uFirstToneFilter[f] = m_uToneFilterCount;
    m_uToneFilterInstances[f] = static_cast<uint8_t>(instances);
    m_uToneFilterCount = static_cast<uint8_t>(m_uToneFilterCount + instances);
  }
  if (m_uToneFilterCount == 0) {
    return SND_Success;
  }
  m_pToneFilters = static_cast<SND::SndReverbToneFilter*>(
      m_pAllocator->Malloc(m_uToneFilterCount * sizeof(SND::SndReverbToneFilter)));
  if (m_pToneFilters == nullptr) {
    // With the counts at zero, Reset and ComputeToneFilter find no instances and do not touch the
    // missing array.
    m_uToneFilterCount = 0;
    std::fill_n(m_uToneFilterInstances, kSndReverbToneFilters, uint8_t{0});
    return SND_InsufficientMemory;
  }
  std::fill_n(m_pToneFilters, m_uToneFilterCount, SND::SndReverbToneFilter{});
  for (uint32_t f = 0; f < kSndReverbToneFilters; ++f) {
    ComputeToneFilter(f);
  }
  return SND_Success;
}

// Computes the coefficients once and gives them to every instance of the filter. The filter memory
// is left alone, so a change during playback does not restart the filter. Values that give no
// usable filter only clear bUsable and keep the old coefficients.
void CSndRoomReverbFX::ComputeToneFilter(uint32_t filter) {
  const SndReverbToneFilterValues& values = m_pParams->runTime.filters[filter];
  SND::SndBiquadCoefs coefs;
  const bool usable = SND::SndComputeBiquad(ToneCurveShape(m_pParams->setup.uFilterCurve[filter]),
                                            static_cast<float>(m_uSampleRate), values.fFrequency,
                                            values.fGain, values.fQ, coefs);
  for (uint32_t i = 0; i < m_uToneFilterInstances[filter]; ++i) {
    SND::SndReverbToneFilter& instance = m_pToneFilters[m_uFirstToneFilter[filter] + i];
    instance.bUsable = usable;
    if (usable) {
      instance.coefs = coefs;
    }
  }
}

// Clears the sound held in the parts but keeps their buffers, lengths and coefficients, so nothing
// has to be built again afterwards.
SNDRESULT CSndRoomReverbFX::Reset() {
  for (SND::SndReverbDelayLine* line :
       {&m_preDelay, &m_reflectionDelay, &m_rearDelays[0], &m_rearDelays[1]}) {
    line->Clear();
  }
  if (m_pReflectionUnit != nullptr) {
    m_pReflectionUnit->Clear();
  }
  for (SND::SndReverbDCBlocker& blocker : m_dcBlockers) {
    blocker.fPrevIn = 0.0f;
    blocker.fPrevOut = 0.0f;
  }
  for (uint32_t k = 0; k < m_uDelayUnitCount && m_pDelayUnits != nullptr; ++k) {
    m_pDelayUnits[k].Clear();
  }
  for (uint32_t i = 0; i < m_uToneFilterCount; ++i) {
    m_pToneFilters[i].state = SND::SndBiquadState{};
  }
  for (SND::SndReverbDiffuser& diffuser : m_diffusers) {
    diffuser.Clear();
  }
  return SND_Success;
}

SNDRESULT CSndRoomReverbFX::Term(SND::ISndPluginMemAlloc* allocator) {
  for (SND::SndReverbDelayLine* line :
       {&m_preDelay, &m_reflectionDelay, &m_rearDelays[0], &m_rearDelays[1]}) {
    line->Free(allocator);
  }
  if (m_pReflectionUnit != nullptr) {
    m_pReflectionUnit->Free(allocator);
    SND::SndPluginDelete(allocator, m_pReflectionUnit);
    m_pReflectionUnit = nullptr;
  }
  SND::SndPluginFreeArray(allocator, m_pToneFilters);
  // FreeNetwork uses the stored allocator, not the argument. If Init never stored one, there is no
  // network to free.
  if (m_pAllocator != nullptr) {
    FreeNetwork();
  }
  for (SND::SndReverbDiffuser& diffuser : m_diffusers) {
    diffuser.Free(allocator);
  }
  SND::SndPluginDelete(allocator, this);
  return SND_Success;
}

// Collects the parts to rebuild as bits, then builds them in turn and stops at the first failure.
// Values that affect several parts set several bits, so each part is built once per call however
// many of its values changed.
SNDRESULT CSndRoomReverbFX::ApplySetupChanges() {
  const SndReverbSetupValues& now = m_pParams->setup;
  const SndReverbSetupValues& was = m_prevSetup;
  // A part whose rebuild failed is half made or freed: it is built again at the next
  // try even when its values have gone back to the ones it was built with meanwhile,
  // and nothing runs until every part is whole.
  uint32_t parts = m_uUnbuiltParts;
  if (now.uDelayUnits != was.uDelayUnits || now.fRoomSize != was.fRoomSize ||
      now.fRoomShape != was.fRoomShape) {
    parts |= kPartNetwork;
  }
  // A pattern index moving onto or off the table switches the reflections too.
  const bool erChanged =
      now.bEREnabled != was.bEREnabled || ComputeReflectionChannels() != m_uReflectionChannels;
  if (erChanged) {
    // Updated before any part is built, since the rear delays, the reflections and the tone
    // filters at position 1 all depend on it.
    m_uReflectionChannels = ComputeReflectionChannels();
    parts |= kPartRearDelays | kPartReflections | kPartToneFilters;
  }
  if (now.fRearDelay != was.fRearDelay) {
    parts |= kPartRearDelays;
  }
  if (now.fPreDelay != was.fPreDelay) {
    parts |= kPartPreDelay;
  }
  if (now.uPatternIndex != was.uPatternIndex || now.fTimeScale != was.fTimeScale) {
    parts |= kPartReflections;
  }
  bool positionsChanged = now.bFiltersEnabled != was.bFiltersEnabled;
  for (uint32_t f = 0; f < kSndReverbToneFilters; ++f) {
    positionsChanged = positionsChanged || now.uFilterPosition[f] != was.uFilterPosition[f];
  }
  if (positionsChanged) {
    parts |= kPartToneFilters;
  }
  // Every pending part is recorded before the first build, and a bit is cleared only when its part
  // is complete, so an early return leaves the rest marked for the next Execute.
  m_uUnbuiltParts = parts;

  if ((parts & kPartNetwork) != 0) {
    // Has to come before the new count is stored: going from 2 units to 8, freeing afterwards
    // would walk six units past the end of the old array.
    FreeNetwork();
    m_uDelayUnitCount = std::min(now.uDelayUnits, kMaxDelayUnits);
    if (BuildNetwork() != SND_Success) {
      return SND_InsufficientMemory;
    }
    m_uUnbuiltParts &= ~kPartNetwork;
  }
  if ((parts & kPartRearDelays) != 0) {
    if (BuildRearDelays() != SND_Success) {
      return SND_InsufficientMemory;
    }
    m_uUnbuiltParts &= ~kPartRearDelays;
  }
  if ((parts & kPartReflections) != 0) {
    const SNDRESULT result = BuildReflections();
    if (result != SND_Success) {
      return result;
    }
    m_uUnbuiltParts &= ~kPartReflections;
  }
  if ((parts & kPartPreDelay) != 0) {
    if (BuildPreDelay() != SND_Success) {
      return SND_InsufficientMemory;
    }
    // The tail includes the pre-delay, so it changes along with it.
    ComputeTailLength();
    m_uUnbuiltParts &= ~kPartPreDelay;
  }
  if ((parts & kPartToneFilters) != 0) {
    if (BuildToneFilters() != SND_Success) {
      return SND_InsufficientMemory;
    }
    m_uUnbuiltParts &= ~kPartToneFilters;
  } else {
    // A rebuild has already computed every filter with its new curve, so changed curves need
    // handling only when there was none.
    for (uint32_t f = 0; f < kSndReverbToneFilters; ++f) {
      if (now.uFilterCurve[f] != was.uFilterCurve[f]) {
        ComputeToneFilter(f);
      }
    }
  }
  // Reached only with all parts built. After a failure the old copy and the set flag remain, so
  // the differences are found again at the next try.
  m_prevSetup = now;
  m_pParams->bSetupChanged = 0;
  return SND_Success;
}

// Only recomputes coefficients and the tail length and allocates nothing, so unlike
// ApplySetupChanges it has no failure to report.
void CSndRoomReverbFX::ApplyRunTimeChanges() {
  const SndReverbRunTimeValues& now = m_pParams->runTime;
  const SndReverbRunTimeValues& was = m_prevRunTime;
  if (now.fDecayTime != was.fDecayTime || now.fHFDamping != was.fHFDamping) {
    SetNetworkDamping();
    ComputeTailLength();
  }
  if (now.fDiffusion != was.fDiffusion) {
    SetDiffuserCoefs();
  }
  for (uint32_t f = 0; f < kSndReverbToneFilters; ++f) {
    const SndReverbToneFilterValues& a = now.filters[f];
    const SndReverbToneFilterValues& b = was.filters[f];
    if (a.fGain != b.fGain || a.fFrequency != b.fFrequency || a.fQ != b.fQ) {
      ComputeToneFilter(f);
    }
  }
  if (m_bEnvironmental) {
    m_pParams->runTime.fDryLevel = 0.0f;
  }
  m_pParams->bRunTimeChanged = 0;
}

void CSndRoomReverbFX::Execute(SndAudioBuffer* buffer) {
  // Setup comes first because run-time changes are applied to the parts it builds. Pending parts
  // trigger another try even when the changed flag is clear; on failure the buffer is left as it
  // came.
  if ((m_pParams->bSetupChanged || m_uUnbuiltParts != 0) && ApplySetupChanges() != SND_Success) {
    return;
  }
  if (m_pParams->bRunTimeChanged) {
    ApplyRunTimeChanges();
  }
  SND::SndFxApplyTailRule(m_tail, m_uTailLength, *buffer);
  // Checked after the tail rule, which is given the buffer and may settle how many frames there
  // are to process.
  if (buffer->validFrames == 0) {
    return;
  }
  ProcessBuffer(*buffer);
  // Saved after processing, so that m_prevRunTime still holds the earlier values while
  // ProcessBuffer runs.
  m_prevRunTime = m_pParams->runTime;
}
